#include "Halvex/Platform/Agents/AgentSocketServer.h"

#include "HalvexCore/Agents/AgentSocketLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace halvex {

using Clock = std::chrono::steady_clock;

enum class AgentSocketServer::ReadState {
    waiting, // nothing more for now; the line may still come
    line, // a line feed came: the request is the bytes before it (possibly none)
    ended, // the peer closed its end, reading failed, or the request grew too long
    refused, // the bytes would not fit the budget of unfinished lines: dropped
};

namespace {

// How long a failing accept() for want of descriptors or memory rests before
// it is tried again, so that the loop neither spins nor gives up.
constexpr auto acceptBackoff = std::chrono::milliseconds(100);
// How long a reply may take to go out to a client that does not read.
constexpr auto replyWriteLimit = std::chrono::seconds(1);
// Marks the epoll events of connections watched for their client hanging up,
// whose data carry the connection's number instead of its descriptor.
constexpr std::uint64_t hangUpWatch = std::uint64_t(1) << 63;
// What the socket's folder reports: a name in it removed or moved (the socket
// file, or one put over it), or the folder itself removed or moved. Other
// names' changes wake the thread too, which then finds its socket in place.
constexpr std::uint32_t folderEvents
    = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The parent reports only its own going, not its other entries' changes.
constexpr std::uint32_t parentEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// How long the folder must be quiet, once the socket went, before it is made
// again: a folder being removed whole is gone by then, and not kept from
// going by the socket made anew inside it.
constexpr auto socketSettle = std::chrono::milliseconds(100);

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

std::string errorText(AgentSocketServer::SocketError::Code code, int errorNumber)
{
    const char* what = code == AgentSocketServer::SocketError::Code::bind ? "binding the agent socket failed"
        : code == AgentSocketServer::SocketError::Code::create            ? "creating the agent socket failed"
                                                                          : "listening on the agent socket failed";
    return std::string(what) + ": " + std::strerror(errorNumber);
}

// Whether a server still accepts connections on the socket file at `path`.
bool isServed(const std::filesystem::path& path, const sockaddr_un& address)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        || errno == EAGAIN || errno == EINPROGRESS;
    ::close(probe);
    return live;
}

// Writes the whole reply to a non-blocking socket, giving up after a while
// when the client does not read. No signal is raised for a closed peer.
void writeReply(int fd, std::string_view bytes)
{
    const auto deadline = Clock::now() + replyWriteLimit;
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return;
            pollfd p{ fd, POLLOUT, 0 };
            ::poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        return;
    }
}

bool isPeer(int fd, uid_t user)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == user;
}

} // namespace

// Connections whose line has come, watched in the I/O thread's epoll set
// for their client hanging up until they are replied to: a connection is in
// the set exactly while it is in `connections`, and it leaves both together,
// under the mutex, before its descriptor is closed. Connections and the I/O
// thread both reach it, and connections may outlive the server.
struct AgentSocketServer::Watch {
    struct Watched {
        int fd;
        std::weak_ptr<Reply::Connection> connection;
    };
    std::mutex mutex;
    int epollFd = -1; // -1 once the server stopped
    std::unordered_map<std::uint64_t, Watched> connections;
    std::function<void()> beforeReply; // set before the server starts, then only read
};

struct AgentSocketServer::Reply::Connection {
    Connection(int socket, std::uint64_t number, std::shared_ptr<std::atomic<int>> openCount,
        std::shared_ptr<Watch> serverWatch)
        : fd(socket), id(number), open(std::move(openCount)), watch(std::move(serverWatch))
    {
        open->fetch_add(1);
    }
    ~Connection()
    {
        if (!claimed.exchange(true))
            close();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void close() const
    {
        {
            // Out of the epoll set before the descriptor can be taken by
            // another, unless its client's hanging up took it out already.
            const std::lock_guard lock(watch->mutex);
            const bool stillWatched = watch->connections.erase(id) > 0;
            if (watch->epollFd >= 0 && (stillWatched || !watchedForHangUp))
                ::epoll_ctl(watch->epollFd, EPOLL_CTL_DEL, fd, nullptr);
        }
        ::close(fd);
        open->fetch_sub(1);
    }

    // The client has gone: tells whoever asked.
    void leave()
    {
        std::function<void()> told;
        {
            const std::lock_guard lock(goneMutex);
            left = true;
            told = std::move(gone);
        }
        if (told)
            told();
    }

    const int fd;
    const std::uint64_t id;
    const std::shared_ptr<std::atomic<int>> open;
    const std::shared_ptr<Watch> watch;
    // Set by the one reply that may write, or by the client's leaving; a
    // connection never claimed is closed unanswered.
    std::atomic<bool> claimed{ false };
    // Its line came and it went into the watch. Under watch->mutex.
    bool watchedForHangUp = false;
    std::mutex goneMutex;
    std::function<void()> gone;
    bool left = false;
};

void AgentSocketServer::Reply::operator()(std::string_view bytes) const
{
    if (!m_connection || m_connection->claimed.exchange(true))
        return;
    if (m_connection->watch->beforeReply)
        m_connection->watch->beforeReply();
    std::string line;
    line.reserve(bytes.size() + 1);
    line.append(bytes);
    line.push_back('\n');
    writeReply(m_connection->fd, line);
    m_connection->close();
}

void AgentSocketServer::Reply::whenGone(std::function<void()> gone) const
{
    if (!m_connection || !gone)
        return;
    {
        const std::lock_guard lock(m_connection->goneMutex);
        if (!m_connection->left) {
            m_connection->gone = std::move(gone);
            return;
        }
    }
    gone();
}

AgentSocketServer::SocketError::SocketError(Code code, int errorNumber)
    : std::runtime_error(errorText(code, errorNumber)), m_code(code), m_errorNumber(errorNumber)
{
}

// Gathers the request up to its first line feed; bytes after it are ignored.
// While a line is unfinished, all of its bytes count against the shared
// budget; whenever this returns anything but `waiting` they no longer do.
// `progressed` tells whether any bytes came.
AgentSocketServer::ReadState AgentSocketServer::readAvailable(
    int fd, std::string& request, std::vector<char>& buffer, bool& progressed)
{
    progressed = false;
    const auto finish = [&](ReadState state) {
        m_unfinished -= request.size();
        return state;
    };
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadState::waiting;
        if (n <= 0)
            return finish(ReadState::ended);
        progressed = true;
        const auto end = buffer.begin() + n;
        const auto feed = std::find(buffer.begin(), end, '\n');
        if (feed != end) {
            finish(ReadState::line);
            request.append(buffer.begin(), feed);
            return ReadState::line;
        }
        const auto size = static_cast<std::size_t>(n);
        if (m_unfinished.fetch_add(size) + size > m_options.unfinishedLimit) {
            m_unfinished -= size;
            finish(ReadState::refused);
            request.clear();
            return ReadState::refused;
        }
        request.append(buffer.begin(), end);
        if (request.size() > AgentSocket::maxLineBytes)
            return finish(ReadState::ended); // handed on as gathered so far
    }
}

AgentSocketServer::AgentSocketServer(std::filesystem::path path, Handler handler)
    : AgentSocketServer(std::move(path), std::move(handler), Options{})
{
}

AgentSocketServer::AgentSocketServer(std::filesystem::path path, Handler handler, Options options)
    : m_path(std::move(path)), m_handler(std::move(handler)), m_options(options), m_watch(std::make_shared<Watch>())
{
    if (m_options.allowedUser == static_cast<uid_t>(-1))
        m_options.allowedUser = ::geteuid();
    if (m_options.workers < 1)
        m_options.workers = 1;
    m_watch->beforeReply = m_options.beforeReply;
}

AgentSocketServer::~AgentSocketServer()
{
    shutdownThreads();
}

int AgentSocketServer::bindSocket()
{
    const std::optional<sockaddr_un> finalAddress = AgentSocket::address(m_path.native());
    if (!finalAddress)
        throw SocketError(SocketError::Code::bind, ENAMETOOLONG);
    if (isServed(m_path, *finalAddress))
        throw SocketError(SocketError::Code::bind, EADDRINUSE);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw SocketError(SocketError::Code::create, errno);

    // Bind inside a new folder that only this user may enter, make the file
    // private, then move it into place: the socket is never reachable by
    // anyone else, and a stale file at the path is replaced in one step.
    const std::filesystem::path parent = m_path.has_parent_path() ? m_path.parent_path() : ".";
    std::string folder = (parent / ".XXXXXX").native();
    if (::mkdtemp(folder.data()) == nullptr) {
        const int error = errno;
        ::close(fd);
        throw SocketError(SocketError::Code::bind, error);
    }
    const std::filesystem::path staging = std::filesystem::path(folder) / "s";
    const auto fail = [&](SocketError::Code code, int error) {
        ::close(fd);
        ::unlink(staging.c_str());
        ::rmdir(folder.c_str());
        throw SocketError(code, error);
    };
    const std::optional<sockaddr_un> stagingAddress = AgentSocket::address(staging.native());
    if (!stagingAddress)
        fail(SocketError::Code::bind, ENAMETOOLONG);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*stagingAddress), sizeof *stagingAddress) != 0)
        fail(SocketError::Code::bind, errno);
    ::chmod(staging.c_str(), 0600);
    if (::listen(fd, 16) != 0)
        fail(SocketError::Code::listen, errno);
    if (::rename(staging.c_str(), m_path.c_str()) != 0)
        fail(SocketError::Code::bind, errno);
    ::rmdir(folder.c_str());
    struct stat st { };
    m_socketInode = ::lstat(m_path.c_str(), &st) == 0 ? st.st_ino : 0;
    return fd;
}

bool AgentSocketServer::socketFileIsOurs() const
{
    struct stat st { };
    return ::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == m_socketInode;
}

void AgentSocketServer::start()
{
    if (m_fd >= 0)
        return;
    const int fd = bindSocket();

    const int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event listenEvent{};
    listenEvent.events = EPOLLIN;
    listenEvent.data.fd = fd;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    wakeEvent.data.fd = wakeFd;
    if (epollFd < 0 || wakeFd < 0 || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &listenEvent) != 0
        || ::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wakeEvent) != 0) {
        const int error = errno;
        closeQuietly(epollFd);
        closeQuietly(wakeFd);
        ::close(fd);
        ::unlink(m_path.c_str());
        throw SocketError(SocketError::Code::listen, error);
    }

    m_fd = fd;
    m_epollFd = epollFd;
    {
        const std::lock_guard lock(m_watch->mutex);
        m_watch->epollFd = epollFd;
    }
    m_wakeFd = wakeFd;
    m_stopping = false;
    m_ioStopping = false;
    for (int i = 0; i < m_options.workers; ++i)
        m_workers.emplace_back([this] { runWorker(); });
    m_ioThread = std::thread([this, fd, epollFd, wakeFd] { runIO(fd, epollFd, wakeFd); });
}

void AgentSocketServer::stop()
{
    shutdownThreads();
}

void AgentSocketServer::shutdownThreads()
{
    if (m_fd < 0)
        return;
    m_ioStopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(m_wakeFd, &one, sizeof one);
    if (m_ioThread.joinable())
        m_ioThread.join();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_jobsReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    {
        // Connections still waiting for their reply stay open, unwatched.
        const std::lock_guard lock(m_watch->mutex);
        m_watch->epollFd = -1;
        m_watch->connections.clear();
    }
    closeQuietly(m_epollFd);
    closeQuietly(m_wakeFd);
    m_fd = m_epollFd = m_wakeFd = -1;
    // Hook clients find no socket instead of one that nobody answers.
    ::unlink(m_path.c_str());
}

void AgentSocketServer::watchForHangUp(const std::shared_ptr<Reply::Connection>& connection)
{
    // Only a hang-up (and an error) is reported for no events at all: a
    // client that shut down its sending side still waits for its reply.
    epoll_event event{};
    event.events = 0;
    event.data.u64 = hangUpWatch | connection->id;
    const std::lock_guard lock(m_watch->mutex);
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, connection->fd, &event) == 0
        || (errno == EEXIST && ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, connection->fd, &event) == 0)) {
        m_watch->connections[connection->id] = Watch::Watched{ connection->fd, connection };
        connection->watchedForHangUp = true;
    }
}

void AgentSocketServer::hungUp(std::uint64_t id)
{
    std::shared_ptr<Reply::Connection> connection;
    {
        const std::lock_guard lock(m_watch->mutex);
        const auto it = m_watch->connections.find(id);
        if (it == m_watch->connections.end())
            return; // replied to in the meantime
        // Out of the epoll set now, whoever closes the connection: its hang-up
        // would be reported on every wait until then. Its descriptor is still
        // open, since closing it takes it out of `connections` first.
        ::epoll_ctl(m_watch->epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
        connection = it->second.connection.lock();
        m_watch->connections.erase(it);
    }
    if (!connection || connection->claimed.exchange(true))
        return; // its reply is being written, or it is being closed
    connection->close();
    connection->leave();
}

void AgentSocketServer::reapHungUp()
{
    std::vector<std::uint64_t> ids;
    std::vector<pollfd> polled;
    {
        const std::lock_guard lock(m_watch->mutex);
        for (const auto& [id, watched] : m_watch->connections) {
            if (const auto connection = watched.connection.lock()) {
                ids.push_back(id);
                polled.push_back({ connection->fd, 0, 0 });
            }
        }
    }
    if (polled.empty() || ::poll(polled.data(), polled.size(), 0) <= 0)
        return;
    // A descriptor closed by its reply meanwhile is no longer watched: hungUp() finds nothing.
    for (size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents & (POLLHUP | POLLERR))
            hungUp(ids[i]);
    }
}

void AgentSocketServer::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobsReady.notify_one();
}

void AgentSocketServer::serve(Job job)
{
    try {
        m_handler(std::move(job.request), Reply(std::move(job.connection)));
    } catch (...) {
        // A failing handler leaves its connection to be closed unanswered.
    }
}

void AgentSocketServer::runWorker()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        serve(std::move(job));
    }
}

void AgentSocketServer::runIO(int firstListenFd, int epollFd, int wakeFd)
{
    int listenFd = firstListenFd;
    // Told when the socket or its folder goes; without it, the socket file is looked at now and then.
    const int changesFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (changesFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = changesFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_ADD, changesFd, &event);
    }
    auto nextSocketCheck = changesFd >= 0 ? Clock::time_point::max() : Clock::now() + m_options.socketCheck;
    const std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
    const std::filesystem::path folderParent = folder.has_parent_path() ? folder.parent_path() : ".";
    int folderWatch = -1;
    int parentWatch = -1;
    // Watches the folder and its parent as they are now; a watch left on a
    // folder moved elsewhere is dropped.
    const auto watchFolders = [&] {
        if (changesFd < 0)
            return;
        const auto rewatch = [&](int& watch, const std::filesystem::path& path, std::uint32_t events) {
            const int now = ::inotify_add_watch(changesFd, path.c_str(), events);
            if (watch >= 0 && watch != now)
                ::inotify_rm_watch(changesFd, watch);
            watch = now;
        };
        rewatch(folderWatch, folder, folderEvents);
        rewatch(parentWatch, folderParent, parentEvents);
    };
    watchFolders();
    // A connection whose line has not fully come yet.
    struct Pending {
        std::shared_ptr<Reply::Connection> connection;
        std::string request; // all of it counted in m_unfinished
        std::uint64_t order; // of acceptance
        Clock::time_point deadline; // of the next read, never past `limit`
        Clock::time_point limit; // of the whole request
        bool watched = false; // in the epoll set
    };
    std::unordered_map<int, Pending> pending;
    std::uint64_t acceptedSoFar = 0;
    std::vector<char> buffer(AgentSocket::readChunkBytes);
    auto resumeAccepting = Clock::time_point::max(); // max: accepting
    bool accepting = true;

    // The connection leaves the watch: its request goes to a worker when it
    // came whole (`line`) or when anything came at all; otherwise the
    // connection is closed unanswered. Its bytes leave the budget unless
    // reading already took them out (`counted` false).
    const auto handOn = [&](int fd, bool counted, bool line) {
        const auto it = pending.find(fd);
        Pending left = std::move(it->second);
        pending.erase(it);
        if (counted)
            m_unfinished -= left.request.size();
        if (left.watched)
            ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        if (line || !left.request.empty()) {
            // Watched before anyone can reply, so that the watch never outlives the descriptor.
            watchForHangUp(left.connection);
            submit(Job{ std::move(left.connection), std::move(left.request) });
        }
    };
    // The connection is closed unanswered, whatever it sent.
    const auto drop = [&](int fd) {
        const auto it = pending.find(fd);
        m_unfinished -= it->second.request.size();
        pending.erase(it); // closing its descriptor also takes it out of the epoll set
    };
    const auto setListening = [&](bool on) {
        epoll_event event{};
        event.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &event);
    };

    // Reads what has come; a finished line goes to a worker.
    const auto readFrom = [&](int fd) {
        Pending& connection = pending.at(fd);
        bool progressed = false;
        switch (readAvailable(fd, connection.request, buffer, progressed)) {
        case ReadState::waiting:
            if (!connection.watched) {
                epoll_event event{};
                event.events = EPOLLIN;
                event.data.fd = fd;
                if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
                    drop(fd); // it could not be watched
                    return;
                }
                connection.watched = true;
            }
            if (progressed)
                connection.deadline = std::min(Clock::now() + m_options.readTimeout, connection.limit);
            return;
        case ReadState::line:
            handOn(fd, false, true);
            return;
        case ReadState::refused: // its bytes are gone: closed unanswered
        case ReadState::ended:
            handOn(fd, false, false);
            return;
        }
    };

    // Closes connections still waiting for their line, the longest waiting
    // first, until one more fits; false when none is left to close. Each gets
    // a last read first, which may bring its line and spare it.
    const auto makeRoom = [&] {
        // Clients that left without their hang-up taken yet hold no place.
        if (m_open->load() > m_options.maxConnections)
            reapHungUp();
        while (m_open->load() > m_options.maxConnections) {
            if (pending.empty())
                return false;
            const int oldest = std::min_element(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
                return a.second.order < b.second.order;
            })->first;
            readFrom(oldest);
            if (pending.contains(oldest))
                drop(oldest);
        }
        return true;
    };

    // The socket file is gone (its folder was removed, say): the folder and
    // a new socket are made at the same path, and the old socket closed.
    // While that fails, it is tried again after a while. True when the socket is in place.
    const auto rebind = [&] {
        std::error_code error;
        if (std::filesystem::create_directories(folder, error))
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
        int fresh = -1;
        try {
            fresh = bindSocket();
        } catch (const SocketError&) {
            return false;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fresh;
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fresh, &event) != 0) {
            ::close(fresh);
            ::unlink(m_path.c_str());
            return false;
        }
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
        ::close(listenFd);
        listenFd = fresh;
        m_fd = fresh;
        accepting = true;
        resumeAccepting = Clock::time_point::max();
        return true;
    };
    // Makes the socket again unless it is in place, and watches the folders as they now are.
    const auto checkSocket = [&] {
        const bool inPlace = socketFileIsOurs() || rebind();
        watchFolders();
        nextSocketCheck = !inPlace || changesFd < 0 ? Clock::now() + m_options.socketCheck : Clock::time_point::max();
    };

    const auto acceptAll = [&] {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                auto connection = std::make_shared<Reply::Connection>(fd, m_nextID++, m_open, m_watch);
                if (!isPeer(fd, m_options.allowedUser) || !makeRoom())
                    continue; // closed unanswered as `connection` goes
                const auto now = Clock::now();
                const auto limit = now + m_options.requestTimeout;
                pending.emplace(fd,
                    Pending{ std::move(connection), {}, acceptedSoFar++, std::min(now + m_options.readTimeout, limit),
                        limit });
                readFrom(fd);
                continue;
            }
            switch (errno) {
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Out of descriptors or memory for now: rest, then try again.
                setListening(false);
                resumeAccepting = Clock::now() + acceptBackoff;
                return;
            default:
                // The listening socket itself is broken; serve what is open.
                ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                accepting = false;
                return;
            }
        }
    };

    epoll_event events[64];
    bool stopping = false;
    while (!stopping) {
        int timeout = -1;
        const auto now = Clock::now();
        auto next = std::min(resumeAccepting, nextSocketCheck);
        for (const auto& [fd, connection] : pending)
            next = std::min(next, connection.deadline);
        if (next != Clock::time_point::max())
            timeout = static_cast<int>(
                std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
        if (m_options.beforeWait)
            m_options.beforeWait(timeout);

        const int count = ::epoll_wait(epollFd, events, 64, timeout);
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            if (events[i].data.u64 & hangUpWatch) {
                hungUp(events[i].data.u64 & ~hangUpWatch);
                continue;
            }
            const int fd = events[i].data.fd;
            if (fd == wakeFd) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &value, sizeof value);
                if (m_ioStopping) {
                    stopping = true;
                    break;
                }
            } else if (fd == changesFd) {
                alignas(inotify_event) char changes[4096];
                while (::read(changesFd, changes, sizeof changes) > 0) { }
                if (socketFileIsOurs())
                    watchFolders();
                else
                    nextSocketCheck = Clock::now() + socketSettle;
            } else if (fd == listenFd) {
                if (accepting)
                    acceptAll();
            } else if (pending.contains(fd)) {
                readFrom(fd);
            }
        }

        if (stopping)
            break;
        const auto later = Clock::now();
        if (later >= nextSocketCheck)
            checkSocket();
        if (later >= resumeAccepting) {
            resumeAccepting = Clock::time_point::max();
            setListening(true);
        }
        std::vector<int> expired;
        for (const auto& [fd, connection] : pending) {
            if (connection.deadline <= later)
                expired.push_back(fd);
        }
        // No line in time (a read timed out, or the whole request took too
        // long): whatever came is handed on, else the connection is closed.
        for (int fd : expired)
            handOn(fd, true, false);
    }
    for (const auto& [open, connection] : pending)
        m_unfinished -= connection.request.size();
    pending.clear();
    closeQuietly(changesFd);
}

} // namespace halvex
