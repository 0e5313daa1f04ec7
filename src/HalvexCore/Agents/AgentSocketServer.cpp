#include "HalvexCore/Agents/AgentSocketServer.h"

#include "HalvexCore/Agents/AgentSocketLine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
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

struct AgentSocketServer::Reply::Connection {
    explicit Connection(int socket) : fd(socket) { }
    ~Connection()
    {
        if (!replied.load())
            closeQuietly(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Takes the descriptor away from this connection, which then never closes it.
    int release()
    {
        replied = true;
        return fd;
    }

    const int fd;
    std::atomic<bool> replied{ false };
};

void AgentSocketServer::Reply::operator()(std::string_view bytes) const
{
    if (!m_connection || m_connection->replied.exchange(true))
        return;
    std::string line;
    line.reserve(bytes.size() + 1);
    line.append(bytes);
    line.push_back('\n');
    writeReply(m_connection->fd, line);
    ::close(m_connection->fd);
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
    : m_path(std::move(path)), m_handler(std::move(handler)), m_options(options)
{
    if (m_options.allowedUser == static_cast<uid_t>(-1))
        m_options.allowedUser = ::geteuid();
    if (m_options.workers < 1)
        m_options.workers = 1;
}

AgentSocketServer::~AgentSocketServer()
{
    shutdownThreads();
}

void AgentSocketServer::start()
{
    if (m_fd >= 0)
        return;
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
    ::unlink(m_path.c_str());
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
    for (const Watch& left : m_toWatch) {
        m_unfinished -= left.request.size();
        ::close(left.fd);
    }
    m_toWatch.clear();
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    closeQuietly(m_epollFd);
    closeQuietly(m_wakeFd);
    m_fd = m_epollFd = m_wakeFd = -1;
}

void AgentSocketServer::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobsReady.notify_one();
}

void AgentSocketServer::watch(int fd, std::string request, Clock::time_point accepted)
{
    {
        std::lock_guard lock(m_watchMutex);
        m_toWatch.push_back(Watch{ fd, std::move(request), accepted });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(m_wakeFd, &one, sizeof one);
}

void AgentSocketServer::serve(Job job)
{
    if (job.fresh) {
        const int fd = job.connection->fd;
        if (!isPeer(fd, m_options.allowedUser))
            return; // another user: closed unanswered
        thread_local std::vector<char> buffer(AgentSocket::readChunkBytes);
        bool progressed = false;
        switch (readAvailable(fd, job.request, buffer, progressed)) {
        case ReadState::waiting:
            watch(job.connection->release(), std::move(job.request), job.accepted);
            return;
        case ReadState::refused:
            return; // closed unanswered
        case ReadState::ended:
            if (job.request.empty())
                return; // closed without a request
            break;
        case ReadState::line:
            break;
        }
    }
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

void AgentSocketServer::runIO(int listenFd, int epollFd, int wakeFd)
{
    struct Pending {
        std::string request;
        Clock::time_point deadline; // of the next read, never past `limit`
        Clock::time_point limit; // of the whole request
    };
    std::unordered_map<int, Pending> pending;
    std::vector<char> buffer(AgentSocket::readChunkBytes);
    auto resumeAccepting = Clock::time_point::max(); // max: accepting
    bool accepting = true;

    // The connection leaves the watch: its request goes to a worker, or, when
    // nothing came, it is closed.
    // Its bytes leave the budget unless reading already took them out (`counted` false).
    const auto handOn = [&](int fd, bool counted = true) {
        std::string request = std::move(pending[fd].request);
        if (counted)
            m_unfinished -= request.size();
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        pending.erase(fd);
        return request;
    };
    const auto setListening = [&](bool on) {
        epoll_event event{};
        event.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        event.data.fd = listenFd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &event);
    };

    const auto acceptAll = [&] {
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                submit(Job{ std::make_shared<Reply::Connection>(fd), {}, true, Clock::now() });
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

    // Connections that a worker found without their whole line.
    const auto takeWatches = [&] {
        std::vector<Watch> watches;
        {
            std::lock_guard lock(m_watchMutex);
            watches.swap(m_toWatch);
        }
        for (Watch& w : watches) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = w.fd;
            if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, w.fd, &event) != 0) {
                m_unfinished -= w.request.size();
                ::close(w.fd);
                continue;
            }
            const auto limit = w.accepted + m_options.requestTimeout;
            pending[w.fd]
                = Pending{ std::move(w.request), std::min(Clock::now() + m_options.readTimeout, limit), limit };
        }
    };

    const auto readFrom = [&](int fd) {
        bool progressed = false;
        switch (readAvailable(fd, pending[fd].request, buffer, progressed)) {
        case ReadState::waiting:
            if (progressed)
                pending[fd].deadline = std::min(Clock::now() + m_options.readTimeout, pending[fd].limit);
            return;
        case ReadState::line:
            submit(Job{ std::make_shared<Reply::Connection>(fd), handOn(fd, false), false });
            return;
        case ReadState::refused:
            handOn(fd, false);
            ::close(fd);
            return;
        case ReadState::ended:
            if (std::string request = handOn(fd, false); !request.empty())
                submit(Job{ std::make_shared<Reply::Connection>(fd), std::move(request), false });
            else
                ::close(fd);
            return;
        }
    };

    epoll_event events[64];
    bool stopping = false;
    while (!stopping) {
        int timeout = -1;
        const auto now = Clock::now();
        auto next = resumeAccepting;
        for (const auto& [fd, connection] : pending)
            next = std::min(next, connection.deadline);
        if (next != Clock::time_point::max())
            timeout = static_cast<int>(
                std::max<std::int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));

        const int count = ::epoll_wait(epollFd, events, 64, timeout);
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeFd) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &value, sizeof value);
                if (m_ioStopping) {
                    stopping = true;
                    break;
                }
                takeWatches();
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
        for (int fd : expired) {
            if (std::string request = handOn(fd); !request.empty())
                submit(Job{ std::make_shared<Reply::Connection>(fd), std::move(request), false });
            else
                ::close(fd);
        }
    }
    for (const auto& [open, connection] : pending) {
        m_unfinished -= connection.request.size();
        ::close(open);
    }
}

} // namespace halvex
