/*
 * Serves one canned HTTP answer from a background thread, and opens client connections to a
 * loopback port. The constructor binds the listener, fills in `port` and starts the thread, so a
 * caller can connect as soon as the object exists. The thread gathers each connection's bytes in
 * `m_buffers`, keyed by descriptor, until the request is whole. The destructor wakes the thread
 * through a pipe and joins it before touching that map, which is why no lock is needed.
 */
#pragma once

// The least an HTTP endpoint can do, as the baseline that MCP benchmarks measure the real endpoint beside:
// epoll on one thread of its own, accept, read until the request is complete (the blank line and
// Content-Length bytes), write a fixed 200 response of add_task's size, close. On a given machine no
// single-threaded endpoint answers fresh connections faster.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace halvex::bench {

// A fresh client connection to a loopback port, with Nagle off as a quick
// client would have it; -1 when the connection failed.
inline int connectToLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Still in blocking mode; the caller owns the descriptor and has to close it.
    return fd;
}

class MinimalHttpServer {
public:
    MinimalHttpServer()
    {
        const std::string body = R"({"id":7,"jsonrpc":"2.0","result":{"content":[{"text":"Added: [ ] Call mom)"
                                 R"x( \u2014 due Tomorrow 5:00 PM  (id: 00000000-0000-0000-0000-000000000000)",)x"
                                 R"("type":"text"}],"isError":false}})";
        m_response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 128) != 0)
            std::abort();
        // The bind left sin_port at zero, so the kernel picked a free port; this reads back which
        // one.
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK);
        add(m_listener);
        add(m_wake[0]);
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "minimal-server");
            run();
        });
    }

    ~MinimalHttpServer()
    {
        // run() returns on seeing the pipe readable and never reads the byte. The descriptors may
        // be closed only after the join, as the thread uses them until then.
        [[maybe_unused]] ssize_t w = ::write(m_wake[1], "x", 1);
        m_thread.join();
        for (auto& [fd, buffer] : m_buffers)
            ::close(fd);
        ::close(m_listener);
        ::close(m_epoll);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    std::uint16_t port = 0;
    pthread_t thread() { return m_thread.native_handle(); }

private:
    void add(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    void closeConnection(int fd)
    {
        // Ends the life of the `buffer` reference held in run(). The entry must go with the
        // descriptor, since the kernel may give the same number to the next connection.
        m_buffers.erase(fd);
        ::close(fd);
    }

    // Complete: the blank line and as many body bytes as Content-Length says.
    static bool complete(const std::string& buffer)
    {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        // Stays zero without the header, so such a request ends at its blank line.
        std::size_t length = 0;
        const std::size_t header = buffer.find("Content-Length: ");
        // A match past the blank line is body text and does not count. With the blank line at
        // offset 60 and a length of 5, the request is complete at 69 bytes.
        if (header != std::string::npos && header < end)
            length = std::strtoul(buffer.c_str() + header + 16, nullptr, 10);
        return buffer.size() >= end + 4 + length;
    }

    void run()
    {
        epoll_event events[64];
        char chunk[65536];
        for (;;) {
            const int count = ::epoll_wait(m_epoll, events, 64, -1);
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_wake[0])
                    return;
                if (fd == m_listener) {
                    // Takes every waiting connection; the non-blocking listener ends the loop with
                    // -1 once none is left.
                    for (int connection;
                         (connection = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
                        // Creates the empty entry at once, so the destructor also closes
                        // connections that never sent a byte.
                        m_buffers[connection];
                        add(connection);
                    }
                    continue;
                }
                std::string& buffer = m_buffers[fd];
                bool closed = false;
                for (;;) {
                    const ssize_t got = ::read(fd, chunk, sizeof chunk);
                    if (got > 0) {
                        buffer.append(chunk, static_cast<std::size_t>(got));
                        continue;
                    }
                    // Zero means the peer finished sending; -1, as when nothing more is there yet,
                    // keeps the partial request for the next event.
                    closed = got == 0;
                    break;
                }
                // Tested before `closed`, so a client that sends its request and then shuts down
                // its sending side is still answered.
                if (complete(buffer)) {
                    // Without MSG_NOSIGNAL, a peer already gone would raise SIGPIPE, which by
                    // default ends the whole process.
                    [[maybe_unused]] ssize_t w = ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
                    closeConnection(fd);
                } else if (closed) {
                    closeConnection(fd);
                }
            }
        }
    }

    std::string m_response;
    int m_listener = -1;
    int m_epoll = -1;
    int m_wake[2] = { -1, -1 };
    std::map<int, std::string> m_buffers;
    std::thread m_thread;
};

} // namespace halvex::bench
