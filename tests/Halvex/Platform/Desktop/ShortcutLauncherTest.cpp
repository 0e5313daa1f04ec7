/*
 * Tests ShortcutLauncher against real shell scripts in a temporary folder. Each script reports its
 * argument count, process ids and stream targets to one file, then stays alive until a second file
 * appears. The tests therefore synchronise with the running process through these two files, and
 * judge the launcher by what the script saw and by whether launch() answers true.
 */
#include "Halvex/Platform/Desktop/ShortcutLauncher.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace halvex {
namespace {

class ShortcutLauncherTest : public testing::Test {
protected:
    // A shortcut that writes what it got to `report` and waits for `release`
    // to appear before it ends.
    void writeShortcut(const QString& name, bool executable = true)
    {
        // The report is written under a .tmp name and then renamed, so once `report` exists it
        // already holds all six lines.
        const QString path = folder.filePath(name);
        // The shell's own streams are read through /proc before anything is redirected.
        std::ofstream(path.toStdString())
            << "#!/bin/sh\n"
            << "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
            << "printf 'args=%s\\npid=%s\\nppid=%s\\n%s\\n%s\\n%s\\n' \"$#\" \"$$\" \"$PPID\" \"$in\" \"$out\" \"$err\""
            << " > '" << report.toStdString() << ".tmp'\n"
            << "mv '" << report.toStdString() << ".tmp' '" << report.toStdString() << "'\n"
            << "echo 'to stdout'; echo 'to stderr' >&2\n"
            << "while [ ! -e '" << release.toStdString() << "' ]; do sleep 0.05; done\n";
        QFile::setPermissions(path,
            executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QStringList reportLines() const
    {
        QFile file(report);
        // An unreadable report gives an empty list, which the caller's size check turns into a
        // failure.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Must stay the first member: the ones below are initialised from its path, in declaration
    // order.
    QTemporaryDir dir;
    QDir folder{ dir.path() };
    QString report = dir.filePath(QStringLiteral("report"));
    QString release = dir.filePath(QStringLiteral("release"));
    std::unique_ptr<ShortcutLauncher> launcher = ShortcutLauncher::system(dir.path().toStdString());
};

TEST_F(ShortcutLauncherTest, RunsTheExecutableDetachedWithoutArgumentsAndWithQuietStreams)
{
    writeShortcut(QStringLiteral("Orvane Focus Start"));
    ASSERT_TRUE(launcher->launch(QStringLiteral("Orvane Focus Start")));
    ASSERT_TRUE(test::waitUntil([this] { return QFile::exists(report); }));
    const QStringList lines = reportLines();
    // Stops the test here on a short report, since the lines are indexed up to 5 below.
    ASSERT_EQ(lines.size(), 6) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("args=0"));
    // Detached: the shortcut is not our child, so it can never linger as our zombie.
    EXPECT_NE(lines[2], QStringLiteral("ppid=%1").arg(::getpid()));
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("/dev/null"));
    // Nothing of ours waits for it: it is still running.
    const QString pid = lines[1].mid(4);
    // mid(4) dropped the "pid=" prefix, so "pid=4312" leads to /proc/4312.
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/") + pid));
    std::ofstream(release.toStdString()) << "";
    // A zombie keeps its /proc entry, so this passes only once the script has ended and been
    // reaped.
    EXPECT_TRUE(test::waitUntil([&] { return !QFile::exists(QStringLiteral("/proc/") + pid); }));
}

TEST_F(ShortcutLauncherTest, AMissingOrNonExecutableFileRunsNothing)
{
    EXPECT_FALSE(launcher->launch(QStringLiteral("Orvane Focus End")));
    writeShortcut(QStringLiteral("Orvane Focus End"), false);
    EXPECT_FALSE(launcher->launch(QStringLiteral("Orvane Focus End")));
    // A directory normally carries execute bits too, so a permission check alone would not refuse
    // it.
    folder.mkdir(QStringLiteral("Orvane Focus Start"));
    EXPECT_FALSE(launcher->launch(QStringLiteral("Orvane Focus Start")));
    EXPECT_FALSE(QFile::exists(report));
}

TEST_F(ShortcutLauncherTest, ANameIsNeverAPath)
{
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // An executable script really exists at this path, so refusing "sub/inner" must come from the
    // name, not from a missing file.
    writeShortcut(QStringLiteral("sub/inner"));
    for (const char* name : { "sub/inner", "../report", "..", ".", "" })
        EXPECT_FALSE(launcher->launch(QString::fromUtf8(name))) << name;
}

TEST_F(ShortcutLauncherTest, TheStandardFolderIsUnderTheConfigurationFolder)
{
    // Only the last two path components are compared, so the result does not depend on the user's
    // home.
    EXPECT_EQ(ShortcutLauncher::standardFolder().filename(), "shortcuts");
    EXPECT_EQ(ShortcutLauncher::standardFolder().parent_path().filename(), "Orvane");
}

} // namespace
} // namespace halvex
