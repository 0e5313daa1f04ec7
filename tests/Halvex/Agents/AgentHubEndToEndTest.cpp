// A permission question from the real hook client, `orvane --agent-hook claude`,
// answered in a running hub over the real agent socket.
#include "Halvex/Agents/AgentHubFakes.h"
#include "Halvex/Platform/Agents/AgentHubRuntime.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/Agents/QuestionCard.h"
#include "Halvex/Views/Agents/SessionDetail.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Agents/AgentHookOutput.h"
#include "HalvexCore/Agents/AgentSocketClient.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <future>
#include <thread>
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
std::unique_ptr<QProcess> askToRun(const char* command, const char* session = "twice")
{
    auto client = std::make_unique<QProcess>();
    client->start(orvaneBinary(), { QStringLiteral("--agent-hook"), QStringLiteral("claude") });
    if (!client->waitForStarted(10000))
        return nullptr;
    client->write(QByteArray(R"({"hook_event_name":"PermissionRequest","session_id":")") + session
        + R"(","cwd":"/work/app","tool_name":"Bash","tool_input":{"command":")" + command + R"("}})");
    client->closeWriteChannel();
    return client;
}

// A hub asking in the notch on the real agent socket, with a manual clock and
// scheduler: the socket's threads hand requests to the main thread through
// the scheduler, which only the test runs.
struct SocketHub {
    test::HubHarness harness;
    AgentHub hub{ { *harness.preferences, harness.clock, harness.scheduler, AgentHubRuntime::background(),
                      harness.desktop, "/usr/bin/orvane" },
        AgentHubRuntime::socketRequests(Paths::dataFolder() / "agents.sock") };

    SocketHub() { hub.setAskInNotch(true); }

    // Runs what the socket's threads posted until `count` questions are open.
    bool questionsReach(size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                harness.scheduler.runPosted();
                return hub.questions().size() == count;
            },
            20000);
    }
};

} // namespace

// Two real hook clients ask one after the other; a double click on "Allow"
// in the session's detail answers the first and never the second, which
// took its place under the pointer.
TEST(AgentHubEndToEnd, DoubleClickOnAllowAnswersOnlyTheQuestionOnScreen)
{
    if (!QFile::exists(orvaneBinary()))
        GTEST_SKIP() << "build the orvane target first";
    SocketHub socket;
    test::HubHarness& harness = socket.harness;
    AgentHub& hub = socket.hub;
    ASSERT_EQ(hub.lastError(), std::nullopt);
    const auto questionsReach = [&](size_t count) { return socket.questionsReach(count); };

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

// A hook client killed while its question is open takes the question with
// it at once: the card shows the next question of the session, and the
// user's next answer goes to the client still waiting.
TEST(AgentHubEndToEnd, KilledHookClientTakesItsQuestionWithIt)
{
    if (!QFile::exists(orvaneBinary()))
        GTEST_SKIP() << "build the orvane target first";
    SocketHub socket; // the clock never moves: nothing here waits for a timeout
    AgentHub& hub = socket.hub;
    ASSERT_EQ(hub.lastError(), std::nullopt);
    const auto questionsReach = [&](size_t count) { return socket.questionsReach(count); };

    const auto killed = askToRun("echo killed");
    ASSERT_NE(killed, nullptr);
    ASSERT_TRUE(questionsReach(1));
    const auto waiting = askToRun("echo waiting");
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(questionsReach(2));
    EXPECT_EQ(hub.questions().front().detail, QStringLiteral("echo killed"));

    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(10000));
    ASSERT_TRUE(questionsReach(1));
    EXPECT_EQ(hub.questions().front().detail, QStringLiteral("echo waiting"));

    hub.answer(hub.questions().front().id, AgentHub::Answer::allow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(waiting->readAllStandardOutput().toStdString(), AgentHookOutput::permission(true).toStdString());
}

// A request larger than the hub takes is answered off the main thread: its
// client has the empty answer before the main thread has run anything, and
// the session's detail then says what was skipped. One nested millions of
// levels deep is not read at all.
TEST(AgentHubEndToEnd, LargeRequestIsAnsweredWithoutTheMainThread)
{
    SocketHub fixture;
    test::HubHarness& harness = fixture.harness;
    AgentHub& hub = fixture.hub;
    ASSERT_EQ(hub.lastError(), std::nullopt);
    const std::string socket = (Paths::dataFolder() / "agents.sock").native();
    const auto sendAside = [&](std::string request) {
        return std::async(std::launch::async, [request = std::move(request), socket] {
            return AgentSocketClient::send(request, socket, std::chrono::seconds(20));
        });
    };

    const std::string command(4 * 1024 * 1024, 'A');
    auto large = sendAside(R"({"agent":"claude","payload":{"hook_event_name":"PermissionRequest","session_id":"big",)"
                           R"("cwd":"/work/app","tool_name":"Bash","tool_input":{"command":"echo )"
        + command + R"("}},"terminal":"","termProgram":""})");
    // The main thread runs nothing posted while the answer comes.
    ASSERT_EQ(large.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(large.get(), AgentHub::emptyReply());
    EXPECT_TRUE(hub.questions().empty());

    std::string deep = R"({"agent":"claude","payload":{"hook_event_name":"Stop","session_id":"deep","x":)";
    constexpr int levels = 4'000'000;
    deep.append(levels, '[');
    deep.append(levels, ']');
    deep += "}}";
    auto nested = sendAside(deep);
    ASSERT_EQ(nested.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    harness.scheduler.runPosted();
    EXPECT_EQ(nested.get(), AgentHub::emptyReply());

    // An ordinary question of the same session after them is asked as always.
    auto asked = sendAside(R"({"agent":"claude","payload":{"hook_event_name":"PermissionRequest","session_id":"big",)"
                           R"("cwd":"/work/app","tool_name":"Bash","tool_input":{"command":"ls"}},"terminal":""})");
    ASSERT_TRUE(fixture.questionsReach(1));
    harness.scheduler.advance(AgentHub::publishInterval);
    ASSERT_EQ(hub.sessions().size(), 1u);
    EXPECT_EQ(hub.sessions().front().id, QStringLiteral("big"));
    ASSERT_TRUE(hub.refusals().contains(QStringLiteral("big")));
    EXPECT_EQ(hub.refusals().at(QStringLiteral("big")),
        QStringLiteral("Skipped a question of 4.0 MB: too large to show here. Claude Code went on without Orvane."));

    QWidget host;
    ViewEnvironment::setTheme(&host, Theme::all().front());
    auto* detail = new SessionDetail(hub, harness.clock, harness.scheduler, &host);
    detail->setSession(hub.sessions().front());
    host.resize(600, 300);
    detail->resize(host.size());
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(detail->refusalText(), hub.refusals().at(QStringLiteral("big")));
    hub.answer(hub.questions().front().id, AgentHub::Answer::deny);
    EXPECT_EQ(asked.get(), AgentHub::replyWith(AgentHookOutput::permission(false)));
    host.close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
