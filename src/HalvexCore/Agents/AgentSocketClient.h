#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::AgentSocketClient {

// One exchange with the agent socket at `path`: sends the request as one line
// and returns the reply line without its line feed. Nothing when no server
// listens there, the request cannot be written whole, or no reply comes
// (each read of the reply waits at most `timeout`). Blocks the calling thread.
std::optional<std::string> send(std::string_view request, std::string_view path, std::chrono::milliseconds timeout);

} // namespace halvex::AgentSocketClient
