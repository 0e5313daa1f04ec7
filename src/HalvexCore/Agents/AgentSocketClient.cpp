/*
 * Carries out one blocking request and reply over a Unix-domain stream socket. The order is fixed:
 * build the address, set the send limit, connect, write the line, then let readLine wait for the
 * answer. Any failure on the way gives nothing.
 */
#include "HalvexCore/Agents/AgentSocketClient.h"

#include "HalvexCore/Agents/AgentSocketLine.h"

#include <algorithm>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace halvex::AgentSocketClient {

namespace {

// Owns the descriptor, so each early return in send closes it; copying is barred because two
// owners would close it twice.
class Socket {
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) { }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

std::optional<std::string> send(std::string_view request, std::string_view path, std::chrono::milliseconds timeout)
{
    const std::optional<sockaddr_un> address = AgentSocket::address(path);
    if (!address)
        return std::nullopt;
    Socket socket;
    if (socket.fd() < 0)
        return std::nullopt;

    // Connecting and writing wait no longer than the reply would: an app that
    // stopped accepting must not hold the hook.
    const auto wait = std::max(timeout, std::chrono::milliseconds(1));
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs; tv_usec must stay below one million.
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return std::nullopt;

    std::string line;
    line.reserve(request.size() + 1);
    line.append(request);
    line.push_back('\n');
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. A timeout can leave the line partly written, which counts as failure.
    const ssize_t written = ::send(socket.fd(), line.data(), line.size(), MSG_NOSIGNAL);
    if (written < 0 || static_cast<size_t>(written) != line.size())
        return std::nullopt;

    return AgentSocket::readLine(socket.fd(), timeout);
}

} // namespace halvex::AgentSocketClient
