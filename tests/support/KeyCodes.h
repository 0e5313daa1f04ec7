#pragma once

// Typing through a compositor's virtual keyboard in tests: the Linux key
// code (as a keyboard sends it, US layout) that types a lower-case letter, a
// digit or a space.

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace halvex::test {

// 0 for anything else.
inline std::uint32_t keyCodeFor(char c)
{
    if (c == ' ')
        return KEY_SPACE;
    static const char* const rows[] = { "1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm" };
    static const std::uint32_t firstKey[] = { KEY_1, KEY_Q, KEY_A, KEY_Z };
    for (int row = 0; row < 4 && c; ++row) {
        if (const char* at = std::strchr(rows[row], c))
            return firstKey[row] + std::uint32_t(at - rows[row]);
    }
    return 0;
}

// Types the text on `keyboard` (whose press(key) presses and releases a key); false when a character has no key.
template <typename Keyboard>
bool typeText(Keyboard& keyboard, const std::string& text)
{
    for (const char c : text) {
        const std::uint32_t key = keyCodeFor(c);
        if (!key || !keyboard.press(key))
            return false;
    }
    return true;
}

} // namespace halvex::test
