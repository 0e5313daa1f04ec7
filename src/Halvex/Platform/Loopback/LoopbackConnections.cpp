#include "Halvex/Platform/Loopback/LoopbackConnections.h"

#include "Halvex/Platform/Loopback/LoopbackReplySender.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvex {

namespace {

// Bytes read from a socket at a time.
constexpr std::size_t readSize = 65'536;

} // namespace

struct LoopbackConnections::Connection {
    int fd;
    HTTPRequestReader reader;
    Date deadline;
    bool answered = false; // from then on only `pending` is sent, nothing read
    std::string pending;
    std::size_t sent = 0;
    std::list<Connection>::iterator self;
    std::uint32_t watched = 0; // the events the epoll set last waited for
    bool registered = false; // in the epoll set
    bool armed = false; // waited for: each wait ends with the event it reports
    Id serial = 0;
    bool preparing = false; // the request is read and kept to be answered later
    bool interimAllowed = false; // the client speaks HTTP/1.1 or later, so it reads past a 1xx reply
    bool lastLook = false; // its lifetime is over; what it sent meanwhile has been read
};

LoopbackConnections::LoopbackConnections(Limits limits, const Clock& clock, Scheduler& scheduler, Handler handler)
    : m_limits(limits),
      m_clock(clock),
      m_scheduler(scheduler),
      m_handler(std::move(handler)),
      m_ready(static_cast<std::size_t>(limits.maxConnections))
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_sender = std::make_unique<LoopbackReplySender>();
    if (m_sender->returned() >= 0) {
        // Replies that a peer did not take at once come back through the same set.
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = nullptr;
        if (m_epoll < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_sender->returned(), &event) != 0)
            m_sender.reset();
    } else {
        m_sender.reset();
    }
    if (m_epoll >= 0) {
        m_events = new QSocketNotifier(m_epoll, QSocketNotifier::Read);
        QObject::connect(m_events, &QSocketNotifier::activated, m_events, [this] { ready(); });
    }
}

LoopbackConnections::~LoopbackConnections()
{
    if (m_sweep)
        m_sweep->cancel();
    while (!m_connections.empty())
        close(m_connections.front());
    m_sender.reset();
    delete m_events;
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void LoopbackConnections::serve(int fd, bool more)
{
    // Every read and write on the socket asks not to wait (MSG_DONTWAIT), so
    // the descriptor's own mode does not matter.
    if (m_epoll < 0 || !makeRoom()) {
        ::close(fd);
        return;
    }
    m_connections.push_back(Connection{
        fd, HTTPRequestReader(m_limits.maxBodyBytes), m_clock.now() + m_limits.lifetime, false, {}, 0, {} });
    Connection& connection = m_connections.back();
    connection.self = std::prev(m_connections.end());
    connection.serial = ++m_nextSerial;
    scheduleSweep();
    // The request has mostly arrived with the connection and is answered at
    // once; only a connection that has to wait joins the epoll set.
    m_moreReady = more;
    receive(connection);
    m_moreReady = false;
}

namespace {

// How readily a connection is closed to make room: the lower, the sooner;
// none for one whose request is complete (answered, or waiting for its tool).
std::optional<int> evictionRank(bool complete, const HTTPRequestReader& reader)
{
    if (complete)
        return std::nullopt;
    return reader.hasHead() ? 1 : 0;
}

} // namespace

int LoopbackConnections::count() const
{
    return static_cast<int>(m_connections.size()) + (m_sender ? m_sender->holding() : 0);
}

bool LoopbackConnections::makeRoom()
{
    while (count() >= m_limits.maxConnections) {
        // The oldest connection of the lowest rank.
        Connection* victim = nullptr;
        std::optional<int> victimRank;
        for (Connection& connection : m_connections) {
            const std::optional<int> rank
                = evictionRank(connection.answered || connection.preparing, connection.reader);
            if (rank && (!victimRank || *rank < *victimRank)) {
                victim = &connection;
                victimRank = rank;
                if (*rank == 0)
                    break;
            }
        }
        if (!victim)
            return false;
        // What it sent since the last look may complete its request (or its
        // header block) and spare it.
        const std::size_t open = m_connections.size();
        receive(*victim);
        // Answered now, it is as good as closed: its reply goes out without waiting for anyone.
        if (m_connections.size() < open)
            return true;
        if (evictionRank(victim->answered || victim->preparing, victim->reader) == victimRank)
            close(*victim);
    }
    return true;
}

bool LoopbackConnections::watch(Connection& connection, std::uint32_t events)
{
    if (connection.armed && connection.watched == events)
        return true;
    // One event per wait: a connection handed to the sender, or closed, can
    // then never be reported to this set again.
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = &connection;
    if (::epoll_ctl(m_epoll, connection.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd, &event) != 0)
        return false;
    connection.registered = true;
    connection.armed = true;
    connection.watched = events;
    return true;
}

void LoopbackConnections::ready()
{
    epoll_event* const events = m_ready.data();
    const int count = ::epoll_wait(m_epoll, events, static_cast<int>(m_ready.size()), 0);
    for (int i = 0; i < count; ++i) {
        m_moreReady = i + 1 < count;
        if (!events[i].data.ptr) {
            adoptReturned();
            continue;
        }
        auto& connection = *static_cast<Connection*>(events[i].data.ptr);
        connection.armed = false;
        if (connection.preparing)
            peerChanged(connection, events[i].events);
        else if (connection.answered)
            sendPending(connection);
        else
            receive(connection);
    }
    m_moreReady = false;
}

void LoopbackConnections::receive(Connection& connection)
{
    char buffer[readSize];
    for (;;) {
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // More later.
            if (!watch(connection, EPOLLIN | EPOLLRDHUP))
                close(connection);
            return;
        }
        if (got <= 0) {
            // The peer stopped sending, or the read failed, before a whole request came.
            close(connection);
            return;
        }
        const HTTPParseResult& result
            = connection.reader.append(std::string_view(buffer, static_cast<std::size_t>(got)));
        if (result.kind() == HTTPParseResult::Kind::invalid) {
            reply(connection, HTTPParser::response(400, "Bad Request", {}, "application/json"));
            return;
        }
        if (result.kind() == HTTPParseResult::Kind::unsupported) {
            reply(connection, HTTPParser::response(501, "Not Implemented", {}, "application/json"));
            return;
        }
        if (result.isComplete()) {
            connection.interimAllowed = result.request().version() != "HTTP/1.0";
            // The handler may keep the connection, answer it at once through
            // answer(), or have it closed, all before it returns.
            m_handling = &connection;
            std::optional<std::string> response = m_handler(connection.serial, result.request());
            if (Connection* handled = std::exchange(m_handling, nullptr); handled && response)
                reply(*handled, std::move(*response));
            return;
        }
    }
}

bool LoopbackConnections::keep()
{
    Connection& connection = *m_handling;
    connection.preparing = true;
    // Only to notice the peer leaving meanwhile.
    if (!watch(connection, EPOLLRDHUP)) {
        close(connection);
        return false;
    }
    return true;
}

// A kept request's client has gone only when its connection is reset or shut
// both ways. One that stopped sending (a half close) still waits for its
// answer, and looks just like one that closed its socket altogether, until
// something is written to it: a closed socket's system answers with a reset.
// So such a client is sent an interim "100 Continue", which an HTTP/1.1 client
// reads past, and from then on only the reset is watched for.
void LoopbackConnections::peerChanged(Connection& connection, std::uint32_t events)
{
    if (events & (EPOLLERR | EPOLLHUP)) {
        close(connection);
        return;
    }
    static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (connection.interimAllowed) {
        const ssize_t sent = ::send(connection.fd, interim.data(), interim.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(interim.size())) {
            close(connection);
            return;
        }
    }
    if (!watch(connection, 0))
        close(connection);
}

void LoopbackConnections::answer(Id id, const std::function<std::string()>& makeReply)
{
    Connection* connection = find(id);
    if (!connection)
        return;
    connection->preparing = false;
    reply(*connection, makeReply());
}

LoopbackConnections::Connection* LoopbackConnections::find(Id serial)
{
    if (m_handling && m_handling->serial == serial)
        return m_handling;
    const auto found = std::find_if(
        m_connections.begin(), m_connections.end(), [&](const Connection& c) { return c.serial == serial; });
    return found == m_connections.end() ? nullptr : &*found;
}

void LoopbackConnections::reply(Connection& connection, std::string response)
{
    connection.answered = true;
    connection.pending = std::move(response);
    // Handing over costs the peer the sender's wake-up. It pays under load:
    // when other connections wait for this thread (open, or ready with this
    // one), or the sender is still busy with earlier replies. A lone client is
    // answered at once. So is every client while the sender has fallen behind
    // (its thread starved on a busy machine): replies it holds count as open
    // connections, and finished ones must never crowd new clients out.
    if (!m_sender || (m_connections.size() == 1 && !m_moreReady && m_sender->holding() == 0)
        || m_sender->holding() >= m_limits.maxConnections / 2) {
        sendPending(connection);
        return;
    }
    // The connection is no longer watched (each wait reports one event), so
    // the sender alone has its socket from now on.
    m_sender->finish(LoopbackReplySender::Reply{ connection.fd, std::move(connection.pending), 0, connection.serial,
        connection.deadline, connection.registered });
    forget(connection);
}

// A reply the peer did not take at once is finished here, within the connection's lifetime.
void LoopbackConnections::adoptReturned()
{
    for (LoopbackReplySender::Reply& back : m_sender->takeReturned()) {
        // In the order of acceptance, which is the order of the deadlines.
        const auto later = std::find_if(m_connections.begin(), m_connections.end(),
            [&](const Connection& connection) { return connection.serial > back.serial; });
        const auto placed = m_connections.insert(later,
            Connection{ back.fd, HTTPRequestReader(0), back.deadline, true, std::move(back.bytes), back.sent, {} });
        Connection& connection = *placed;
        connection.self = placed;
        connection.serial = back.serial;
        connection.registered = back.registered;
        if (placed == m_connections.begin() && m_sweep) {
            m_sweep->cancel();
            m_sweep.reset();
        }
        scheduleSweep();
        if (!watch(connection, EPOLLOUT))
            close(connection);
    }
}

// Sends what is left of the response; the connection ends once all of it is
// out (or sending fails). A peer that reads slowly is waited for, within the lifetime.
void LoopbackConnections::sendPending(Connection& connection)
{
    if (!LoopbackReplySender::sendRest(connection.fd, connection.pending, connection.sent)
        && watch(connection, EPOLLOUT))
        return;
    LoopbackReplySender::end(connection.fd);
    forget(connection);
}

void LoopbackConnections::close(Connection& connection)
{
    ::close(connection.fd); // also leaves the epoll set
    forget(connection);
}

void LoopbackConnections::forget(Connection& connection)
{
    if (m_handling == &connection)
        m_handling = nullptr;
    m_connections.erase(connection.self);
}

void LoopbackConnections::scheduleSweep()
{
    if ((m_sweep && m_sweep->isPending()) || m_connections.empty())
        return;
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(m_connections.front().deadline - m_clock.now());
    m_sweep
        = m_scheduler.schedule(std::clamp(left, std::chrono::milliseconds(0), m_limits.lifetime), [this] { sweep(); });
}

void LoopbackConnections::sweep()
{
    m_sweep.reset();
    const Date now = m_clock.now();
    // A deadline further away than a whole lifetime means the clock was set
    // back: that connection has had its time too.
    while (!m_connections.empty()
        && (m_connections.front().deadline <= now || m_connections.front().deadline - now > m_limits.lifetime)) {
        Connection& connection = m_connections.front();
        // A request that came whole while this thread could not look (the
        // process was stopped, or busy) is answered all the same: only a
        // client that did not send its request in time is cut off.
        if (!connection.answered && !connection.preparing && !connection.lastLook) {
            connection.lastLook = true;
            receive(connection);
            continue;
        }
        close(connection);
    }
    scheduleSweep();
}

} // namespace halvex
