#pragma once

// The bearer token of the MCP endpoint and the client configuration texts that
// carry it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::MCPToken {

// 24 bytes from the kernel's random generator, as 48 lower-case hexadecimal
// digits; none when the generator fails (no token is made from unfilled bytes).
std::optional<std::string> generate();

// Whether the text is a token as generate() makes them: exactly 48 lower-case
// hexadecimal digits. Nothing else is ever served as a token.
bool isWellFormed(std::string_view text);

// "http://127.0.0.1:<port>/mcp".
std::string endpointURL(std::uint16_t port);

// The one-line command that registers the endpoint with Claude Code.
std::string claudeCommand(std::string_view endpoint, std::string_view token);

// The nine-line Cursor configuration (two-space indentation, no final newline).
std::string cursorConfig(std::string_view endpoint, std::string_view token);

} // namespace halvex::MCPToken
