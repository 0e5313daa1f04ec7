/*
 * Checks three pieces of startup logic: which support mode the environment selects, when an old
 * data folder is moved to its new place, and what the notification report writes. The mode choice
 * runs over a table of environments, while the folder and report tests work on real files in a
 * temporary home. A fake notification server answers or not by one switch, which decides the
 * expected report line.
 */
#include "Halvex/App/NotificationReport.h"
#include "Halvex/App/SupportMode.h"
#include "Halvex/Platform/Desktop/NotificationServer.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "support/TempDir.h"
#include "support/fakes/FakeNotificationServer.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(SupportModeTest, FirstPresentVariableWinsWhateverItsValue)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        std::optional<SupportModeChoice> choice;
    };
    // The rows fix the precedence: HALVEX_CALENDAR_DIAG beats HALVEX_NOTIFY_DIAG, which beats
    // HALVEX_SNAPSHOT_DIR. An empty value still counts as present: with /tmp/shots for snapshots
    // and an empty notify variable, the notification report wins with an empty path.
    const Case cases[] = {
        { {}, std::nullopt },
        { { { "HALVEX_SNAPSHOT_TABS", "tasks" } }, std::nullopt },
        { { { "HALVEX_NOTIFY_DIAG", "/tmp/n.txt" } },
            SupportModeChoice{ SupportMode::notificationReport, QStringLiteral("/tmp/n.txt") } },
        { { { "HALVEX_NOTIFY_DIAG", "/tmp/n.txt" }, { "HALVEX_CALENDAR_DIAG", "/tmp/c.txt" } },
            SupportModeChoice{ SupportMode::calendarReport, QStringLiteral("/tmp/c.txt") } },
        { { { "HALVEX_SNAPSHOT_DIR", "/tmp/shots" }, { "HALVEX_NOTIFY_DIAG", "" } },
            SupportModeChoice{ SupportMode::notificationReport, QStringLiteral("") } },
        { { { "HALVEX_SNAPSHOT_DIR", "" } }, SupportModeChoice{ SupportMode::snapshots, QStringLiteral("") } },
        { { { "HALVEX_CALENDAR_DIAG", "" }, { "HALVEX_NOTIFY_DIAG", "x" }, { "HALVEX_SNAPSHOT_DIR", "y" } },
            SupportModeChoice{ SupportMode::calendarReport, QStringLiteral("") } },
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        // An unrelated variable in each environment must not affect the choice.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        for (const auto& [name, value] : c.variables)
            env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
        EXPECT_EQ(chooseSupportMode(env), c.choice) << c.variables.size();
    }
}

TEST(LegacyDataFolderTest, MovesOnlyWhenTheNewFolderIsMissing)
{
    test::TempHome home;
    const auto legacy = home.path() / "Halvex";
    const auto current = home.path() / "Orvane";
    // Clears both folders first, so no scenario inherits files from the one before. The contents
    // "old" and "new" tell later which folder a data.json came from.
    auto reset = [&](bool withLegacy, bool withCurrent) {
        std::filesystem::remove_all(legacy);
        std::filesystem::remove_all(current);
        if (withLegacy) {
            FileIO::createFolders(legacy);
            FileIO::writeAtomically(legacy / "data.json", "old");
        }
        if (withCurrent) {
            FileIO::createFolders(current);
            FileIO::writeAtomically(current / "data.json", "new");
        }
    };

    reset(true, false);
    migrateLegacyDataFolder(legacy, current);
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_EQ(FileIO::readFile(current / "data.json").bytes, "old");

    reset(true, true);
    migrateLegacyDataFolder(legacy, current);
    EXPECT_EQ(FileIO::readFile(legacy / "data.json").bytes, "old"); // both stay
    EXPECT_EQ(FileIO::readFile(current / "data.json").bytes, "new");

    // With nothing to move, no empty new folder may appear.
    reset(false, false);
    migrateLegacyDataFolder(legacy, current);
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_FALSE(std::filesystem::exists(current));

    // A move that fails (here: into a missing parent) is ignored.
    reset(true, false);
    migrateLegacyDataFolder(legacy, home.path() / "missing" / "Orvane");
    EXPECT_TRUE(std::filesystem::exists(legacy));
}

TEST(NotificationReportTest, LineFormat)
{
    EXPECT_EQ(NotificationReport::line(2, true, QString(), 2, 2),
        QStringLiteral("before=2 granted=true error=none after=2 alert=2\n"));
    // The line break in the error text becomes a space, which keeps the report on one line.
    EXPECT_EQ(NotificationReport::line(0, false, QStringLiteral("No server\nat all"), 1, 0),
        QStringLiteral("before=0 granted=false error=No server at all after=1 alert=0\n"));
}

TEST(NotificationReportTest, WritesWhatTheServiceAnswered)
{
    test::TempHome home;
    const std::pair<bool, const char*> cases[] = {
        { true, "before=2 granted=true error=none after=2 alert=2\n" },
        { false, "before=0 granted=false error=No notification service after=1 alert=0\n" },
    };
    // Both rounds write the same report.txt; comparing its whole content shows that the second
    // report replaces the first.
    for (const auto& [answers, expected] : cases) {
        FakeNotificationServer server;
        server.answers = answers;
        const auto file = home.path() / "report.txt";
        bool done = false;
        NotificationReport::write(server, file, [&] { done = true; });
        // Read right after the call, so with this fake the callback has to run before write
        // returns.
        EXPECT_TRUE(done);
        EXPECT_EQ(FileIO::readFile(file).bytes, expected);
    }
    // An unwritable path yields no file, and the report still finishes.
    FakeNotificationServer server;
    bool done = false;
    NotificationReport::write(server, home.path() / "missing" / "report.txt", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "missing"));
}

} // namespace
} // namespace halvex
