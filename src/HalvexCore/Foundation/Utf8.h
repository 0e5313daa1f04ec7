#pragma once

// Small UTF-8 helpers shared by the HTTP layer, the JSON writer and the JSON readers.

#include <cstddef>
#include <string>
#include <string_view>

namespace halvex::Utf8 {

// The well-formed sequence at the start of `text` (Unicode table 3-7).
// `length` is its byte count, or 0 when the bytes there are ill-formed; then
// `badLength` is the length of the maximal ill-formed subpart (at least 1),
// the bytes one replacement character stands for.
struct Sequence {
    std::size_t length = 0;
    std::size_t badLength = 0;
    char32_t codePoint = 0;
};

Sequence sequenceAt(std::string_view text);

// Appends the code point's UTF-8 sequence.
void append(std::string& out, char32_t codePoint);

// True when every byte of `text` belongs to a well-formed sequence.
bool isValid(std::string_view text);

} // namespace halvex::Utf8
