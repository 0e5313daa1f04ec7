#pragma once

// A plain TCP client for tests of the loopback MCP endpoint. Each exchange runs
// its blocking socket calls on a thread of its own while the calling (main)
// thread keeps the event loop turning, so a service on the main thread answers.

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace halvex::test {

// A loopback port nobody listens on at this moment.
inline std::uint16_t freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.serverPort();
}

// Turns the event loop until `done` answers true; false when `limitMs` passed
// first (a bound against hanging, not a timing).
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20'000)
{
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { expired = true; });
    limit.start(limitMs);
    while (!done() && !expired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs `work` on a thread of its own and the event loop here until it is done.
// The work must end on its own (the client sockets below give up after 30 s).
inline void runBeside(const std::function<void()>& work)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    spinUntil([&] { return done.load(); }, 60'000);
    thread.join();
}

// A connected loopback socket (blocking), or -1.
inline int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const timeval patience{ 30, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Everything the peer sends until it closes (or resets) the connection.
inline std::string readToEnd(int fd)
{
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

struct HttpReply {
    int status = 0; // 0: the connection closed without an answer
    std::string reason;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string raw;
};

inline HttpReply parseReply(const std::string& raw)
{
    HttpReply reply;
    reply.raw = raw;
    const std::size_t end = raw.find("\r\n\r\n");
    if (!raw.starts_with("HTTP/1.1 ") || end == std::string::npos)
        return reply;
    std::size_t lineEnd = raw.find("\r\n");
    const std::string statusLine = raw.substr(9, lineEnd - 9);
    reply.status = std::stoi(statusLine.substr(0, 3));
    reply.reason = statusLine.size() > 4 ? statusLine.substr(4) : std::string();
    while (lineEnd < end) {
        const std::size_t start = lineEnd + 2;
        lineEnd = raw.find("\r\n", start);
        const std::string line = raw.substr(start, lineEnd - start);
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

// Sends the bytes on a fresh connection and reads until the server closes.
inline HttpReply roundTrip(std::uint16_t port, const std::string& request)
{
    std::string raw;
    runBeside([&] {
        const int fd = connectTo(port);
        if (fd < 0)
            return;
        if (sendAll(fd, request))
            raw = readToEnd(fd);
        ::close(fd);
    });
    return parseReply(raw);
}

// A POST to /mcp with the loopback Host and, when given, the bearer token.
inline std::string post(std::uint16_t port, const std::string& body, const std::string& token,
    const std::string& path = "/mcp", const std::string& extraHeaders = "")
{
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!token.empty())
        request += "Authorization: Bearer " + token + "\r\n";
    request += extraHeaders;
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return request;
}

} // namespace halvex::test
