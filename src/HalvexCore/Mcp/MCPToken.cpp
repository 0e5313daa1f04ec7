/*
 * Draws a random bearer token, checks the shape of one, and builds the endpoint address and the
 * two client setup texts. Nothing is stored here: the caller passes the address and the token on
 * to the text builders, which insert them as given.
 */
#include "HalvexCore/Mcp/MCPToken.h"

#include <array>
#include <cerrno>
#include <sys/random.h>

namespace halvex::MCPToken {

std::optional<std::string> generate()
{
    std::array<unsigned char, 24> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each pass requests just the rest; a
    // signal that interrupts the call costs only a retry.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string token;
    token.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0xA7 becomes "a7", so 24 bytes give 48 digits.
        token += digits[byte >> 4];
        token += digits[byte & 0x0F];
    }
    return token;
}

bool isWellFormed(std::string_view text)
{
    if (text.size() != 48)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string endpointURL(std::uint16_t port)
{
    return "http://127.0.0.1:" + std::to_string(port) + "/mcp";
}

std::string claudeCommand(std::string_view endpoint, std::string_view token)
{
    std::string command = "claude mcp add --transport http halvex ";
    command += endpoint;
    command += " --header \"Authorization: Bearer ";
    command += token;
    command += '"';
    return command;
}

std::string cursorConfig(std::string_view endpoint, std::string_view token)
{
    std::string config = "{\n  \"mcpServers\": {\n    \"halvex\": {\n      \"url\": \"";
    config += endpoint;
    config += "\",\n      \"headers\": { \"Authorization\": \"Bearer ";
    config += token;
    config += "\" }\n    }\n  }\n}";
    return config;
}

} // namespace halvex::MCPToken
