#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace halvex {

// The app's end of the agent socket: a Unix-domain stream socket on which each
// hook client sends one request line and waits for one reply line. The server
// knows nothing of the contents: it hands each request to the handler and
// writes back what the handler answers.
//
// One I/O thread accepts connections and gathers each request line; a small
// fixed pool of worker threads calls the handler with the finished lines. A
// connection whose line is slow to come is watched (epoll) until it is
// complete, a read times out, or its whole time for the request is up, so a
// peer that sends one byte now and then cannot keep it for ever. Lines still
// being gathered share one memory budget: a connection whose bytes would
// exceed it is closed unanswered. A handler may keep the reply for as long as it
// likes (a permission question waits for the user) without holding a thread,
// so the number of threads stays fixed however many connections are open.
//
// At most Options::maxConnections are open at once. A new connection beyond
// that makes room by closing the one that has waited longest for its line;
// one whose line has come is never closed for that, and when every open
// connection has sent its line, the new one is closed at once. A connection
// whose client closes it while its reply is still to come is closed at once
// and frees its place: only live clients count (Reply::whenGone tells the
// handler). A client that only shuts down its sending side still waits for
// its reply and keeps its place.
//
// Only the user who runs the app can connect: the socket file appears with
// mode 0600 (it is bound inside a private folder and then moved into place),
// and every connection whose peer runs as another user is closed unanswered.
class AgentSocketServer {
public:
    // Answers one request. Call it exactly once, from any thread, at any later
    // time; the connection stays open until then. A reply that is dropped
    // without being called closes the connection unanswered.
    class Reply {
    public:
        void operator()(std::string_view bytes) const;
        // Calls `gone` once, on any thread, when the client closes its
        // connection before the reply is written (at once when it already
        // has); never once the reply went out.
        void whenGone(std::function<void()> gone) const;

    private:
        friend class AgentSocketServer;
        struct Connection;
        explicit Reply(std::shared_ptr<Connection> connection) : m_connection(std::move(connection)) { }
        std::shared_ptr<Connection> m_connection;
    };

    // Called on a worker thread, once per request, with the request bytes.
    using Handler = std::function<void(std::string request, Reply reply)>;

    struct Options {
        // How long each read of a request may wait.
        std::chrono::milliseconds readTimeout{ std::chrono::seconds(5) };
        // How long a connection may take to send its whole request line, from
        // the moment it is accepted; then what came is handed on.
        std::chrono::milliseconds requestTimeout{ std::chrono::seconds(15) };
        // Bytes that the unfinished request lines of all connections may hold together.
        std::size_t unfinishedLimit = 32 * 1024 * 1024;
        // Threads that call the handler.
        int workers = 4;
        // Connections open at once, from their acceptance until their reply is written.
        int maxConnections = 256;
        // The server is told (inotify) when its socket file or the folder
        // holding it goes, or that folder's parent is moved or removed, and
        // then makes the folder and the socket again. When that fails, it tries
        // again after this long; where the kernel cannot tell it, it looks this
        // often. An idle server that is told wakes for nothing.
        std::chrono::milliseconds socketCheck{ std::chrono::seconds(2) };
        // Called on the I/O thread before each wait with the wait's limit in
        // milliseconds, -1 for none.
        std::function<void(int timeoutMs)> beforeWait;
        // Called on the thread that answers, once its reply has taken the
        // connection and before the reply's bytes go out.
        std::function<void()> beforeReply;
        // The user whose connections are served.
        uid_t allowedUser = static_cast<uid_t>(-1); // -1: the process's effective user
    };

    class SocketError : public std::runtime_error {
    public:
        enum class Code { bind, create, listen };
        SocketError(Code code, int errorNumber);
        Code code() const { return m_code; }
        int errorNumber() const { return m_errorNumber; }

    private:
        Code m_code;
        int m_errorNumber;
    };

    AgentSocketServer(std::filesystem::path path, Handler handler);
    AgentSocketServer(std::filesystem::path path, Handler handler, Options options);
    // Stops serving as stop() does.
    ~AgentSocketServer();
    AgentSocketServer(const AgentSocketServer&) = delete;
    AgentSocketServer& operator=(const AgentSocketServer&) = delete;

    // Binds the socket at path() (replacing a stale socket file that no live
    // server answers on), listens and starts the threads. Throws SocketError.
    void start();
    // Closes the listening socket and every connection not yet handed on,
    // ends the threads and removes the socket file that start() made. A server
    // that did not start leaves the path alone: it may be another's.
    void stop();

    const std::filesystem::path& path() const { return m_path; }
    // The listening socket, -1 when not started.
    int fd() const { return m_fd.load(); }
    // Bytes of request lines gathered so far whose line feed has not come yet.
    std::size_t unfinishedBytes() const { return m_unfinished.load(); }
    // Connections accepted and not yet closed, replied to or not.
    int openConnections() const { return m_open->load(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::shared_ptr<Reply::Connection> connection;
        std::string request;
    };

    void shutdownThreads();
    // Binds and listens on a new socket moved into place at path(); its descriptor. Throws SocketError.
    int bindSocket();
    // Whether the socket file at path() is the one this server bound last.
    bool socketFileIsOurs() const;
    void runIO(int listenFd, int epollFd, int wakeFd);
    void runWorker();
    void serve(Job job);
    void submit(Job job);
    enum class ReadState;
    // Reads what has arrived without waiting, within the shared budget.
    ReadState readAvailable(int fd, std::string& request, std::vector<char>& buffer, bool& progressed);

    struct Watch;
    // Watches a connection whose line has come, until its reply, for its client closing it.
    void watchForHangUp(const std::shared_ptr<Reply::Connection>& connection);
    void hungUp(std::uint64_t id);
    // Takes every watched connection whose client has already gone, without waiting for its epoll event.
    void reapHungUp();

    std::filesystem::path m_path;
    Handler m_handler;
    Options m_options;
    std::atomic<int> m_fd{ -1 };
    ino_t m_socketInode = 0; // of the file bindSocket() made; read and written by one thread at a time
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::thread m_ioThread;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_jobsReady;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::atomic<bool> m_ioStopping{ false };
    std::atomic<std::size_t> m_unfinished{ 0 };
    // Shared with every connection, which may outlive the server.
    std::shared_ptr<std::atomic<int>> m_open = std::make_shared<std::atomic<int>>(0);
    // The connections handed on and not yet replied to, shared with them.
    std::shared_ptr<Watch> m_watch;
    std::uint64_t m_nextID = 0;
};

} // namespace halvex
