#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "HalvexCore/Agents/AgentSocketClient.h"
#include "HalvexCore/Agents/AgentSocketLine.h"
#include "support/FileModes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// Requests the server handed to its handler, for the test to wait on.
class Requests {
public:
    void add(std::string request)
    {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(request));
        }
        m_changed.notify_all();
    }
    // Waits (at most 10 s, so a broken server fails instead of hanging) for `count` requests.
    std::vector<std::string> waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_requests.size() >= count; });
        return m_requests;
    }
    size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_requests.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_requests;
};

AgentSocketServer::Options quickOptions()
{
    AgentSocketServer::Options options;
    options.readTimeout = 200ms;
    return options;
}

// Options under which a connection waits as long as the test needs for its line.
AgentSocketServer::Options patientOptions()
{
    AgentSocketServer::Options options;
    options.readTimeout = std::chrono::hours(1);
    options.requestTimeout = std::chrono::hours(1);
    return options;
}

// A connected raw client socket, for talking to the server byte by byte.
class RawClient {
public:
    explicit RawClient(const std::filesystem::path& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const auto address = AgentSocket::address(path.native());
        connected = address && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
        timeval tv{ 10, 0 }; // a broken server fails the test instead of hanging it
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(m_fd); }
    void write(std::string_view bytes) const
    {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    void shutdownWriting() const { ::shutdown(m_fd, SHUT_WR); }
    // Everything until the server closes the connection; nothing on a timeout.
    // Everything the server sent until it closed. A server that closes while
    // bytes of ours are still unread resets the connection; what it sent
    // before that still counts as its answer.
    std::optional<std::string> readAll() const
    {
        std::string bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n == 0)
                return bytes;
            if (n < 0 && errno == ECONNRESET && !bytes.empty())
                return bytes;
            if (n < 0)
                return std::nullopt;
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    int fd() const { return m_fd; }
    bool connected = false;

private:
    int m_fd;
};

// Whether the server has closed the connection (without waiting for it to).
bool closedByPeer(const RawClient& client)
{
    char byte = 0;
    return ::recv(client.fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// Waits (at most 10 s) until the server counts `count` open connections.
bool waitForOpen(const AgentSocketServer& server, int count)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (server.openConnections() != count && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return server.openConnections() == count;
}

// Answers "hold" only when the test says so, and anything else at once.
class HoldingHandler {
public:
    void operator()(std::string request, AgentSocketServer::Reply reply)
    {
        if (request != "hold") {
            reply("ok " + request);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_held.push_back(std::move(reply));
        m_changed.notify_all();
    }
    bool waitForHeld(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_held.size() >= count; });
    }
    void answerHeld(std::string_view bytes)
    {
        std::lock_guard lock(m_mutex);
        for (auto& reply : m_held)
            reply(bytes);
        m_held.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<AgentSocketServer::Reply> m_held;
};

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

using halvex::test::entryModeOf;

} // namespace

TEST(AgentSocket, AddressHoldsThePathFollowedByZeros)
{
    const std::string path(103, 'a');
    const auto address = AgentSocket::address(path);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->sun_family, AF_UNIX);
    EXPECT_EQ(std::string(address->sun_path, 103), path);
    for (size_t i = 103; i < sizeof address->sun_path; ++i)
        EXPECT_EQ(address->sun_path[i], 0);
    EXPECT_TRUE(AgentSocket::address(std::string(107, 'b')));
    EXPECT_FALSE(AgentSocket::address(std::string(108, 'b'))); // would be cut: refused
    EXPECT_FALSE(AgentSocket::address(""));
}

TEST(AgentSocket, RoundTripsOneLineEachWay)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer server(path, [&](std::string request, AgentSocketServer::Reply reply) {
        requests.add(request);
        reply("{\"stdout\":\"" + request.substr(0, 3) + "\"}");
    });
    server.start();
    EXPECT_GE(server.fd(), 0);
    EXPECT_EQ(AgentSocketClient::send(R"({"a":1})", path.native(), 3s), R"({"stdout":"{"a"})");
    EXPECT_EQ(requests.waitFor(1), std::vector<std::string>{ R"({"a":1})" });
}

TEST(AgentSocket, LineEdgeCases)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer server(
        path,
        [&](std::string request, AgentSocketServer::Reply reply) {
            requests.add(request);
            reply(request == "silent" ? "" : "ok");
        },
        quickOptions());
    server.start();

    // A line of nothing but a line feed reaches the handler as empty bytes.
    EXPECT_EQ(AgentSocketClient::send("", path.native(), 3s), "ok");
    EXPECT_EQ(requests.waitFor(1).back(), "");

    // An empty answer is an empty line, not no answer.
    EXPECT_EQ(AgentSocketClient::send("silent", path.native(), 3s), std::optional<std::string>(""));

    {
        // No line feed, then the client shuts its sending side.
        RawClient client(path);
        ASSERT_TRUE(client.connected);
        client.write("no feed");
        client.shutdownWriting();
        EXPECT_EQ(client.readAll(), "ok\n");
        EXPECT_EQ(requests.waitFor(3).back(), "no feed");
    }
    {
        // Bytes after the first line feed are ignored.
        RawClient client(path);
        client.write("one\ntwo\n");
        EXPECT_EQ(client.readAll(), "ok\n");
        EXPECT_EQ(requests.waitFor(4).back(), "one");
    }
    {
        // Part of a line, then nothing: after the read times out the part is handed on.
        RawClient client(path);
        client.write("part");
        EXPECT_EQ(client.readAll(), "ok\n");
        EXPECT_EQ(requests.waitFor(5).back(), "part");
    }
    {
        // A client that sends nothing is closed unanswered after the read timeout.
        RawClient client(path);
        ASSERT_TRUE(client.connected);
        EXPECT_EQ(client.readAll(), "");
    }
    EXPECT_EQ(requests.count(), 5u);
}

TEST(AgentSocket, OversizedRequestIsCutAndItsClientGetsNothing)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer server(path, [&](std::string request, AgentSocketServer::Reply reply) {
        requests.add(std::to_string(request.size()));
        reply("ok");
    });
    server.start();
    const std::string huge(AgentSocket::maxLineBytes + 1024 * 1024, 'x');
    EXPECT_EQ(AgentSocketClient::send(huge, path.native(), 3s), std::nullopt);
    const size_t handed = std::stoul(requests.waitFor(1).at(0));
    EXPECT_GT(handed, AgentSocket::maxLineBytes);
    EXPECT_LE(handed, AgentSocket::maxLineBytes + AgentSocket::readChunkBytes);
}

TEST(AgentSocket, RepliesLaterFromAnyThreadAndTimesOut)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    std::mutex mutex;
    std::vector<AgentSocketServer::Reply> held;
    std::condition_variable changed;
    AgentSocketServer server(path, [&](const std::string& request, AgentSocketServer::Reply reply) {
        if (request == "drop")
            return; // never answered: the connection is closed
        std::lock_guard lock(mutex);
        held.push_back(std::move(reply));
        changed.notify_all();
    });
    server.start();

    std::optional<std::string> answer;
    std::thread asker([&] { answer = AgentSocketClient::send("question", path.native(), 10s); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held.size() == 1; }));
    }
    std::thread([&] {
        held[0]("answer");
        held[0]("second answer is ignored");
    }).join();
    asker.join();
    EXPECT_EQ(answer, "answer");

    // The reply does not come within the client's wait.
    EXPECT_EQ(AgentSocketClient::send("slow", path.native(), 300ms), std::nullopt);
    // A request that is dropped unanswered.
    EXPECT_EQ(AgentSocketClient::send("drop", path.native(), 10s), std::nullopt);
}

TEST(AgentSocket, NoServerAnswersNothing)
{
    test::TempHome home;
    EXPECT_EQ(AgentSocketClient::send("x", (home.path() / "none.sock").native(), 3s), std::nullopt);
    EXPECT_EQ(AgentSocketClient::send("x", std::string(200, 'a'), 3s), std::nullopt);
}

TEST(AgentSocket, SocketFileIsPrivateAndReplacesStaleFiles)
{
    test::TempHome home;
    const auto folder = home.path() / "Orvane";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const auto path = folder / "agents.sock";
    const auto echo = [](std::string request, AgentSocketServer::Reply reply) { reply(request); };

    // A stale socket file of a crashed run: bound, then its listener gone.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto address = AgentSocket::address(path.native());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        ::close(stale);
        ASSERT_TRUE(std::filesystem::is_socket(path));
    }
    {
        AgentSocketServer server(path, echo);
        server.start();
        EXPECT_EQ(entryModeOf(path), 0600u);
        EXPECT_EQ(AgentSocketClient::send("hi", path.native(), 3s), "hi");
        // Nothing of the private staging folder is left behind.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++entries;
        EXPECT_EQ(entries, 1u);
    }
    // The file goes with the server; the next start replaces any file in the way.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::ofstream(path) << "junk";
    AgentSocketServer server(path, echo);
    server.start();
    EXPECT_EQ(AgentSocketClient::send("again", path.native(), 3s), "again");

    server.stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(server.fd(), -1);
}

TEST(AgentSocket, LiveServerIsNotTakenOver)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    AgentSocketServer first(path, [](std::string, AgentSocketServer::Reply reply) { reply("first"); });
    first.start();
    {
        AgentSocketServer second(path, [](std::string, AgentSocketServer::Reply reply) { reply("second"); });
        try {
            second.start();
            FAIL() << "a second server took over a live socket";
        } catch (const AgentSocketServer::SocketError& error) {
            EXPECT_EQ(error.code(), AgentSocketServer::SocketError::Code::bind);
            EXPECT_EQ(error.errorNumber(), EADDRINUSE);
        }
        EXPECT_EQ(second.fd(), -1);
    }
    // The one that did not start leaves the live socket's file alone as it goes.
    EXPECT_EQ(AgentSocketClient::send("x", path.native(), 3s), "first");
}

TEST(AgentSocket, StartFailuresThrow)
{
    test::TempHome home;
    AgentSocketServer missingFolder(home.path() / "missing" / "agents.sock", {});
    try {
        missingFolder.start();
        FAIL() << "bound in a missing folder";
    } catch (const AgentSocketServer::SocketError& error) {
        EXPECT_EQ(error.code(), AgentSocketServer::SocketError::Code::bind);
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    AgentSocketServer tooLong(home.path() / std::string(120, 'x'), {});
    try {
        tooLong.start();
        FAIL() << "bound a path that does not fit the address";
    } catch (const AgentSocketServer::SocketError& error) {
        EXPECT_EQ(error.errorNumber(), ENAMETOOLONG);
    }
}

TEST(AgentSocket, OtherUsersAreRefused)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    auto options = quickOptions();
    options.allowedUser = ::geteuid() + 1; // as if this process were someone else
    AgentSocketServer server(
        path,
        [&](std::string request, AgentSocketServer::Reply reply) {
            requests.add(request);
            reply("secret");
        },
        options);
    server.start();
    RawClient client(path);
    ASSERT_TRUE(client.connected);
    // The server may have closed the connection already, so the write may fail.
    [[maybe_unused]] const ssize_t sent = ::send(client.fd(), "{}\n", 3, MSG_NOSIGNAL);
    // Closed unanswered (reset, as the request was never read).
    const auto answer = client.readAll();
    EXPECT_TRUE(!answer || answer->empty()) << *answer;
    EXPECT_EQ(requests.count(), 0u);
}

TEST(AgentSocket, AnotherRealUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer server(path, [&](std::string request, AgentSocketServer::Reply reply) {
        requests.add(request);
        reply("secret");
    });
    server.start();
    // Open the way on the file system, so that only the peer check stands.
    ::chmod(home.path().c_str(), 0755);
    ::chmod(path.c_str(), 0666);

    const auto address = *AgentSocket::address(path.native());
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        timeval tv{ 10, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::send(fd, "{}\n", 3, MSG_NOSIGNAL) != 3)
            ::_exit(0); // already closed by the server
        char buffer[16];
        ::_exit(::read(fd, buffer, sizeof buffer) <= 0 ? 0 : 5); // closed unanswered
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(requests.count(), 0u);
}

TEST(AgentSocket, AcceptingSurvivesRunningOutOfDescriptors)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    AgentSocketServer server(
        path, [](std::string request, AgentSocketServer::Reply reply) { reply("got " + request); });
    server.start();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // Use up every descriptor the process may have.
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(client + 32);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        filler.push_back(fd);
    }
    const auto address = *AgentSocket::address(path.native());
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(client, "late\n", 5, MSG_NOSIGNAL), 5);
    // Give the server's accept a chance to fail for want of a descriptor.
    pollfd p{ client, POLLIN, 0 };
    EXPECT_EQ(::poll(&p, 1, 300), 0);

    for (int fd : filler)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(AgentSocket::readLine(client, 10s), "got late");
    ::close(client);
    EXPECT_EQ(AgentSocketClient::send("next", path.native(), 10s), "got next");
}

TEST(AgentSocket, ThreadsStayFixedWithManyOpenConnections)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AgentSocketServer::Reply> held;
    const int before = threadCount();
    AgentSocketServer server(path, [&](const std::string& request, AgentSocketServer::Reply reply) {
        if (request == "hold") {
            std::lock_guard lock(mutex);
            held.push_back(std::move(reply));
            changed.notify_all();
        } else {
            reply("ok");
        }
    });
    server.start();
    const int serving = threadCount();
    EXPECT_EQ(serving - before, 5); // one for the connections, four workers

    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 30; ++i)
        silent.push_back(std::make_unique<RawClient>(path));
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 20; ++i) {
        waiting.push_back(std::make_unique<RawClient>(path));
        waiting.back()->write("hold\n");
    }
    // Served at once although 30 connections stay silent and 20 wait for answers.
    EXPECT_EQ(AgentSocketClient::send("quick", path.native(), 3s), "ok");
    EXPECT_EQ(threadCount(), serving);

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held.size() == 20; }));
    for (auto& reply : held)
        reply("done");
    for (auto& client : waiting)
        EXPECT_EQ(client->readAll(), "done\n");
}

// Each byte comes well within the read timeout, so only the connection's
// overall time limit can end it.
TEST(AgentSocket, DrippingClientIsEndedByTheRequestTimeLimit)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer::Options options;
    options.readTimeout = std::chrono::hours(1);
    options.requestTimeout = 300ms;
    AgentSocketServer server(
        path,
        [&](std::string request, AgentSocketServer::Reply reply) {
            requests.add(request);
            reply("ok");
        },
        options);
    server.start();

    RawClient client(path);
    ASSERT_TRUE(client.connected);
    // The first byte at once: a connection that brought nothing by the time
    // limit is closed unanswered, which a test thread kept waiting that long
    // on a busy machine would otherwise see.
    client.write("x");
    // Then a byte whenever the server has not answered for 20 ms, until it does.
    const auto until = std::chrono::steady_clock::now() + 10s;
    pollfd p{ client.fd(), POLLIN, 0 };
    while (::poll(&p, 1, 20) == 0 && std::chrono::steady_clock::now() < until) {
        // The server may answer and close between the poll and the send.
        if (::send(client.fd(), "x", 1, MSG_NOSIGNAL) != 1) {
            ASSERT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
            break;
        }
    }
    EXPECT_EQ(client.readAll(), "ok\n");
    const auto handed = requests.waitFor(1);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(server.unfinishedBytes(), 0u);
}

TEST(AgentSocket, UnfinishedLinesShareOneMemoryBudget)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    Requests requests;
    AgentSocketServer::Options options;
    options.readTimeout = std::chrono::hours(1);
    options.requestTimeout = std::chrono::hours(1);
    options.unfinishedLimit = 1000;
    AgentSocketServer server(
        path,
        [&](std::string request, AgentSocketServer::Reply reply) {
            requests.add(std::to_string(request.size()));
            reply("ok");
        },
        options);
    server.start();
    const auto waitForUnfinished = [&](std::size_t bytes) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (server.unfinishedBytes() != bytes && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return server.unfinishedBytes();
    };

    RawClient first(path);
    first.write(std::string(600, 'a'));
    ASSERT_EQ(waitForUnfinished(600), 600u);

    // Would bring the unfinished lines to 1,200 bytes: closed unanswered.
    RawClient second(path);
    second.write(std::string(600, 'b'));
    EXPECT_EQ(second.readAll(), "");
    EXPECT_EQ(server.unfinishedBytes(), 600u);

    // What fits is served; a finished line no longer counts.
    EXPECT_EQ(AgentSocketClient::send(std::string(300, 'c'), path.native(), 10s), "ok");
    first.write("\n");
    EXPECT_EQ(first.readAll(), "ok\n");
    EXPECT_EQ(requests.waitFor(2), (std::vector<std::string>{ "300", "600" }));
    EXPECT_EQ(server.unfinishedBytes(), 0u);
}

TEST(AgentSocket, AtTheCapTheConnectionWaitingLongestForItsLineMakesRoom)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    HoldingHandler handler;
    AgentSocketServer::Options options = patientOptions();
    options.maxConnections = 8;
    AgentSocketServer server(
        path, [&](std::string request, AgentSocketServer::Reply reply) { handler(std::move(request), reply); },
        options);
    server.start();

    // Oldest: one whose line came and whose answer is held. Then connections
    // that sent nothing or only part of a line.
    RawClient held(path);
    held.write("hold\n");
    ASSERT_TRUE(handler.waitForHeld(1));
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 1; i < options.maxConnections; ++i) {
        idle.push_back(std::make_unique<RawClient>(path));
        if (i % 2)
            idle.back()->write("part of a li");
        ASSERT_TRUE(waitForOpen(server, i + 1));
    }

    // Each good client is answered; the connection that has waited longest
    // for its line made room, and a new idle one takes its place again.
    for (size_t round = 0; round < 3; ++round) {
        EXPECT_EQ(AgentSocketClient::send("quick", path.native(), 10s), "ok quick") << round;
        EXPECT_TRUE(closedByPeer(*idle[round])) << round;
        EXPECT_FALSE(closedByPeer(*idle[round + 1])) << round;
        ASSERT_TRUE(waitForOpen(server, options.maxConnections - 1)); // the good client is gone
        idle.push_back(std::make_unique<RawClient>(path));
        ASSERT_TRUE(waitForOpen(server, options.maxConnections));
    }

    // The held one kept its place and gets its answer.
    EXPECT_FALSE(closedByPeer(held));
    handler.answerHeld("done");
    EXPECT_EQ(held.readAll(), "done\n");
}

TEST(AgentSocket, WhenEveryOpenConnectionHasSentItsLineANewOneIsClosed)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    HoldingHandler handler;
    AgentSocketServer::Options options;
    options.maxConnections = 2;
    AgentSocketServer server(
        path, [&](std::string request, AgentSocketServer::Reply reply) { handler(std::move(request), reply); },
        options);
    server.start();

    RawClient first(path);
    first.write("hold\n");
    RawClient second(path);
    second.write("hold\n");
    ASSERT_TRUE(handler.waitForHeld(2));
    EXPECT_EQ(AgentSocketClient::send("late", path.native(), 10s), std::nullopt);
    // The client sees the close a moment before the I/O thread counts it.
    EXPECT_TRUE(waitForOpen(server, 2));

    handler.answerHeld("done");
    EXPECT_EQ(first.readAll(), "done\n");
    EXPECT_EQ(second.readAll(), "done\n");
    ASSERT_TRUE(waitForOpen(server, 0));
    EXPECT_EQ(AgentSocketClient::send("next", path.native(), 10s), "ok next");
}

TEST(AgentSocket, ABurstOfTwoHundredIsAnsweredInFullWhileIdleConnectionsFillTheCap)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    AgentSocketServer::Options options = patientOptions();
    AgentSocketServer server(
        path, [](std::string request, AgentSocketServer::Reply reply) { reply("got " + request); }, options);
    server.start();

    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < options.maxConnections; ++i)
        idle.push_back(std::make_unique<RawClient>(path));
    ASSERT_TRUE(waitForOpen(server, options.maxConnections));

    // Every connection of the burst is open before the first line is sent.
    constexpr int burst = 200;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < burst; ++i)
        clients.push_back(std::make_unique<RawClient>(path));
    for (int i = 0; i < burst; ++i)
        clients[i]->write(std::to_string(i) + "\n");
    for (int i = 0; i < burst; ++i)
        EXPECT_EQ(clients[i]->readAll(), "got " + std::to_string(i) + "\n") << i;

    // Idle connections made room, the oldest first (how many depends on how
    // soon the first answers freed places).
    int closed = 0;
    while (closed < options.maxConnections && closedByPeer(*idle[closed]))
        ++closed;
    EXPECT_GT(closed, 0);
    for (int i = closed; i < options.maxConnections; ++i)
        EXPECT_FALSE(closedByPeer(*idle[i])) << i;
}

// Clients that send their line and then close their connection, while their
// replies are held, free their places at once and tell the handler they
// went: more of them than the cap keep no later client out. A client that
// only stops sending still waits for its reply and keeps its place.
TEST(AgentSocket, ClientsThatLeaveFreeTheirPlacesAtOnce)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AgentSocketServer::Reply> held;
    int gone = 0;
    AgentSocketServer server(path, [&](const std::string& request, AgentSocketServer::Reply reply) {
        if (!request.starts_with("hold")) {
            reply("ok " + request);
            return;
        }
        reply.whenGone([&] {
            std::lock_guard lock(mutex);
            ++gone;
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        held.push_back(std::move(reply));
        changed.notify_all();
    });
    server.start();

    constexpr int leaving = 260;
    ASSERT_GT(leaving, AgentSocketServer::Options{}.maxConnections);
    for (int i = 0; i < leaving; ++i) {
        RawClient client(path);
        ASSERT_TRUE(client.connected) << i;
        client.write("hold\n");
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return gone == leaving; })) << gone;
    }
    EXPECT_TRUE(waitForOpen(server, 0));
    EXPECT_EQ(AgentSocketClient::send("next", path.native(), 10s), "ok next");

    RawClient stillWaiting(path);
    stillWaiting.write("hold\n");
    stillWaiting.shutdownWriting();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held.size() == leaving + 1; }));
    }
    EXPECT_TRUE(waitForOpen(server, 1));
    {
        std::lock_guard lock(mutex);
        for (const auto& reply : held)
            reply("done");
    }
    EXPECT_EQ(stillWaiting.readAll(), "done\n");
    std::lock_guard lock(mutex);
    EXPECT_EQ(gone, leaving);
}

// A client that leaves while its reply is on its way out: the server stops
// watching its connection at once, not only once the reply is done, so its
// I/O thread wakes meanwhile only for what other clients send.
TEST(AgentSocket, ClientLeavingWhileItsReplyGoesOutIsWatchedNoLonger)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    std::atomic<int> waits{ 0 };
    std::mutex mutex;
    std::condition_variable changed;
    bool holdNext = false; // the next reply waits before going out until `released`
    bool holding = false;
    bool released = false;
    AgentSocketServer::Options options = patientOptions();
    options.beforeWait = [&](int) { ++waits; };
    options.beforeReply = [&] {
        std::unique_lock lock(mutex);
        if (!std::exchange(holdNext, false))
            return;
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    HoldingHandler handler;
    AgentSocketServer server(
        path, [&](std::string request, AgentSocketServer::Reply reply) { handler(std::move(request), reply); },
        options);
    server.start();

    auto leaving = std::make_unique<RawClient>(path);
    leaving->write("hold\n");
    ASSERT_TRUE(handler.waitForHeld(1));
    {
        std::lock_guard lock(mutex);
        holdNext = true;
    }
    std::thread replying([&] { handler.answerHeld("late"); });
    bool held = false;
    {
        std::unique_lock lock(mutex);
        held = changed.wait_for(lock, 10s, [&] { return holding; });
    }
    leaving.reset(); // hangs up while its reply waits to go out

    const int before = waits.load();
    constexpr int others = 50;
    for (int i = 0; i < others; ++i)
        EXPECT_EQ(AgentSocketClient::send("next", path.native(), 10s), "ok next") << i;
    const int woken = waits.load() - before;
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    replying.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(waitForOpen(server, 0));
    // Each exchange wakes it at most for its connection, its line and its
    // client's leaving; the held one's leaving once.
    EXPECT_LE(woken, 3 * others + 1);
}

// The socket, its folder or the folder's parent taken away while the program
// runs: the server is told (it would not look again for an hour), makes the
// folder and its socket again, private as before, and hooks reach it. A folder
// removed whole is gone before that: its removal does not fail.
TEST(AgentSocket, SocketTakenAwayIsMadeAgainAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& data, const std::filesystem::path& folder)> takeAway;
    };
    const std::vector<Case> cases{
        { "socket removed", [](const auto&, const auto& folder) { std::filesystem::remove(folder / "agents.sock"); } },
        { "folder removed", [](const auto&, const auto& folder) { std::filesystem::remove_all(folder); } },
        { "data removed", [](const auto& data, const auto&) { std::filesystem::remove_all(data); } },
        { "folder moved away",
            [](const auto& data, const auto& folder) {
                std::filesystem::remove_all(data / "Elsewhere");
                std::filesystem::rename(folder, data / "Elsewhere");
            } },
        { "parent moved away",
            [](const auto& data, const auto&) {
                std::filesystem::remove_all(data.parent_path() / "moved");
                std::filesystem::rename(data, data.parent_path() / "moved");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const auto data = home.path() / "data";
        const auto folder = data / "Orvane";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        const auto path = folder / "agents.sock";
        AgentSocketServer::Options options;
        options.socketCheck = 1h;
        AgentSocketServer server(
            path, [](std::string request, AgentSocketServer::Reply reply) { reply("ok " + request); }, options);
        server.start();
        EXPECT_EQ(AgentSocketClient::send("before", path.native(), 10s), "ok before");

        // Twice: the folders made again are watched in turn.
        for (int round = 0; round < 2; ++round) {
            c.takeAway(data, folder);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (entryModeOf(path) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            EXPECT_EQ(entryModeOf(path), 0600);
            EXPECT_EQ(entryModeOf(folder), 0700);
            EXPECT_EQ(AgentSocketClient::send("after", path.native(), 10s), "ok after");
        }

        server.stop();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// Nothing to do, nothing to wake for: once its last connection is closed,
// the I/O thread waits with no limit.
TEST(AgentSocket, IdleServerWaitsWithoutALimit)
{
    test::TempHome home;
    const auto path = home.path() / "agents.sock";
    std::mutex mutex;
    std::condition_variable waited;
    std::vector<int> limits;
    AgentSocketServer::Options options;
    options.beforeWait = [&](int limit) {
        {
            std::lock_guard lock(mutex);
            limits.push_back(limit);
        }
        waited.notify_all();
    };
    AgentSocketServer server(
        path, [](std::string request, AgentSocketServer::Reply reply) { reply("ok " + request); }, options);
    server.start();
    RawClient slow(path);
    slow.write("half");
    {
        // While a line is still coming, the wait is bounded by its read time.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(waited.wait_for(lock, 10s, [&] { return !limits.empty() && limits.back() > 0; }));
    }
    slow.write(" done\n");
    EXPECT_EQ(slow.readAll(), "ok half done\n");
    ASSERT_TRUE(waitForOpen(server, 0));
    std::unique_lock lock(mutex);
    EXPECT_TRUE(waited.wait_for(lock, 10s, [&] { return limits.back() == -1; })) << limits.back();
}
