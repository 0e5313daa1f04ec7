// A permission question from the real hook client, `orvane --agent-hook claude`,
// answered in a running hub over the real agent socket.
#include "Halvex/Agents/AgentHubFakes.h"
#include "Halvex/Platform/Agents/AgentHubRuntime.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/Agents/QuestionCard.h"
#include "Halvex/Views/Agents/SessionDetail.h"
#include "Halvex/Views/ControlStyles.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Agents/AgentHookOutput.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QApplication>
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

// A hook client asking to run `command`, waiting for its answer.
std::unique_ptr<QProcess> askToRun(const char* command)
{
    auto client = std::make_unique<QProcess>();
    client->start(orvaneBinary(), { QStringLiteral("--agent-hook"), QStringLiteral("claude") });
    if (!client->waitForStarted(10000))
        return nullptr;
    client->write(QByteArray(R"({"hook_event_name":"PermissionRequest","session_id":"twice","cwd":"/work/app",)")
        + R"("tool_name":"Bash","tool_input":{"command":")" + command + R"("}})");
    client->closeWriteChannel();
    return client;
}

} // namespace

// Two real hook clients ask one after the other; a double click on "Allow"
// in the session's detail answers the first and never the second, which
// took its place under the pointer.
TEST(AgentHubEndToEnd, DoubleClickOnAllowAnswersOnlyTheQuestionOnScreen)
{
    if (!QFile::exists(orvaneBinary()))
        GTEST_SKIP() << "build the orvane target first";
    test::HubHarness harness;
    AgentHub hub({ *harness.preferences, harness.clock, harness.scheduler, AgentHubRuntime::background(),
                     harness.desktop, "/usr/bin/orvane" },
        AgentHubRuntime::socketRequests(Paths::dataFolder() / "agents.sock"));
    ASSERT_EQ(hub.lastError(), std::nullopt);
    hub.setAskInNotch(true);
    // The socket's threads hand requests to the main thread through the manual scheduler.
    const auto questionsReach = [&](size_t count) {
        return QTest::qWaitFor(
            [&] {
                harness.scheduler.runPosted();
                return hub.questions().size() == count;
            },
            20000);
    };

    const auto harmless = askToRun("echo harmless");
    ASSERT_NE(harmless, nullptr);
    ASSERT_TRUE(questionsReach(1));
    const auto dangerous = askToRun("rm -rf ~/important");
    ASSERT_NE(dangerous, nullptr);
    ASSERT_TRUE(questionsReach(2));
    harness.scheduler.advance(AgentHub::publishInterval);

    QWidget host;
    ViewEnvironment::setTheme(&host, Theme::all().front());
    auto* detail = new SessionDetail(hub, harness.clock, harness.scheduler, &host);
    detail->setSession(hub.sessions().front());
    QObject::connect(&hub, &AgentHub::changed, detail, [&] {
        if (!hub.sessions().empty())
            detail->setSession(hub.sessions().front());
    });
    host.resize(600, 300);
    detail->resize(host.size());
    host.show();
    QApplication::processEvents();
    harness.scheduler.advance(QuestionCard::readingTime);
    QuestionCard* card = detail->questionCard();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->detail()->text(), QStringLiteral("echo harmless"));

    const QPoint at = card->allowButton()->mapTo(&host, card->allowButton()->rect().center());
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, at);
    harness.scheduler.advance(std::chrono::milliseconds(120));
    QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, at, 120);
    QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, at);

    ASSERT_EQ(hub.questions().size(), 1u) << "the first click answers the question on screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return harmless->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(harmless->readAllStandardOutput().toStdString(),
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
    ASSERT_EQ(hub.questions().size(), 1u);
    EXPECT_EQ(hub.questions().front().detail, QStringLiteral("rm -rf ~/important"));
    EXPECT_EQ(card->detail()->text(), QStringLiteral("rm -rf ~/important"));
    EXPECT_EQ(dangerous->state(), QProcess::Running); // still waiting for an answer

    // Read, then refused on purpose.
    harness.scheduler.advance(QuestionCard::readingTime);
    card->denyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dangerous->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(dangerous->readAllStandardOutput().toStdString(), AgentHookOutput::permission(false).toStdString());
    host.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AgentHubEndToEnd, HookClientPrintsTheAllowTheUserGave)
{
    if (!QFile::exists(orvaneBinary()))
        GTEST_SKIP() << "build the orvane target first";
    test::HubHarness harness;
    AgentHub hub({ *harness.preferences, Clock::system(), Scheduler::main(), AgentHubRuntime::background(),
                     harness.desktop, "/usr/bin/orvane" },
        AgentHubRuntime::socketRequests(Paths::dataFolder() / "agents.sock"));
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
