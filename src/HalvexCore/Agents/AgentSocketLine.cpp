/*
 * Builds socket addresses and reads single lines from a socket, gathering chunks until a line
 * feed, the end of input, an error or the size limit.
 */
#include "HalvexCore/Agents/AgentSocketLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace halvex::AgentSocket {

std::optional<sockaddr_un> address(std::string_view path)
{
    sockaddr_un result{};
    // The path must leave room for its closing zero, and a zero inside it would cut the name
    // short.
    if (path.empty() || path.size() >= sizeof result.sun_path || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    result.sun_family = AF_UNIX;
    std::memcpy(result.sun_path, path.data(), path.size());
    return result;
}

std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout)
{
    // A zero receive timeout would mean "wait for ever".
    const auto wait = std::max(timeout, std::chrono::milliseconds(1));
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    std::string result;
    std::vector<char> buffer(readChunkBytes);
    // The limit is checked before each read, so the result can pass it by up to one chunk.
    while (result.size() <= maxLineBytes) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const auto end = buffer.begin() + n;
        const auto feed = std::find(buffer.begin(), end, '\n');
        // Bytes after the line feed in this chunk are dropped.
        result.append(buffer.begin(), feed);
        // An empty line returns an empty string here, unlike a close without bytes, which returns
        // nothing.
        if (feed != end)
            return result;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace halvex::AgentSocket
