/*
 * Decodes, encodes and validates UTF-8. sequenceAt() holds the rules for well-formed sequences,
 * and isValid() steps through the text with it once a quick scan has found a byte outside ASCII.
 * append() goes the other way and does not check its input, so the caller must pass a code point
 * that UTF-8 can encode.
 */
#include "HalvexCore/Foundation/Utf8.h"

#include <cstdint>
#include <cstring>

namespace halvex::Utf8 {

namespace {

bool allAscii(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // One test covers the high bits of eight bytes. Byte order does not matter to it, and
        // memcpy lets the address be unaligned.
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i) {
        if (p[i] & 0x80)
            return false;
    }
    return true;
}

} // namespace

Sequence sequenceAt(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    if (n == 0)
        return {};
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return { 1, 0, lead };

    // Expected length and the allowed range of the second byte.
    std::size_t need = 0;
    // Only the second byte can have a narrower range: after E0 and F0 this refuses overlong forms,
    // after ED surrogates, and after F4 values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so one byte is bad by
        // itself.
        return { 0, 1, 0 };
    }

    for (std::size_t i = 1; i < need; ++i) {
        if (i >= n)
            return { 0, i, 0 };
        const unsigned char c = p[i];
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        // The i bytes before this one were acceptable, and this one may start a new sequence: E2
        // 82 41 gives a badLength of 2.
        if (c < lo || c > hi)
            return { 0, i, 0 };
        // E2 82 AC grows from 0x2 to 0x82 and then to 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    return { need, 0, value };
}

void append(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isValid(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (allAscii(p, text.size()))
        return true;
    std::size_t i = 0;
    while (i < text.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Sequence s = sequenceAt(text.substr(i));
        if (s.length == 0)
            return false;
        i += s.length;
    }
    return true;
}

} // namespace halvex::Utf8
