/*
 * Hands one end of a connected socket pair to a LoopbackReplySender and judges the result from the
 * other end. A reply that can be finished ends with its socket closed, so reading to the end of
 * the stream doubles as the wait for the sender. A reply that the peer does not take at once is
 * given back instead: the descriptor from returned() becomes readable, and takeReturned() passes
 * the reply and its open socket to the caller.
 */
#include "Halvex/Platform/Loopback/LoopbackReplySender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>

using namespace halvex;

namespace {

// A connected pair of stream sockets: [0] is handed to the sender, [1] is the peer.
std::array<int, 2> socketPair()
{
    std::array<int, 2> fds{ -1, -1 };
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data());
    return fds;
}

// Blocks until the other end is closed, so a socket the sender forgot to close would hang the
// test. An error ends the loop too, with the bytes received before it.
std::string readToEnd(int fd)
{
    std::string out;
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

// Waits until `fd` is readable; false when `limitMs` passed first (a bound against hanging, not a timing).
bool readable(int fd, int limitMs = 20'000)
{
    pollfd one{ fd, POLLIN, 0 };
    // A hang-up or an error also counts as readable. A limit of 0 only asks, without waiting.
    return ::poll(&one, 1, limitMs) == 1;
}

const Date someDeadline = dateFromUnixSeconds(1'741'168'815);

// A connected pair of loopback TCP sockets: [0] the accepted one, [1] the peer; -1s when it failed.
std::array<int, 2> tcpPair()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::array<int, 2> fds{ -1, -1 };
    // The port is left at 0 for the kernel to choose, and getsockname writes the choice back into
    // `address` for the connect below.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 1) == 0
        && ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        fds[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel completes the connection from the listen backlog, so connect returns before
        // accept4 is called and one thread can do both.
        if (::connect(fds[1], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            fds[0] = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ::close(listener);
    return fds;
}

// The TCP segments a socket has received so far.
std::uint32_t segmentsIn(int fd)
{
    // Zeroed first, so a failed query reads as 0 segments.
    tcp_info info{};
    socklen_t length = sizeof info;
    ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length);
    return info.tcpi_segs_in;
}

} // namespace

TEST(LoopbackReplySenderTest, SendsWhatIsLeftOfEachReplyAndClosesItsSocket)
{
    const struct {
        const char* what;
        std::string bytes;
        std::size_t sent;
    } cases[] = {
        { "whole", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", 0 },
        { "partly sent before", "HTTP/1.1 202 Accepted\r\n\r\n", 9 },
        { "empty", "", 0 },
        { "all sent before", "done", 4 },
    };
    LoopbackReplySender sender;
    ASSERT_GE(sender.returned(), 0);
    std::vector<std::array<int, 2>> pairs;
    for (const auto& c : cases) {
        pairs.push_back(socketPair());
        sender.finish({ pairs.back()[0], c.bytes, c.sent, 1, someDeadline, false });
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Only the part from `sent` on may arrive: with 9 bytes of the 202 reply gone, the peer
        // gets "202 Accepted" and the blank line. For the empty and the fully sent reply it sees
        // just the close.
        EXPECT_EQ(readToEnd(pairs[i][1]), cases[i].bytes.substr(cases[i].sent)) << cases[i].what;
        ::close(pairs[i][1]);
    }
    // The wait was for the closing of the sockets alone, so the sender must have lowered its count
    // by the time it closes one.
    EXPECT_EQ(sender.holding(), 0);
    EXPECT_TRUE(sender.takeReturned().empty());
}

TEST(LoopbackReplySenderTest, AReplyThePeerDoesNotTakeAtOnceComesBackWithWhatIsLeft)
{
    LoopbackReplySender sender;
    const auto pair = socketPair();
    // With a send buffer this small and a peer that does not read, the million bytes cannot all be
    // written, so the reply is sure to stall.
    const int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const std::string reply(1'000'000, 'x');
    sender.finish({ pair[0], reply, 0, 42, someDeadline, true });

    ASSERT_TRUE(readable(sender.returned()));
    std::vector<LoopbackReplySender::Reply> back = sender.takeReturned();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].fd, pair[0]);
    EXPECT_GT(back[0].sent, 0u);
    EXPECT_LT(back[0].sent, reply.size());
    // The bytes come back whole, not cut down to the rest; `sent` tells the taker where to go on.
    EXPECT_EQ(back[0].bytes, reply);
    EXPECT_EQ(back[0].serial, 42u);
    EXPECT_EQ(back[0].deadline, someDeadline);
    EXPECT_TRUE(back[0].registered);
    EXPECT_EQ(sender.holding(), 0) << "given back, no longer held";
    EXPECT_FALSE(readable(sender.returned(), 0)) << "nothing more to take";

    // The socket is still open: the taker finishes it.
    char byte = 0;
    EXPECT_EQ(::recv(pair[1], &byte, 1, MSG_DONTWAIT), 1);
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LoopbackReplySenderTest, APeerThatLeftEndsItsReplyWithoutAnAnswer)
{
    LoopbackReplySender sender;
    const auto pair = socketPair();
    ::close(pair[1]);
    const auto witness = socketPair();
    // Handled in order: once the second is closed, the first was dealt with.
    sender.finish({ pair[0], std::string(100'000, 'x'), 0, 1, someDeadline, false });
    sender.finish({ witness[0], "after", 0, 2, someDeadline, false });
    EXPECT_EQ(readToEnd(witness[1]), "after");
    ::close(witness[1]);
    EXPECT_EQ(sender.holding(), 0);
    EXPECT_TRUE(sender.takeReturned().empty());
}

TEST(LoopbackReplySenderTest, EndingClosesWhatWasGivenBackAndNotTaken)
{
    const auto pair = socketPair();
    {
        LoopbackReplySender sender;
        const int small = 4096;
        ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        sender.finish({ pair[0], std::string(1'000'000, 'x'), 0, 1, someDeadline, false });
        // Waits until the reply has been given back, so that the destructor meets one that nobody
        // took.
        ASSERT_TRUE(readable(sender.returned()));
    }
    // Returns only because the destructor closed the socket; what arrives is the part written
    // before the reply stalled.
    const std::string got = readToEnd(pair[1]);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), 1'000'000u) << "closed, not finished";
    ::close(pair[1]);
}

TEST(LoopbackReplySenderTest, OnTcpTheReplysLastBytesAndTheEndReachThePeerTogether)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    const struct {
        const char* what;
        std::string peerSent; // bytes the peer sent that nobody reads
    } cases[] = {
        { "a peer that only waits", "" },
        { "a peer that sent more than its request", "GET / HTTP/1.1\r\n\r\n" },
    };
    for (const auto& c : cases) {
        LoopbackReplySender sender;
        const auto pair = tcpPair();
        ASSERT_GE(pair[0], 0) << c.what;
        if (!c.peerSent.empty()) {
            ASSERT_EQ(
                ::send(pair[1], c.peerSent.data(), c.peerSent.size(), 0), static_cast<ssize_t>(c.peerSent.size()));
            // The extra bytes must lie unread in the sender's socket before it starts. Closing a
            // TCP socket with unread input sends a reset, which can cost the peer the end of the
            // reply.
            ASSERT_TRUE(readable(pair[0])) << c.what;
        }
        // Taken after the handshake, so the difference covers the reply and the close alone. An
        // end sent apart from the data would make it 2.
        const std::uint32_t before = segmentsIn(pair[1]);
        sender.finish({ pair[0], reply, 0, 1, someDeadline, false });
        EXPECT_EQ(readToEnd(pair[1]), reply) << c.what;
        if (c.peerSent.empty()) {
            EXPECT_EQ(segmentsIn(pair[1]) - before, 1u) << "one segment carries the rest and the end";
        }
        ::close(pair[1]);
    }
}
