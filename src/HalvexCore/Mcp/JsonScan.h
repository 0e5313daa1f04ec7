#pragma once

// Reading JSON text in place, without building a document: whether a text is
// one JSON value, and the members of an object in such a text. The MCP core
// reads a request's envelope this way and builds a document only for the
// arguments a tool receives.
//
// check() accepts exactly the texts nlohmann::json::parse accepts (strict, no
// comments): a leading UTF-8 byte order mark, space, tab, line feed and
// carriage return around tokens, well-formed UTF-8 in strings, escapes that
// pair their surrogates, numbers that do not overflow a double, and a NUL byte
// after the value ending the text. Nesting has no limit and costs no stack.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::JsonScan {

enum class Kind { object, array, string, number, boolean, null };

// The one JSON value the whole text holds, without the byte order mark and the
// space around it; nothing when the text is not exactly one JSON value.
std::optional<std::string_view> check(std::string_view text);

// The kind of a value check() accepted (or a part of one).
Kind kind(std::string_view value);

// For each name, the value of the last member with that key (escapes decoded)
// of an object check() accepted, or nothing when it has none.
void findMembers(
    std::string_view object, std::span<const std::string_view> names, std::span<std::optional<std::string_view>> found);

template <std::size_t N>
std::array<std::optional<std::string_view>, N> members(
    std::string_view object, const std::array<std::string_view, N>& names)
{
    std::array<std::optional<std::string_view>, N> found;
    findMembers(object, names, found);
    return found;
}

// The elements of an array check() accepted, in order.
std::vector<std::string_view> elements(std::string_view array);

// The text of a string value check() accepted, its escapes decoded (UTF-8).
std::string text(std::string_view string);

// The document of a value check() accepted: the one nlohmann::json::parse makes
// of it (the last of a repeated key wins; numbers are read by the library).
nlohmann::json document(std::string_view value);

} // namespace halvex::JsonScan
