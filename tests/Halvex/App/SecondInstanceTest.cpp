#include "Halvex/Platform/DesktopSession.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The program's environment inside `home`, with its own runtime folder.
QProcessEnvironment programEnvironment(const test::TempHome& home, const std::filesystem::path& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString((home.path() / "state").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// A user who has been through the onboarding, so the program starts at once.
bool onboarded(const test::TempHome& home)
{
    const auto preferences = home.path() / "config" / "Orvane" / "preferences.json";
    return FileIO::createFolders(preferences.parent_path())
        && FileIO::writeAtomically(preferences, R"({"onboardingDone": true})");
}

TEST(SecondInstanceTest, SecondStartLeavesTheDataAloneAndEnds)
{
    ASSERT_TRUE(QFileInfo::exists(test::orvaneProgram())) << test::orvaneProgram().toStdString();
    test::TempHome home;
    const auto runtime = home.path() / "runtime";
    ASSERT_TRUE(FileIO::createFolders(runtime));
    const QProcessEnvironment env = programEnvironment(home, runtime);
    ASSERT_TRUE(onboarded(home));

    test::Child first;
    ASSERT_TRUE(first.start(test::orvaneProgram(), {}, env));
    // The store creates the data folder when the services start, after the
    // legacy-folder step, and the agent hub then its socket there; both must be
    // done before the folder is taken away below.
    const auto dataFolder = home.path() / "data" / "Orvane";
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(dataFolder / "agents.sock"); }));
    ASSERT_TRUE(std::filesystem::exists(runtime / "orvane" / "instance.sock"));

    // Data of an earlier version appears while the first one runs; only the
    // running program may move it, so the second start must leave it there.
    // (The running program makes its own folder again for its agent socket in
    // its own time; it never moves the earlier version's document into it.)
    const auto legacy = home.path() / "data" / "Halvex";
    std::filesystem::remove_all(dataFolder);
    ASSERT_TRUE(FileIO::createFolders(legacy));
    ASSERT_TRUE(FileIO::writeAtomically(legacy / "data.json", R"({"tasks":[]})"));

    const test::RunResult second = test::run(test::orvaneProgram(), {}, env);
    ASSERT_TRUE(second.finished);
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(legacy / "data.json"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "data.json"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// A start from a Wayland context (a launcher, a desktop shortcut) may have no
// DISPLAY; the running program needs none to be asked, so that start hands
// over instead of saying that it needs X11.
TEST(SecondInstanceTest, ASecondStartWithoutAnyDisplayHandsOver)
{
    ASSERT_TRUE(QFileInfo::exists(test::orvaneProgram())) << test::orvaneProgram().toStdString();
    test::TempHome home;
    const auto runtime = home.path() / "runtime";
    ASSERT_TRUE(FileIO::createFolders(runtime));
    ASSERT_TRUE(onboarded(home));
    test::Child first;
    ASSERT_TRUE(first.start(test::orvaneProgram(), {}, programEnvironment(home, runtime)));
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(runtime / "orvane" / "instance.sock"); }));

    QProcessEnvironment wayland = programEnvironment(home, runtime);
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-orvane-test"));
    wayland.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("orvane-test-token"));
    for (const QString& platform : { QStringLiteral("wayland"), QString() }) {
        SCOPED_TRACE(platform.toStdString());
        if (platform.isEmpty())
            wayland.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            wayland.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const test::RunResult second = test::run(test::orvaneProgram(), {}, wayland);
        ASSERT_TRUE(second.finished);
        EXPECT_FALSE(second.crashed);
        EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
        EXPECT_FALSE(second.errors.contains("needs X11")) << second.errors.toStdString();
    }
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// Two programs that do not meet through their runtime folders (here each has
// its own) used to share the data folder and save over each other's document.
TEST(SecondInstanceTest, AStartThatFindsTheDataFolderLockedStandsDown)
{
    ASSERT_TRUE(QFileInfo::exists(test::orvaneProgram())) << test::orvaneProgram().toStdString();
    test::TempHome home;
    ASSERT_TRUE(onboarded(home));
    const auto firstRuntime = home.path() / "runtime-1";
    const auto secondRuntime = home.path() / "runtime-2";
    ASSERT_TRUE(FileIO::createFolders(firstRuntime));
    ASSERT_TRUE(FileIO::createFolders(secondRuntime));
    const auto dataFolder = home.path() / "data" / "Orvane";
    AppData saved;
    saved.notes[QStringLiteral("2025-03-14")] = QStringLiteral("the first one's");
    const std::string document = *encodeDocument(saved);
    ASSERT_TRUE(FileIO::createFolders(dataFolder));
    ASSERT_TRUE(FileIO::writeAtomically(dataFolder / "data.json", document));

    test::Child first;
    ASSERT_TRUE(first.start(test::orvaneProgram(), {}, programEnvironment(home, firstRuntime)));
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(dataFolder / "agents.sock"); }));

    const test::RunResult second = test::run(test::orvaneProgram(), {}, programEnvironment(home, secondRuntime));
    ASSERT_TRUE(second.finished);
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.errors.contains(QByteArray::fromStdString(dataFolder.string()))) << second.errors.toStdString();
    EXPECT_EQ(FileIO::readFile(dataFolder / "data.json").bytes, document);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

} // namespace
} // namespace halvex
