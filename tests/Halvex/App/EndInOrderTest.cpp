// SIGTERM, SIGINT and SIGHUP (shutdown and logout, Ctrl+C, a closed terminal)
// end the program in order: a change still waiting for its save is in
// data.json afterwards. The program runs in a child test process with the
// start-up of the real one (no panel); the parent sends the signal.

#include "Halvex/App/AppDelegate.h"
#include "Halvex/App/Application.h"
#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "Halvex/Platform/Process/TerminationSignals.h"
#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakeGlobalHotKey.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/FakeNotificationServer.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

namespace halvex {
namespace {

const QString pendingNote = QStringLiteral("typed just before the logout");

// Runs only as the child of the tests below: starts as the program does, makes
// a change and, with its save still pending, waits for the signal.
TEST(EndInOrderChild, Runs)
{
    if (!qEnvironmentVariableIsSet("HALVEX_END_CHILD"))
        GTEST_SKIP() << "runs only as the child of EndInOrderTest";
    FakeNotificationServer notifications;
    FakeLoginItem login;
    FakeFileManager files;
    FakeUrlOpener urls;
    Preferences prefs(Paths::preferencesFile());
    // A user who has been through the welcome window, so the app starts at once.
    prefs.setBool(QStringLiteral("onboardingDone"), true);
    // Never advanced: the change's own save never comes, so only ending in
    // order can write it.
    ManualScheduler idle;
    AppConfig config{
        prefs,
        Scheduler::main(),
        [&] {
            return std::make_unique<Services>(ServiceEnvironment{ prefs, Clock::system(), idle,
                [] { return Calendar::make("UTC"); }, Paths::dataFolder(), nullptr, urls, std::nullopt,
                QStringLiteral("1.0"), test::fakePlatformProviders() });
        },
        {}, // no panel
        [](std::function<void()> action) { return std::make_unique<FakeGlobalHotKey>(std::move(action)); },
        login,
        files,
        Paths::dataFolder(),
        false,
        [](const QString&, const QString&) {},
        [&]() -> NotificationServer& { return notifications; },
        {},
        {},
        [](int status) { QCoreApplication::exit(status); },
    };
    AppDelegate delegate(std::move(config));
    TerminationSignals termination;
    endInOrder(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()), termination, delegate);
    delegate.start(QProcessEnvironment());
    delegate.services()->store().setNote(pendingNote, Clock::system().now());
    std::printf("ready\n");
    std::fflush(stdout);
    // Until a signal ends the loop.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

std::string noteIn(const std::filesystem::path& file)
{
    return FileIO::readFile(file).bytes;
}

TEST(EndInOrderTest, SignalsEndTheProgramAfterSavingThePendingChange)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        test::TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HALVEX_END_CHILD"), QStringLiteral("1"));
        test::Child child;
        ASSERT_TRUE(child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=EndInOrderChild.Runs") }, env));
        QString line;
        QDeadlineTimer ready(30'000);
        while (line != QStringLiteral("ready") && !ready.hasExpired() && child.process.state() == QProcess::Running)
            line = child.firstLine();
        ASSERT_EQ(line, QStringLiteral("ready"));
        const auto file = home.path() / "data" / "Orvane" / "data.json";
        ASSERT_FALSE(std::filesystem::exists(file)); // the change is not saved yet

        ASSERT_EQ(::kill(static_cast<pid_t>(child.process.processId()), signal), 0);
        ASSERT_TRUE(child.process.waitForFinished(10'000));
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process.exitCode(), 0) << child.process.readAllStandardOutput().toStdString();
        EXPECT_NE(noteIn(file).find(pendingNote.toStdString()), std::string::npos) << noteIn(file);
    }
}

} // namespace
} // namespace halvex
