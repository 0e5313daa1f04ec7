#include "Halvex/Platform/Agents/AgentHubRuntime.h"

// The agent hub's seams as the program runs them: the agent socket and the
// low-priority pool for transcript reads. The seams themselves are core
// (HalvexCore/Agents/AgentHubSeams.h); their threads and socket I/O are here.
#include "HalvexCore/Agents/AgentHubSeams.h"

#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "HalvexCore/Foundation/FileIO.h"

#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace halvex {

namespace {

// Writes replies on a thread of its own, so that the thread that answers
// (the main thread) never waits in the socket calls that wake the agent.
class ReplyWriter {
public:
    ReplyWriter() : m_thread([this] { run(); }) { }
    ~ReplyWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }
    ReplyWriter(const ReplyWriter&) = delete;
    ReplyWriter& operator=(const ReplyWriter&) = delete;

    void write(AgentSocketServer::Reply reply, std::string bytes)
    {
        bool queued = false;
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                wake = m_replies.empty();
                m_replies.push_back({ std::move(reply), std::move(bytes) });
                queued = true;
            }
        }
        if (!queued)
            reply(bytes); // the writer has stopped: the caller writes
        else if (wake)
            m_ready.notify_one();
    }

private:
    struct Pending {
        AgentSocketServer::Reply reply;
        std::string bytes;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return m_stopping || !m_replies.empty(); });
            std::deque<Pending> replies;
            replies.swap(m_replies);
            lock.unlock();
            for (const Pending& pending : replies)
                pending.reply(pending.bytes);
            lock.lock();
            if (m_stopping && m_replies.empty())
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Pending> m_replies;
    bool m_stopping = false;
    std::thread m_thread;
};

class SocketRequestSource final : public AgentRequestSource {
public:
    explicit SocketRequestSource(std::filesystem::path path) : m_path(std::move(path)) { }
    ~SocketRequestSource() override
    {
        // Stop taking requests first; replies still held elsewhere are then written by their caller.
        m_server.reset();
    }

    bool start(Handler handler) override
    {
        // A folder that cannot be made shows up as the server's own failure.
        FileIO::createFolders(m_path.parent_path());
        const std::weak_ptr<ReplyWriter> weakWriter = m_writer;
        m_server = std::make_unique<AgentSocketServer>(
            m_path, [handler = std::move(handler), weakWriter](std::string request, AgentSocketServer::Reply reply) {
                handler(
                    std::move(request),
                    [reply, weakWriter](std::string_view bytes) {
                        if (const auto current = weakWriter.lock())
                            current->write(reply, std::string(bytes));
                        else
                            reply(bytes);
                    },
                    [reply](std::function<void()> gone) { reply.whenGone(std::move(gone)); });
            });
        try {
            m_server->start();
            return true;
        } catch (const std::exception&) {
            m_server.reset();
            return false;
        }
    }

private:
    std::filesystem::path m_path;
    std::shared_ptr<ReplyWriter> m_writer = std::make_shared<ReplyWriter>();
    std::unique_ptr<AgentSocketServer> m_server;
};

class PoolBackground final : public AgentBackground {
public:
    PoolBackground()
    {
        m_pool.setMaxThreadCount(2);
        m_pool.setThreadPriority(QThread::LowPriority);
    }

    void run(std::function<void()> work) override { m_pool.start(std::move(work)); }

private:
    QThreadPool m_pool;
};

// The one pool, shared by every holder.
class SharedBackground final : public AgentBackground {
public:
    void run(std::function<void()> work) override { AgentHubRuntime::background().run(std::move(work)); }
};

} // namespace

std::unique_ptr<AgentRequestSource> AgentHubRuntime::socketRequests(std::filesystem::path path)
{
    return std::make_unique<SocketRequestSource>(std::move(path));
}

AgentBackground& AgentHubRuntime::background()
{
    static PoolBackground background;
    return background;
}

std::unique_ptr<AgentBackground> AgentHubRuntime::sharedBackground()
{
    return std::make_unique<SharedBackground>();
}

} // namespace halvex
