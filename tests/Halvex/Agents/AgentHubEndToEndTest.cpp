// A permission question from the real hook client, `orvane --agent-hook claude`,
// answered in a running hub over the real agent socket.
#include "HalvexCore/Agents/AgentHub.h"
#include "HalvexCore/Agents/AgentHubFakes.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

using namespace halvex;

namespace {

// The executable beside the tests in the build tree: build/src/Halvex/orvane.
QString orvaneBinary()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::filesystem::path self(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
    return QString::fromStdString((self.parent_path() / ".." / "src" / "Halvex" / "orvane").lexically_normal());
}

} // namespace

TEST(AgentHubEndToEnd, HookClientPrintsTheAllowTheUserGave)
{
    if (!QFile::exists(orvaneBinary()))
        GTEST_SKIP() << "build the orvane target first";
    test::HubHarness harness;
    AgentHub hub({ *harness.preferences, Clock::system(), Scheduler::main(), AgentBackground::standard(),
                     harness.desktop, "/usr/bin/orvane" },
        AgentRequestSource::socket(Paths::dataFolder() / "agents.sock"));
    ASSERT_EQ(hub.lastError(), std::nullopt);
    hub.setAskInNotch(true);

    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("xterm"));
    client.setProcessEnvironment(environment);
    client.start(orvaneBinary(), { QStringLiteral("--agent-hook"), QStringLiteral("claude") });
    ASSERT_TRUE(client.waitForStarted(10000));
    client.write(R"({"hook_event_name":"PermissionRequest","session_id":"e2e","cwd":"/work/app",)"
                 R"("tool_name":"Bash","tool_input":{"command":"npm test"}})");
    client.closeWriteChannel();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !hub.questions().empty(); }, 20000));
    const AgentHub::Question question = hub.questions().front();
    EXPECT_EQ(question.summary, QStringLiteral("Running npm test"));
    EXPECT_EQ(client.state(), QProcess::Running); // it waits for the answer
    hub.answer(question.id, AgentHub::Answer::allow);

    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(client.readAllStandardOutput().toStdString(),
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
    EXPECT_EQ(client.readAllStandardError().toStdString(), "");
    EXPECT_EQ(hub.sessions().front().status, AgentSession::Status::working);

    // The hook told the hub its terminal.
    harness.desktop.running = { QStringLiteral("xterm") };
    hub.open(QStringLiteral("e2e"));
    EXPECT_EQ(harness.desktop.raised, QStringList{ QStringLiteral("xterm") });
}
