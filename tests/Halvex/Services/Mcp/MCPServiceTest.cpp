/*
 * Drives a running MCPService through raw loopback sockets and checks the HTTP answers byte by
 * byte, from status codes and framing to connection limits, token handling and switching on and
 * off. Tests build the service through make(), or construct it directly where construction itself
 * is tested, and then read its counters beside the replies. The service works on the main thread's
 * event loop, so a client that blocks on a read runs beside that loop. Time passes only when a
 * test advances the manual scheduler, which lets deadlines be checked to the millisecond.
 */
#include "Halvex/Services/Mcp/MCPService.h"
#include "Halvex/Platform/PlatformProviders.h"
#include "Halvex/Services/Mcp/ServiceFixture.h"
#include "HalvexCore/Foundation/Paths.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace halvex;
using namespace halvex::test;
using namespace std::chrono_literals;

namespace {

const std::string& token = serviceToken;

// Keeps the service in the derived class, so it is destroyed before the members of ServiceFixture,
// such as the store, scheduler and preferences it was built from.
class MCPServiceTest : public ServiceFixture {
protected:
    // Call this once per test: on a second call the new service would be built while the old one
    // still exists and holds the port. The reference stays good until the fixture is torn down.
    MCPService& make(bool enabled = true)
    {
        service = makeService(enabled);
        return *service;
    }

    HttpReply send(const std::string& request) { return roundTrip(port, request); }
    // Posts a JSON body to /mcp. The default bearer is the token the fixture starts with, so after
    // a token change a plain call(ping) is a call with the old token.
    HttpReply call(const std::string& body, const std::string& bearer = token)
    {
        return send(post(port, body, bearer));
    }

    std::unique_ptr<MCPService> service;
};

// Exactly 40 bytes long. Tests split it into chunks or cut it off the end of a request by its
// size, so a change here also changes the chunk sizes in the framing test.
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// Whether the server has closed the connection (without waiting for it to).
bool closedByPeer(int fd)
{
    // recv returns 0 only for an orderly close. An open, silent connection gives -1 because of
    // MSG_DONTWAIT, and one with an unread answer gives 1, so both count as not closed. MSG_PEEK
    // leaves the byte in place for a later read.
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

} // namespace

TEST_F(MCPServiceTest, AnswersEveryStatus)
{
    // The Host headers below are built from the port, so a zero here would make each later failure
    // misleading.
    ASSERT_NE(port, 0);
    MCPService& mcp = make();
    ASSERT_TRUE(mcp.running()) << mcp.lastError().toStdString();
    // The port has to be part of the header: the cases with another port, or with none, are
    // refused although their token is right.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    // The table also pins the order of the checks. An unknown path gives 404 without a token, a
    // GET to /mcp without a token gives 401, and only with the token does the wrong method show as
    // 405. A body announced as 1000001 bytes gives 400 although no token was sent, so framing is
    // judged before authorisation.
    const struct {
        const char* what;
        std::string request;
        int status;
        const char* reason;
    } cases[] = {
        { "other path, no token", "GET /other HTTP/1.1\r\n" + host + "\r\n", 404, "Not Found" },
        { "GET /mcp, no token", "GET /mcp HTTP/1.1\r\n" + host + "\r\n", 401, "Unauthorized" },
        { "no token", post(port, ping, ""), 401, "Unauthorized" },
        { "wrong token", post(port, ping, token.substr(1) + "0"), 401, "Unauthorized" },
        { "empty token", post(port, ping, "", "/mcp", "Authorization: Bearer \r\n"), 401, "Unauthorized" },
        { "lower-case scheme", post(port, ping, "", "/mcp", "Authorization: bearer " + token + "\r\n"), 401,
            "Unauthorized" },
        { "foreign origin", post(port, ping, token, "/mcp", "Origin: http://evil.example\r\n"), 401, "Unauthorized" },
        { "origin of another port", post(port, ping, token, "/mcp", "Origin: http://127.0.0.1:1\r\n"), 401,
            "Unauthorized" },
        { "host of another port",
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:1\r\nAuthorization: Bearer " + token + "\r\n\r\n", 401,
            "Unauthorized" },
        { "host without a port", "POST /mcp HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token + "\r\n\r\n",
            401, "Unauthorized" },
        { "GET with the token", "GET /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + token + "\r\n\r\n", 405,
            "Method Not Allowed" },
        { "lower-case post", "post /mcp HTTP/1.1\r\n" + host + "Authorization: Bearer " + token + "\r\n\r\n", 405,
            "Method Not Allowed" },
        { "not HTTP", "hello there\r\n\r\n", 400, "Bad Request" },
        { "oversize body announced", "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 1000001\r\n\r\n", 400,
            "Bad Request" },
        { "notification", post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", token), 202,
            "Accepted" },
        { "local origin and localhost",
            post(port, ping, token, "/mcp", "Origin: http://localhost:" + std::to_string(port) + "\r\n"), 200, "OK" },
    };
    for (const auto& c : cases) {
        const HttpReply reply = send(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << "\n" << reply.raw;
        EXPECT_EQ(reply.reason, c.reason) << c.what;
        // Every answer but 200 must carry no body and no content type, yet still announce a length
        // of 0. A missing Content-Length makes at() throw, which fails the test as well.
        if (c.status != 200) {
            EXPECT_EQ(reply.body, "") << c.what;
            EXPECT_FALSE(reply.headers.contains("Content-Type")) << c.what;
            EXPECT_EQ(reply.headers.at("Content-Length"), "0") << c.what;
        }
        EXPECT_EQ(reply.headers.at("Connection"), "close") << c.what;
    }
    // Only the notification and the served ping were authorised POSTs to /mcp.
    EXPECT_EQ(mcp.requestCount(), 2);

    // Bad JSON is a matter for JSON-RPC and not for HTTP: the status stays 200 and the error
    // object has a null id, since no id could be read. The POST was authorised, so the count goes
    // from 2 to 3.
    const HttpReply unreadable = call("{not json");
    EXPECT_EQ(unreadable.status, 200);
    EXPECT_EQ(unreadable.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(unreadable.body, R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(mcp.requestCount(), 3);
    // Each reply ended with its connection closed, so none may be left on the books.
    EXPECT_EQ(mcp.connectionCount(), 0);
}

TEST_F(MCPServiceTest, FramingAndProtocolVersions)
{
    make();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string bearer = "Authorization: Bearer " + token + "\r\n";
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    // Guards the chunk sizes written by hand below. They are hexadecimal: 10 is 16 bytes and 18 is
    // 24 bytes, together the 40 bytes of the ping.
    ASSERT_EQ(ping.size(), 16u + 0x18);
    const std::string batch = R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])";
    const std::string pongs = R"([{"id":1,"jsonrpc":"2.0","result":{}},{"id":2,"jsonrpc":"2.0","result":{}}])";
    const std::string batchRefused
        = R"({"error":{"code":-32600,"message":"Batch requests are not supported"},"id":null,"jsonrpc":"2.0"})";
    const auto version = [](const char* v) { return "MCP-Protocol-Version: " + std::string(v) + "\r\n"; };
    // The chunked case carries a chunk extension (;x=y) and a trailer, and both must be skipped
    // without reaching the body. A request with both Content-Length and chunked coding has two
    // conflicting ends and is refused. A batch is answered as an array only under 2025-03-26,
    // which is also assumed when the version header is absent; under 2025-06-18 it gets a single
    // error object.
    const struct {
        const char* what;
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        { "chunked",
            "POST /mcp HTTP/1.1\r\n" + host + bearer + "Transfer-Encoding: chunked\r\n\r\n10;x=y\r\n"
                + ping.substr(0, 16) + "\r\n" + "18\r\n" + ping.substr(16) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
            200, pong },
        { "length and chunked",
            "POST /mcp HTTP/1.1\r\n" + host + bearer + "Content-Length: 4\r\n"
                + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
            400, "" },
        { "another coding", "POST /mcp HTTP/1.1\r\n" + host + bearer + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501,
            "" },
        { "absolute target",
            "POST http://127.0.0.1:" + std::to_string(port) + "/mcp HTTP/1.1\r\n" + host + bearer
                + "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping,
            200, pong },
        { "unknown version", post(port, ping, token, "/mcp", version("1999-01-01")), 400, "" },
        { "known version", post(port, ping, token, "/mcp", version("2024-11-05")), 200, pong },
        { "batch without a version: 2025-03-26", post(port, batch, token), 200, pongs },
        { "batch under 2025-03-26", post(port, batch, token, "/mcp", version("2025-03-26")), 200, pongs },
        { "batch under 2025-06-18", post(port, batch, token, "/mcp", version("2025-06-18")), 200, batchRefused },
    };
    for (const auto& c : cases) {
        const HttpReply reply = send(c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << "\n" << reply.raw;
        EXPECT_EQ(reply.body, c.body) << c.what;
    }
}

TEST_F(MCPServiceTest, OversizeAnnouncementIsRefusedBeforeTheBodyArrives)
{
    make();
    HttpReply reply;
    // The client blocks until the server closes, so it cannot run on the main thread, where the
    // service needs the event loop to answer.
    runBeside([&] {
        const int fd = connectTo(port);
        // Only the header block is sent; the answer must come without the body.
        sendAll(fd,
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Length: 1000001\r\n\r\n");
        // If the service waited for the announced body, this read would get no 400, because the
        // client sends nothing further.
        reply = parseReply(readToEnd(fd));
        ::close(fd);
    });
    EXPECT_EQ(reply.status, 400);
}

TEST_F(MCPServiceTest, ARequestSentInManySmallPiecesIsServed)
{
    MCPService& mcp = make();
    const std::string request = post(port, R"({"jsonrpc":"2.0","id":"drip","method":"ping"})", token);
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    // Waiting until the connection is taken in makes the service see the request grow, and not
    // find most of it already collected in the socket.
    ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == 1; }));
    // One byte at a time, with the service reading between the pieces.
    for (std::size_t i = 0; i + 1 < request.size(); ++i) {
        // The loop stops one byte short of the end. Until the last byte arrives the JSON body is
        // incomplete, so no answer can be due while the main thread is busy here.
        ASSERT_TRUE(sendAll(fd, request.substr(i, 1)));
        QCoreApplication::processEvents();
    }
    HttpReply reply;
    // The last byte goes out beside the event loop, because reading the answer blocks until the
    // service has handled it.
    runBeside([&] {
        sendAll(fd, request.substr(request.size() - 1));
        reply = parseReply(readToEnd(fd));
    });
    ::close(fd);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"id":"drip","jsonrpc":"2.0","result":{}})");
}

// Timeline on the manual scheduler: early begins at 0 s and must end at 15 s, late begins at 10 s
// and must end at 25 s. The steps stop at 14.999 s, 15 s, 24.999 s and 25 s, so a deadline that is
// off by a millisecond either way fails.
TEST_F(MCPServiceTest, EveryConnectionEndsFifteenSecondsAfterItBegan)
{
    MCPService& mcp = make();
    const int early = connectTo(port);
    ASSERT_TRUE(sendAll(early, "POST /mcp HTTP/1.1\r\nHost: 127.0"));
    ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == 1; }));

    scheduler.advance(10s);
    const int late = connectTo(port);
    // The second connection must be taken in before time moves on, or its fifteen seconds would
    // not start at the 10 s mark.
    ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == 2; }));

    // Sending more does not extend the lifetime: it is no idle timeout.
    ASSERT_TRUE(sendAll(early, ".0.1"));
    // Lets the service read the extra bytes, so that a timer restarted by incoming data would show
    // up in the next checks.
    QCoreApplication::processEvents();
    scheduler.advance(4999ms);
    EXPECT_EQ(mcp.connectionCount(), 2);
    scheduler.advance(1ms);
    EXPECT_EQ(mcp.connectionCount(), 1);
    EXPECT_EQ(readToEnd(early), "") << "closed without an answer";

    scheduler.advance(9999ms);
    EXPECT_EQ(mcp.connectionCount(), 1);
    scheduler.advance(1ms);
    EXPECT_EQ(mcp.connectionCount(), 0);
    EXPECT_EQ(readToEnd(late), "");
    // No timer may outlive its connection.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    ::close(early);
    ::close(late);
}

TEST_F(MCPServiceTest, AtTheCapTheConnectionWaitingLongestForItsHeaderBlockMakesRoom)
{
    MCPService& mcp = make();
    const std::string request = post(port, ping, token);
    // Cutting the 40 bytes of the ping off the end leaves the request line and headers with their
    // closing blank line, so the service knows a body is still to come.
    const std::string headerBlock = request.substr(0, request.size() - ping.size());
    std::vector<int> open;
    // Each new connection is served before the next one comes.
    const auto openOne = [&](std::string_view bytes) {
        // Expects the count to rise by one, so it works only while a place is free; at the cap,
        // one connection leaves as another comes and the count would stand still. The ASSERTs
        // return from this lambda only and do not stop the test.
        const int before = mcp.connectionCount();
        open.push_back(connectTo(port));
        ASSERT_GE(open.back(), 0);
        ASSERT_TRUE(sendAll(open.back(), bytes));
        ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == before + 1; }));
    };
    // Oldest first: two that sent their header block and wait for the body,
    // then connections that sent nothing or only part of a header block.
    openOne(headerBlock);
    openOne(headerBlock);
    // Starts at 2 because two places are taken, and so fills the service exactly to its cap. Odd
    // entries send a request line without the closing blank line, even ones send nothing; both
    // kinds count as lacking a header block.
    for (int i = 2; i < MCPService::maxConnections; ++i)
        openOne(i % 2 ? "POST /mcp HTTP/1.1\r\n" : "");

    // Each good client is answered; the oldest connection without its header
    // block made room for it, and a new idle one takes its place again.
    for (int round = 0; round < 3; ++round) {
        // In round 0 the ping pushes out open[2] and spares open[3], in round 1 it pushes out
        // open[3] and spares open[4], and so on. The two connections at the front are older but
        // have their header blocks, so they are passed over.
        EXPECT_EQ(call(ping).status, 200) << round;
        EXPECT_TRUE(closedByPeer(open[2 + round])) << round;
        EXPECT_FALSE(closedByPeer(open[3 + round])) << round;
        // The served ping has closed again, so the count is one below the cap. This idle
        // connection fills it up, and the next round's ping has to push one out again.
        openOne("");
    }
    EXPECT_EQ(mcp.connectionCount(), MCPService::maxConnections);

    // The two with a header block were spared and finish their requests.
    for (const int fd : { open[0], open[1] }) {
        EXPECT_FALSE(closedByPeer(fd));
        HttpReply reply;
        // Sending the missing 40 bytes completes the request begun before all the others.
        runBeside([&] {
            sendAll(fd, ping);
            reply = parseReply(readToEnd(fd));
        });
        EXPECT_EQ(reply.status, 200);
    }
    // The list also holds descriptors whose peer has already closed. They still belong to the test
    // and have to be closed here.
    for (const int fd : open)
        ::close(fd);
    EXPECT_TRUE(spinUntil([&] { return mcp.connectionCount() == 0; }));
}

// The counterpart of the test above: with no connection lacking its header block, age alone
// decides, and open[0] has to go.
TEST_F(MCPServiceTest, WhenAllHaveTheirHeaderBlockTheOneWaitingLongestForItsBodyMakesRoom)
{
    MCPService& mcp = make();
    const std::string request = post(port, ping, token);
    const std::string headerBlock = request.substr(0, request.size() - ping.size());
    std::vector<int> open;
    for (int i = 0; i < MCPService::maxConnections; ++i) {
        open.push_back(connectTo(port));
        ASSERT_TRUE(sendAll(open.back(), headerBlock));
        // Taking them in one by one fixes their order of age, on which the choice of open[0]
        // rests.
        ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == i + 1; }));
    }
    EXPECT_EQ(call(ping).status, 200);
    EXPECT_TRUE(closedByPeer(open[0]));
    EXPECT_FALSE(closedByPeer(open[1]));
    for (const int fd : open)
        ::close(fd);
    EXPECT_TRUE(spinUntil([&] { return mcp.connectionCount() == 0; }));
}

// Checks that a burst does not lose, mix up or refuse requests: each request carries its index as
// id, and the reply at the same index must return it.
TEST_F(MCPServiceTest, ABurstOfTwoHundredRequestsIsAnsweredInFull)
{
    MCPService& mcp = make();
    constexpr int burst = 200;
    // Sized in advance, so the client thread only fills existing elements and the vector does not
    // move while it does.
    std::vector<HttpReply> replies(burst);
    runBeside([&] {
        // Every connection is open before the first request is sent.
        std::vector<int> fds;
        for (int i = 0; i < burst; ++i)
            fds.push_back(connectTo(port));
        for (int i = 0; i < burst; ++i)
            sendAll(
                fds[i], post(port, R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"ping"})", token));
        for (int i = 0; i < burst; ++i) {
            replies[i] = parseReply(readToEnd(fds[i]));
            ::close(fds[i]);
        }
    });
    for (int i = 0; i < burst; ++i) {
        EXPECT_EQ(replies[i].status, 200) << i;
        EXPECT_EQ(replies[i].body, R"({"id":)" + std::to_string(i) + R"(,"jsonrpc":"2.0","result":{}})") << i;
    }
    // The replies can reach the client before the service has dropped the last connections, so the
    // request count is checked at once but the connection count is waited for.
    EXPECT_EQ(mcp.requestCount(), burst);
    EXPECT_TRUE(spinUntil([&] { return mcp.connectionCount() == 0; }));
}

namespace {

// The title is pasted into the JSON as it is, so it must hold no quotes, backslashes or control
// characters.
std::string addTask(std::uint16_t port, const std::string& title)
{
    return post(port,
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"add_task","arguments":{"text":")" + title
            + R"("}}})",
        token);
}

} // namespace

// The process stopped (or the main thread busy) while clients came: every one
// of them is answered, the oldest first, none pushed back behind newer ones.
TEST_F(MCPServiceTest, ClientsThatCameWhileTheServiceWasHeldUpAreAnsweredOldestFirst)
{
    // The service is listening from here on, so the kernel accepts connections for it even while
    // its event loop stands still.
    MCPService& mcp = make();
    constexpr int clients = 300;
    std::vector<HttpReply> replies(clients);
    std::promise<void> allSent;
    // A plain thread and not runBeside, because the event loop must not turn until all requests
    // are sent.
    std::thread helper([&] {
        // One after another, so the order they came in is known.
        std::vector<int> fds;
        for (int i = 0; i < clients; ++i) {
            fds.push_back(connectTo(port));
            sendAll(fds.back(), addTask(port, "Task " + std::to_string(i)));
        }
        // Wakes the main thread only once all 300 requests are out. From here the helper just
        // reads, which needs the service to work.
        allSent.set_value();
        for (int i = 0; i < clients; ++i) {
            replies[i] = parseReply(readToEnd(fds[i]));
            ::close(fds[i]);
        }
    });
    // The main thread looks at nothing meanwhile; all wait in the kernel's queue.
    const bool sent = allSent.get_future().wait_for(60s) == std::future_status::ready;
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, and that ends the process.
    EXPECT_TRUE(sent) << "clients were kept out while the service was held up";
    // Has to come before join(): the helper waits for replies, and they are made only while this
    // loop turns.
    EXPECT_TRUE(spinUntil([&] { return mcp.requestCount() == clients; }, 120'000));
    helper.join();
    for (int i = 0; i < clients; ++i)
        EXPECT_EQ(replies[i].status, 200) << i;
    // Stops the test if tasks are missing, since the loop below indexes the list. New tasks are
    // appended, so their order in the store shows the order in which the requests were carried
    // out.
    ASSERT_EQ(store.data().tasks.size(), static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i)
        EXPECT_EQ(store.data().tasks[i].title, QStringLiteral("Task %1").arg(i));
}

TEST_F(MCPServiceTest, ARequestThatCameWholeWhileTheServiceWasHeldUpOutlivesTheLifetime)
{
    MCPService& mcp = make();
    const int older = connectTo(port);
    // Starts the lifetime: the connection must be known to the service before the request is sent
    // and the clock is moved.
    ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == 1; }));
    // Sent while the main thread looks at nothing, until past the connection's lifetime.
    ASSERT_TRUE(sendAll(older, addTask(port, "Older")));
    // Goes five seconds past the deadline without turning the event loop, so the deadline comes up
    // while the request still lies unread in the socket. The whole request is there, and it must
    // be answered and not cut off.
    scheduler.advance(MCPService::connectionLifetime + 5s);
    HttpReply reply;
    runBeside([&] { reply = parseReply(readToEnd(older)); });
    ::close(older);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(mcp.connectionCount(), 0);
}

TEST_F(MCPServiceTest, PeerThatStopsSendingGetsNoAnswer)
{
    MCPService& mcp = make();
    // A value that no read gives, so an empty string at the end proves that the client ran and
    // received nothing.
    std::string raw = "unset";
    runBeside([&] {
        const int fd = connectTo(port);
        // The header block breaks off in the middle of the Host line. Once the sending side is
        // shut down it can never be completed, so the service must close without an answer and
        // count no request.
        sendAll(fd, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:");
        ::shutdown(fd, SHUT_WR);
        raw = readToEnd(fd);
        ::close(fd);
    });
    EXPECT_EQ(raw, "");
    EXPECT_TRUE(spinUntil([&] { return mcp.connectionCount() == 0; }));
    EXPECT_EQ(mcp.requestCount(), 0);
}

TEST_F(MCPServiceTest, SwitchingOnAndOff)
{
    // Built switched off, so the first check covers a service that never had a listener.
    MCPService& mcp = make(false);
    EXPECT_FALSE(mcp.running());
    EXPECT_EQ(mcp.token().toStdString(), token) << "read although the server is off";
    // Status 0 stands for no HTTP answer at all, as distinct from a refusal by the service.
    EXPECT_EQ(call(ping).status, 0) << "nobody listens";

    mcp.setEnabled(true);
    EXPECT_TRUE(mcp.running());
    // The switch is written to the preferences in both directions.
    EXPECT_EQ(preferences.boolValue(MCPService::enabledKey), true);
    EXPECT_EQ(call(ping).status, 200);

    mcp.setEnabled(false);
    EXPECT_FALSE(mcp.running());
    EXPECT_EQ(preferences.boolValue(MCPService::enabledKey), false);
    EXPECT_EQ(call(ping).status, 0);
    mcp.setEnabled(true);
    mcp.setEnabled(true); // a listener exists: nothing changes
    EXPECT_TRUE(mcp.running());
    EXPECT_EQ(call(ping).status, 200);
    // Only the two pings sent while it was on count, one before and one after the break. Switching
    // off does not reset the counter.
    EXPECT_EQ(mcp.requestCount(), 2) << "counted since the service was made";
}

TEST_F(MCPServiceTest, TakenPortIsReportedAndRetriedWhenSwitchedOnAgain)
{
    QTcpServer other;
    // Takes the port before the service is built, so that its own attempt to listen must fail.
    ASSERT_TRUE(other.listen(QHostAddress(QHostAddress::LocalHost), port));

    MCPService& mcp = make();
    EXPECT_FALSE(mcp.running());
    // enabled() is the user's wish and running() the outcome; a failed start must not change the
    // wish.
    EXPECT_TRUE(mcp.enabled());
    EXPECT_EQ(mcp.lastError().toStdString(),
        "Server stopped: The bound address is already in use (is port " + std::to_string(port) + " in use?)");

    other.close();
    mcp.setEnabled(false);
    EXPECT_FALSE(mcp.lastError().isEmpty()) << "stopping keeps the last error";
    mcp.setEnabled(true);
    EXPECT_TRUE(mcp.running());
    // The error outlives switching off but is cleared by a start that succeeds.
    EXPECT_EQ(mcp.lastError(), QString());
    EXPECT_EQ(call(ping).status, 200);
}

TEST_F(MCPServiceTest, NewTokenRefusesTheOldOneFromTheNextRequestOn)
{
    MCPService& mcp = make();
    EXPECT_EQ(call(ping).status, 200);
    // Changes the token while the server runs, so the next requests show whether the listener
    // compares with the new one at once.
    mcp.regenerateToken();
    const std::string fresh = mcp.token().toStdString();
    EXPECT_NE(fresh, token);
    EXPECT_EQ(fresh.size(), 48u);
    EXPECT_EQ(secrets.secret, mcp.token()) << "kept in the secret store";
    // Uses the default bearer, which is now the old token.
    EXPECT_EQ(call(ping).status, 401);
    EXPECT_EQ(call(ping, fresh).status, 200);
    EXPECT_TRUE(mcp.running());

    // The texts offered for copying must all carry the new token and the real port, so they are
    // compared in full, down to spaces and line breaks.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    EXPECT_EQ(mcp.endpointURL().toStdString(), endpoint);
    EXPECT_EQ(mcp.claudeCommand().toStdString(),
        "claude mcp add --transport http halvex " + endpoint + " --header \"Authorization: Bearer " + fresh + "\"");
    EXPECT_EQ(mcp.cursorConfig().toStdString(),
        "{\n  \"mcpServers\": {\n    \"halvex\": {\n      \"url\": \"" + endpoint
            + "\",\n      \"headers\": { \"Authorization\": \"Bearer " + fresh + "\" }\n    }\n  }\n}");
}

TEST_F(MCPServiceTest, AReplyLargerThanTheSocketTakesIsSentInPieces)
{
    // A note of 5.4 MB, more than a loopback socket ever buffers (4 MB at most).
    MCPService& mcp = make();
    // Six pieces of 900,000 bytes make 5,400,000. One request could not carry them, since a body
    // of 1,000,001 bytes is already refused.
    const std::string piece(900'000, 'x');
    for (int i = 0; i < 6; ++i) {
        const HttpReply appended = call(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"append_to_today_note","arguments":{"text":")"
            + piece + R"("}}})");
        ASSERT_EQ(appended.status, 200);
    }
    // Alone, and beside a connection that waits for the main thread (then the
    // reply goes to the sender first, which gives it back unfinished).
    for (const bool crowded : { false, true }) {
        const int waiting = crowded ? connectTo(port) : -1;
        if (crowded) {
            // The idle connection has to be on the service's books before the large request comes,
            // or the second round would be no different from the first.
            ASSERT_TRUE(spinUntil([&] { return mcp.connectionCount() == 1; }));
        }
        HttpReply reply;
        runBeside([&] {
            // A small receive buffer: the service has to wait for the peer to read
            // between pieces.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Has to be set before connect(), because the receive window is settled while the
            // connection is made.
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            // Ends a read that gets nothing for 30 seconds, so a reply that stalls fails the test
            // and does not hang it.
            const timeval patience{ 30, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                && sendAll(fd,
                    post(port, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_today_note"}})",
                        token)))
                reply = parseReply(readToEnd(fd));
            ::close(fd);
        });
        ASSERT_EQ(reply.status, 200) << crowded;
        // Shows that no piece was lost or sent twice: the announced length must match the bytes
        // received.
        EXPECT_EQ(reply.headers.at("Content-Length"), std::to_string(reply.body.size())) << crowded;
        EXPECT_GT(reply.body.size(), 5'400'000u) << crowded;
        // The tail must be the end of the note followed by the closing JSON, so the last piece
        // arrived whole and in its place.
        EXPECT_TRUE(reply.body.ends_with(std::string(100, 'x') + R"(","type":"text"}],"isError":false}})")) << crowded;
        // The large reply's own connection is gone; in the crowded round the idle one must have
        // survived it.
        EXPECT_EQ(mcp.connectionCount(), crowded ? 1 : 0) << crowded;
        if (crowded) {
            ::close(waiting);
            EXPECT_TRUE(spinUntil([&] { return mcp.connectionCount() == 0; }));
        }
    }
}

TEST_F(MCPServiceTest, BuildingTheServiceAloneNeverListens)
{
    // The preference says on, so a constructor that listened by itself would be caught by the
    // checks below.
    preferences.setBool(MCPService::enabledKey, true);
    auto stores = std::make_unique<FakeSecretStoreProvider>();
    // Shares the fixture's secret store, so the service finds the known token there and the later
    // ping is accepted.
    stores->service = secretsShared;
    MCPService mcp(store, focus, std::make_unique<CalendarServiceEvents>(calendarService),
        MCPService::Environment{ preferences, clock, scheduler, [this] { return calendar; },
            LoopbackListenerFactory::system(port), std::move(stores) });
    EXPECT_EQ(mcp.token().toStdString(), token);
    EXPECT_FALSE(mcp.running());
    EXPECT_EQ(call(ping).status, 0) << "nobody listens";

    mcp.startServing();
    EXPECT_TRUE(mcp.running());
    EXPECT_EQ(call(ping).status, 200);
}

// The snapshot mode's filling: switched on and told to serve, it opens no
// socket, and its token is neither read from nor written anywhere.
TEST_F(MCPServiceTest, TheInertPlatformNeitherListensNorKeepsAToken)
{
    preferences.setBool(MCPService::enabledKey, true);
    // A token left from before, which must be neither taken over nor removed.
    preferences.setString(MCPTokenKeeper::preferenceKey, QStringLiteral("an earlier token"));
    PlatformProviders inert = PlatformProviders::inert();
    MCPService mcp(store, focus, std::make_unique<CalendarServiceEvents>(calendarService),
        MCPService::Environment{ preferences, clock, scheduler, [this] { return calendar; },
            std::move(inert.mcpListener), std::move(inert.secrets) });
    // The preference allows serving, so what keeps the service from running here is the inert
    // listener.
    mcp.startServing();
    EXPECT_FALSE(mcp.running());
    EXPECT_EQ(mcp.lastError(), QStringLiteral("The server does not run in this mode"));
    EXPECT_EQ(mcp.tokenStorage(), MCPTokenKeeper::Storage::none);
    EXPECT_EQ(preferences.stringValue(MCPTokenKeeper::preferenceKey), QStringLiteral("an earlier token"))
        << "nothing kept, so nothing is forgotten either";
    // Looks for a token file too, so that secret store, preferences and file are all shown to be
    // untouched.
    EXPECT_FALSE(std::filesystem::exists(Paths::configFolder() / "mcp-token"));
}
