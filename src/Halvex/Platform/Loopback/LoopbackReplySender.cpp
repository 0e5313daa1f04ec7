/*
 * Sends finished replies on a worker thread, so that the thread calling finish() does not spend
 * its own time on it. A reply goes from finish() through m_queue to run(), which either sends it
 * out and closes its socket or puts it in m_back and signals the eventfd; takeReturned() then
 * hands it back. m_mutex guards both containers and the stop flag, while m_holding is atomic
 * because both threads change it.
 */
#include "Halvex/Platform/Loopback/LoopbackReplySender.h"

#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvex {

LoopbackReplySender::LoopbackReplySender() : m_returned(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // Without the eventfd no thread starts, which is why the destructor tests joinable().
    if (m_returned >= 0)
        m_thread = std::thread([this] { run(); });
}

LoopbackReplySender::~LoopbackReplySender()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    for (const Reply& reply : m_back)
        ::close(reply.fd);
    if (m_returned >= 0)
        ::close(m_returned);
}

void LoopbackReplySender::finish(Reply reply)
{
    // Counted before it is queued: the worker may send the reply and count it out at once, and the
    // count would then fall too low.
    ++m_holding;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(reply));
    }
    m_ready.notify_one();
}

std::vector<LoopbackReplySender::Reply> LoopbackReplySender::takeReturned()
{
    // The eventfd is drained before m_back is swapped. A reply returned in between is taken now
    // and costs at most one empty wake; the other order could clear the signal of a reply that
    // still waits.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_returned, &count, sizeof count);
    std::vector<Reply> back;
    {
        std::lock_guard lock(m_mutex);
        back.swap(m_back);
    }
    m_holding -= static_cast<int>(back.size());
    return back;
}

void LoopbackReplySender::run()
{
    pthread_setname_np(pthread_self(), "orvane.mcp-send");
    std::deque<Reply> batch;
    std::vector<Reply> unfinished;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and everything handed over is done
        // Taking the whole queue lets the sending run unlocked, so finish() is not held up by it.
        batch.swap(m_queue);
        lock.unlock();
        for (Reply& reply : batch) {
            if (!send(reply))
                unfinished.push_back(std::move(reply));
        }
        batch.clear();
        lock.lock();
        if (!unfinished.empty()) {
            for (Reply& reply : unfinished)
                m_back.push_back(std::move(reply));
            unfinished.clear();
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_returned, &one, sizeof one);
        }
    }
}

bool LoopbackReplySender::sendRest(int fd, const std::string& bytes, std::size_t& sent)
{
    while (sent < bytes.size()) {
        const ssize_t now
            = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
        if (now < 0 && errno == EINTR)
            continue;
        if (now < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (now <= 0)
            break; // the peer is gone: nothing more to send
        sent += static_cast<std::size_t>(now);
    }
    return true;
}

void LoopbackReplySender::end(int fd)
{
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

bool LoopbackReplySender::send(Reply& reply)
{
    if (!sendRest(reply.fd, reply.bytes, reply.sent))
        return false;
    // Counted out before the end, so that a peer that sees the end never
    // finds the socket still counted.
    --m_holding;
    end(reply.fd);
    return true;
}

} // namespace halvex
