#pragma once

// The line protocol of the agent socket, shared by the server in the app and
// the hook client: one connection carries one request line and one reply line.
// Nothing here uses Qt, so the hook client stays free of it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace halvex::AgentSocket {

// Bytes asked of each read.
inline constexpr std::size_t readChunkBytes = 65536;
// A line is cut once more than this many bytes were gathered without a line feed.
inline constexpr std::size_t maxLineBytes = 0x7FFFFF;

// The Unix-domain address of a socket path, or nothing when the path is empty
// or too long for the address (at most 107 bytes).
std::optional<sockaddr_un> address(std::string_view path);

// Reads one line from a connected, blocking socket: the bytes before the first
// line feed (possibly none). Each read waits at most `timeout`. When the peer
// closes, a read fails or times out, or more than maxLineBytes were gathered,
// the bytes so far are returned, or nothing when there are none.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout);

} // namespace halvex::AgentSocket
