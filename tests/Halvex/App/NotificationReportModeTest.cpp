#include "Halvex/Platform/DesktopSession.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The program's environment for the report mode writing `report`, its data kept in `home`.
QProcessEnvironment reportEnvironment(
    QProcessEnvironment env, const test::TempHome& home, const std::filesystem::path& report)
{
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HALVEX_NOTIFY_DIAG"), QString::fromStdString(report.string()));
    return env;
}

// The program in its notification-report mode, against a real notification
// server on a private session bus and against a bus without one.
TEST(NotificationReportModeTest, ReportsWhetherTheServiceAnswers)
{
    for (const char* program : { "Xvfb", "dbus-daemon", "dunst" })
        ASSERT_TRUE(test::haveProgram(program)) << program << " is missing (see scripts/packages.txt)";
    test::TempHome home;
    test::VirtualDisplay display;
    ASSERT_TRUE(display.start());

    for (const bool withServer : { true, false }) {
        test::SessionBus bus;
        ASSERT_TRUE(bus.start());
        test::NotificationDaemon dunst;
        if (withServer) {
            const QString config = QString::fromStdString((home.path() / "dunstrc").string());
            ASSERT_TRUE(FileIO::writeAtomically(config.toStdString(), "[global]\n"));
            ASSERT_TRUE(dunst.start(bus, display.display, config));
        }
        const auto report = home.path() / (withServer ? "with.txt" : "without.txt");
        const QProcessEnvironment env = reportEnvironment(bus.environment(), home, report);
        const test::RunResult orvane = test::run(test::orvaneProgram(), {}, env, 20'000);
        ASSERT_TRUE(orvane.finished);
        EXPECT_EQ(orvane.exitCode, 0);
        const auto text = FileIO::readFile(report).bytes;
        if (withServer) {
            EXPECT_EQ(text, "before=2 granted=true error=none after=2 alert=2\n");
        } else {
            EXPECT_TRUE(text.starts_with("before=0 granted=false error=")) << text;
            EXPECT_TRUE(text.ends_with(" after=1 alert=0\n")) << text;
        }
        // A support mode writes no document.
        EXPECT_FALSE(std::filesystem::exists(home.path() / "data" / "Orvane" / "data.json"));
    }
}

// With the session bus's address pointing at nothing the report still ends
// at once, saying why no service answered.
TEST(NotificationReportModeTest, WithoutASessionBusWritesTheErrorAndEnds)
{
    test::TempHome home;
    const auto report = home.path() / "report.txt";
    QProcessEnvironment env = reportEnvironment(QProcessEnvironment::systemEnvironment(), home, report);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + QString::fromStdString((home.path() / "no-bus").string()));
    const test::RunResult orvane = test::run(test::orvaneProgram(), {}, env, 20'000);
    ASSERT_TRUE(orvane.finished);
    EXPECT_EQ(orvane.exitCode, 0);
    const auto text = FileIO::readFile(report).bytes;
    EXPECT_TRUE(text.starts_with("before=0 granted=false error=")) << text;
    EXPECT_FALSE(text.starts_with("before=0 granted=false error=none")) << text;
    EXPECT_TRUE(text.ends_with(" after=1 alert=0\n")) << text;
}

} // namespace
} // namespace halvex
