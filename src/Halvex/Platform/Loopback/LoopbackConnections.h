#pragma once

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Mcp/LocalHTTP.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <sys/epoll.h>
#include <vector>

class QSocketNotifier;

namespace halvex {

class LoopbackReplySender;

// The connections a LoopbackListener accepted, served in the main thread: one
// HTTP request is read from each and one reply sent, after which the
// connection ends. The owner sees only whole requests and gives back replies.
//
// Each connection lives at most `lifetime` from its start, whatever it is
// doing; only a request that arrived whole before its end, while the main
// thread could not read it, is still answered. At most `maxConnections` are open at once: a new one makes room by
// closing the one that has waited longest for its request's header block (then,
// when every open one has its header block, the one waiting longest for its
// body), so idle connections cannot crowd out clients that send their request.
// A connection whose request is complete is never closed to make room; when
// all of them are, the new one is closed at once. A request that can never be
// one is answered 400.
//
// Connections are plain non-blocking sockets in one epoll set, which a single
// socket notifier of the main thread's event loop watches: serving one costs
// a few system calls and no objects of its own. Under load (other connections
// wait for the main thread, or the sender is busy) sending the reply and
// closing the socket, most of a request's cost, happen on the reply sender's
// thread (LoopbackReplySender), which gives back to this set the replies a
// peer does not take at once.
class LoopbackConnections {
public:
    struct Limits {
        std::int64_t maxBodyBytes;
        std::chrono::milliseconds lifetime;
        int maxConnections;
    };

    // Tells one connection from a later one at the same place.
    using Id = std::uint64_t;
    // Answers a whole request: its reply, or none once keep() has taken the
    // connection to be answered later.
    using Handler = std::function<std::optional<std::string>(Id connection, const HTTPRequest& request)>;

    LoopbackConnections(Limits limits, const Clock& clock, Scheduler& scheduler, Handler handler);
    // Closes every connection, replies on the way included.
    ~LoopbackConnections();
    LoopbackConnections(const LoopbackConnections&) = delete;
    LoopbackConnections& operator=(const LoopbackConnections&) = delete;

    // Takes over an accepted socket, which it closes in the end. `more`: other
    // connections came with this one and are served right after it.
    void serve(int fd, bool more);
    // From the handler only: the request being handled is answered later,
    // through answer(). Meanwhile only the peer leaving is watched for (a
    // reset, which closes the connection; a peer that only stopped sending
    // still gets its answer). False when the connection had to be closed.
    bool keep();
    // Answers a connection that was kept with the reply `makeReply` gives;
    // nothing (not even the call) when the connection has ended meanwhile.
    void answer(Id connection, const std::function<std::string()>& makeReply);

    // Whether the connection is still there to be answered.
    bool isOpen(Id connection) { return find(connection) != nullptr; }
    // Connections being served now, their replies on the way included.
    int count() const;

private:
    struct Connection;

    // Closes connections still waiting for their request until there is room
    // for one more; false when every open connection has its whole request.
    bool makeRoom();
    void ready();
    void receive(Connection& connection);
    // What the epoll set reported of a connection whose request is kept.
    void peerChanged(Connection& connection, std::uint32_t events);
    // Has the epoll set wait for `events` on the connection; false when it cannot.
    bool watch(Connection& connection, std::uint32_t events);
    Connection* find(Id id);
    void reply(Connection& connection, std::string response);
    void sendPending(Connection& connection);
    void adoptReturned();
    void close(Connection& connection);
    // Drops the connection, whose socket is closed or handed on.
    void forget(Connection& connection);
    void sweep();
    void scheduleSweep();

    Limits m_limits;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    Handler m_handler;
    // Oldest first: with one lifetime for all, also the order of their deadlines.
    std::list<Connection> m_connections;
    Id m_nextSerial = 0;
    int m_epoll = -1;
    QSocketNotifier* m_events = nullptr;
    std::vector<epoll_event> m_ready;
    // Sends the replies and closes the connections, off the main thread; none when it could not start.
    std::unique_ptr<LoopbackReplySender> m_sender;
    bool m_moreReady = false; // other connections are ready in the batch being served
    Connection* m_handling = nullptr; // the connection whose request the handler has
    WorkItemPtr m_sweep;
};

} // namespace halvex
