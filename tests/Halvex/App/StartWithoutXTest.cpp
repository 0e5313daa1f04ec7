/*
 * Starts the built program as a child process in a made-up session environment, once for each
 * platform setting, and checks its exit code, its error output and that it left no data folder
 * behind.
 */
#include "support/Processes.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Under a Wayland session without XWayland the panel cannot work: the program
// says what it needs and ends at once, also with QT_QPA_PLATFORM=wayland inherited.
TEST(StartWithoutXTest, SaysItNeedsX11OrXWaylandAndEnds)
{
    ASSERT_TRUE(QFileInfo::exists(test::orvaneProgram())) << test::orvaneProgram().toStdString();
    test::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.path().string()));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-orvane-test"));
    // The copied environment may carry a DISPLAY from the desktop running the tests, through which
    // the program could reach an X server.
    env.remove(QStringLiteral("DISPLAY"));
    for (const QString& platform : { QStringLiteral("wayland"), QString() }) {
        SCOPED_TRACE(platform.toStdString());
        // The empty entry means unset. Both rounds share env, so the value inserted in the first
        // has to be taken out again.
        if (platform.isEmpty())
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const test::RunResult program = test::run(test::orvaneProgram(), {}, env);
        // Without a finished run the exit code and output below would mean nothing.
        ASSERT_TRUE(program.finished);
        EXPECT_FALSE(program.crashed);
        EXPECT_EQ(program.exitCode, 1);
        const QString said = QString::fromLocal8Bit(program.errors);
        EXPECT_TRUE(said.contains(QStringLiteral("needs X11 or XWayland"))) << said.toStdString();
        EXPECT_FALSE(std::filesystem::exists(home.path() / "data" / "Orvane")); // nothing was started
    }
}

} // namespace
} // namespace halvex
