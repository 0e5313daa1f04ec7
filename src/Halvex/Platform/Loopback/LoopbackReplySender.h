#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvex {

// Finishes answered connections of a loopback endpoint (LoopbackConnections) on a thread of its own:
// sends each reply and closes its socket. Sending and closing a loopback
// socket is most of what a request costs (the kernel delivers the bytes and
// the close to the peer in the sender's time), so the main thread hands a
// reply over and goes on with the next request.
//
// The thread never waits for a peer: a reply the peer does not take at once
// comes back, with what is left of it, to be finished where the connection's
// lifetime is kept; `returned` (an eventfd) then becomes readable.
class LoopbackReplySender {
public:
    struct Reply {
        int fd = -1;
        std::string bytes;
        std::size_t sent = 0; // bytes already sent
        // Carried for the owner, untouched here.
        std::uint64_t serial = 0;
        Date deadline;
        bool registered = false;
    };

    LoopbackReplySender();
    // Finishes what it was handed without waiting for any peer, and closes
    // whatever is left, returned or not.
    ~LoopbackReplySender();
    LoopbackReplySender(const LoopbackReplySender&) = delete;
    LoopbackReplySender& operator=(const LoopbackReplySender&) = delete;

    // Takes over the socket and its reply.
    void finish(Reply reply);
    // The replies that came back unfinished, oldest first; they are no longer held.
    std::vector<Reply> takeReturned();

    // Readable while replies wait in takeReturned(); -1 when it could not be
    // made, and then the sender must not be used.
    int returned() const { return m_returned; }
    // Sockets handed over and not yet closed or taken back.
    int holding() const { return m_holding.load(); }

    // Sends what is left of a reply (from `sent` on) without waiting; false
    // when the peer has to be waited for, true when all of it went out or the
    // peer is gone. The bytes are sent as more to come, so on TCP the last
    // segment waits for end() and carries the connection's end with it: the
    // peer is woken once, by a segment that holds the rest of the reply and
    // the end, instead of once for each.
    static bool sendRest(int fd, const std::string& bytes, std::size_t& sent);
    // Ends a connection whose reply is out: the end goes out with the held
    // last segment before the socket is closed. Bytes the peer sent after its
    // request still make the close reset the connection, which drops what of
    // the reply the peer has not taken yet; a peer that reads its reply as it
    // comes loses nothing.
    static void end(int fd);

private:
    void run();
    // True when the reply is out and its socket closed; false when the peer must be waited for.
    bool send(Reply& reply);

    int m_returned = -1;
    std::atomic<int> m_holding{ 0 };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Reply> m_queue;
    std::vector<Reply> m_back;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace halvex
