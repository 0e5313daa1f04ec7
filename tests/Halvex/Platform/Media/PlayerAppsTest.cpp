/*
 * Checks which application DesktopPlayerApps names for each media source and that opening a source
 * starts it. The fixture writes desktop entries and a list of default applications into a
 * temporary folder, then runs this same test binary again as a child whose XDG variables point
 * there. The child prints its findings, and the parent compares those lines. Entries must be
 * written before runChild(), as the child looks them up while it runs. That an application was
 * started shows in the file its command creates.
 */
#include "Halvex/Platform/Media/PlayerApps.h"
#include "Halvex/Platform/Media/DesktopPlayerApps.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace halvex {
namespace {

// Runs inside a child test process whose XDG folders the parent chose (the
// desktop's application index is read once per process): prints what it
// finds and opens both players.
TEST(PlayerAppsChild, FindsAndOpens)
{
    // Without this guard an ordinary run of all tests would open the players really installed on
    // the machine.
    if (!qEnvironmentVariableIsSet("HALVEX_PLAYER_APPS_CHILD"))
        GTEST_SKIP() << "runs only as the child of PlayerApps tests";
    DesktopPlayerApps apps;
    for (const MediaSource source : allMediaSources) {
        const auto name = apps.application(source);
        std::printf("%s=%s\n", rawValue(source).toUtf8().constData(), name ? name->toUtf8().constData() : "(none)");
        // Called even when no name was found, so the child also shows that opening a missing
        // player does no harm to the run.
        apps.open(source);
    }
    std::fflush(stdout);
}

class DesktopPlayerAppsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // "system" stays empty: it stands in for the system-wide data and configuration folders,
        // so that nothing installed on the machine is found.
        for (const char* sub : { "data/applications", "config", "system" })
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromUtf8(sub)));
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    // A desktop entry whose command leaves a file behind.
    void entry(const char* id, const char* name, const char* mime = nullptr)
    {
        QFile file(path(QStringLiteral("data/applications/") + QString::fromUtf8(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // For the id "spotify.desktop" the command is "touch <root>/spotify.desktop.opened", and
        // the first test waits for that path.
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=touch "
            + path(QString::fromUtf8(id) + QStringLiteral(".opened")).toUtf8() + "\n";
        if (mime)
            text += "MimeType=" + QByteArray(mime) + ";\n";
        file.write(text);
    }

    void defaultForAudio(const char* id)
    {
        QFile file(path(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Opening the file for writing empties it, so a second call would replace the default and
        // not add one.
        file.write("[Default Applications]\naudio/mpeg=" + QByteArray(id) + ";\n");
    }

    // The child's report, one "source=name" line per source.
    QStringList runChild()
    {
        // Starts from the real environment, so that the child still finds its libraries and
        // programs, and then overrides only what decides the lookup.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVEX_PLAYER_APPS_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("system")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("system")));
        // With a desktop named here, a list of defaults specific to that desktop could be
        // consulted before the mimeapps.list written above.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        test::Child child;
        // The filter keeps the child to the one test that prints, so it does not start children of
        // its own.
        EXPECT_TRUE(child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=PlayerAppsChild.FindsAndOpens") }, env));
        EXPECT_TRUE(child.process.waitForFinished(30'000));
        QStringList lines;
        // GoogleTest writes its progress to the same output, so only lines with a known source are
        // kept. They stay in the order printed, which the comparisons rely on.
        for (const QString& line : QString::fromUtf8(child.process.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("spotify=")) || line.startsWith(QStringLiteral("music=")))
                lines.append(line);
        }
        return lines;
    }

    QTemporaryDir root;
};

TEST_F(DesktopPlayerAppsTest, FindsSpotifyAndTheAudioPlayerAndStartsThem)
{
    entry("spotify.desktop", "Spotify");
    entry("testplayer.desktop", "Test Player", "audio/mpeg");
    defaultForAudio("testplayer.desktop");
    EXPECT_EQ(runChild(), (QStringList{ QStringLiteral("spotify=Spotify"), QStringLiteral("music=Test Player") }));
    // The players are processes of their own and may still be starting when the child has ended,
    // hence the wait for both files.
    EXPECT_TRUE(test::waitUntil([&] {
        return QFile::exists(path(QStringLiteral("spotify.desktop.opened")))
            && QFile::exists(path(QStringLiteral("testplayer.desktop.opened")));
    }));
}

TEST_F(DesktopPlayerAppsTest, SpotifyOpeningAudioIsNotTheMusicPlayer)
{
    // Spotify is both installed and the default for audio here, yet it must be reported only under
    // its own source.
    entry("spotify.desktop", "Spotify", "audio/mpeg");
    defaultForAudio("spotify.desktop");
    EXPECT_EQ(runChild(), (QStringList{ QStringLiteral("spotify=Spotify"), QStringLiteral("music=(none)") }));
}

TEST_F(DesktopPlayerAppsTest, NothingInstalledIsNothingOpened)
{
    EXPECT_EQ(runChild(), (QStringList{ QStringLiteral("spotify=(none)"), QStringLiteral("music=(none)") }));
}

} // namespace
} // namespace halvex
