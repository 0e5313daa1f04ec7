#include "HalvexCore/Agents/AgentHubSeams.h"

#include "HalvexCore/Agents/AgentSocketServer.h"
#include "HalvexCore/Foundation/FileIO.h"

#include <QThread>
#include <QThreadPool>

#include <nlohmann/json.hpp>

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
                handler(std::move(request), [reply, weakWriter](std::string_view bytes) {
                    if (const auto current = weakWriter.lock())
                        current->write(reply, std::string(bytes));
                    else
                        reply(bytes);
                });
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

// The sample sessions: a finished Codex session, a Claude Code session at
// work and one asking to run a command, in the order they last heard of.
class SampleRequestSource final : public AgentRequestSource {
public:
    bool start(Handler) override { return true; }

    std::vector<std::string> samples() const override
    {
        const auto request = [](const char* agent, nlohmann::json payload) {
            return nlohmann::json{
                { "agent", agent }, { "payload", std::move(payload) }, { "terminal", "" }, { "termProgram", "" }
            }.dump();
        };
        const auto event = [](const char* name, const char* session, const char* cwd) {
            return nlohmann::json{ { "hook_event_name", name }, { "session_id", session }, { "cwd", cwd } };
        };
        const auto tool
            = [&](const char* name, const char* session, const char* cwd, const char* tool, nlohmann::json input) {
                  nlohmann::json payload = event(name, session, cwd);
                  payload["tool_name"] = tool;
                  payload["tool_input"] = std::move(input);
                  return payload;
              };
        const char* engine = "/home/you/projects/engine";
        const char* parser = "/home/you/projects/parser";
        const char* site = "/home/you/projects/website";
        nlohmann::json fix = event("UserPromptSubmit", "sample-done", engine);
        fix["prompt"] = "Fix the failing build";
        nlohmann::json fixed = event("Stop", "sample-done", engine);
        fixed["last_assistant_message"]
            = "The build passes again: the import now names the engine crate, and the two tests that used the old "
              "name were updated.";
        nlohmann::json test = event("UserPromptSubmit", "sample-working", parser);
        test["prompt"] = "Add a test for the date parser and make it pass";
        nlohmann::json publish = event("UserPromptSubmit", "sample-asking", site);
        publish["prompt"] = "Build the site and check the links";
        return {
            request("codex", fix),
            request("codex",
                tool("PostToolUse", "sample-done", engine, "apply_patch",
                    { { "input",
                        "*** Begin Patch\n@@\n-use crate::old;\n+use crate::engine;\n+use "
                        "crate::engine::Run;\n*** End Patch\n" } })),
            request("codex", fixed),
            request("claude", test),
            request("claude",
                tool("PreToolUse", "sample-working", parser, "TodoWrite",
                    { { "todos",
                        { { { "content", "Read the parser" }, { "status", "completed" } },
                            { { "content", "Write the test" }, { "status", "in_progress" } },
                            { { "content", "Run the tests" }, { "status", "pending" } } } } })),
            request("claude",
                tool("PostToolUse", "sample-working", parser, "Edit",
                    { { "file_path", "/home/you/projects/parser/tests/date_test.cpp" }, { "old_string", "" },
                        { "new_string", "TEST(Date, Today)\n{\n    EXPECT_TRUE(parse(\"today\"));\n}\n" } })),
            request(
                "claude", tool("PreToolUse", "sample-working", parser, "Bash", { { "command", "npm test -- date" } })),
            request("claude", publish),
            request(
                "claude", tool("PermissionRequest", "sample-asking", site, "Bash", { { "command", "npm run build" } })),
        };
    }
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

class NoDesktop final : public AgentDesktop {
public:
    void copyText(const QString&) override { }
    bool raiseTerminal(const QString&) override { return false; }
    QStringList defaultTerminals() override { return {}; }
};

} // namespace

std::unique_ptr<AgentRequestSource> AgentRequestSource::socket(std::filesystem::path path)
{
    return std::make_unique<SocketRequestSource>(std::move(path));
}

std::unique_ptr<AgentRequestSource> AgentRequestSource::samplesOnly()
{
    return std::make_unique<SampleRequestSource>();
}

AgentBackground& AgentBackground::standard()
{
    static PoolBackground background;
    return background;
}

std::unique_ptr<AgentDesktop> AgentDesktop::none()
{
    return std::make_unique<NoDesktop>();
}

} // namespace halvex
