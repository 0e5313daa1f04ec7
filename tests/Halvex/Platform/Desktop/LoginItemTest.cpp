/*
 * Checks the autostart entry on real files in a temporary home. Switching through setEnabled is
 * compared with what then lies on disk and with what isEnabled answers. Hand-written entries test
 * how other content is read, and execValue is called directly for the quoting of the Exec line.
 */
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/AutostartLoginItem.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(AutostartLoginItemTest, EnableWritesTheEntryAndDisableRemovesIt)
{
    test::TempHome home;
    const auto file = home.path() / "config" / "autostart" / "orvane.desktop";
    AutostartLoginItem item(file, QStringLiteral("/opt/orvane/bin/orvane"));
    EXPECT_FALSE(item.isEnabled());

    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(item.isEnabled());
    const auto read = FileIO::readFile(file);
    ASSERT_EQ(read.status, FileIO::ReadStatus::ok);
    EXPECT_EQ(read.bytes,
        "[Desktop Entry]\nType=Application\nName=Orvane\nExec=/opt/orvane/bin/orvane\nTerminal=false\n"
        "X-GNOME-Autostart-enabled=true\n");

    ASSERT_TRUE(item.setEnabled(false, &error));
    EXPECT_FALSE(item.isEnabled());
    // The file is already gone here, and its absence must count as success.
    EXPECT_TRUE(item.setEnabled(false, &error)); // already off
}

TEST(AutostartLoginItemTest, DisabledEntriesCountAsOff)
{
    test::TempHome home;
    const auto file = home.path() / "orvane.desktop";
    // Built once, before the file exists, so isEnabled has to look at the file on each call.
    AutostartLoginItem item(file, QStringLiteral("/usr/bin/orvane"));
    // Either key can turn an entry off, and leaving both out means on. In the last case
    // Hidden=true belongs to a later group, so it does not count.
    const std::pair<const char*, bool> entries[] = {
        { "[Desktop Entry]\nExec=orvane\n", true },
        { "[Desktop Entry]\nExec=orvane\nHidden=true\n", false },
        { "[Desktop Entry]\nExec=orvane\nX-GNOME-Autostart-enabled=false\n", false },
        { "[Desktop Entry]\nExec=orvane\n[Desktop Action x]\nHidden=true\n", true },
    };
    for (const auto& [text, enabled] : entries) {
        ASSERT_TRUE(FileIO::writeAtomically(file, text));
        EXPECT_EQ(item.isEnabled(), enabled) << text;
    }
    // Turning it on again replaces a hidden entry with ours.
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error));
    EXPECT_TRUE(item.isEnabled());
}

TEST(AutostartLoginItemTest, FailureIsReportedWithAText)
{
    test::TempHome home;
    // A regular file stands where a folder is needed, so autostart cannot be created beneath it,
    // whatever the user's permissions.
    const auto blocker = home.path() / "not-a-folder";
    ASSERT_TRUE(FileIO::writeAtomically(blocker, "x"));
    AutostartLoginItem item(blocker / "autostart" / "orvane.desktop", QStringLiteral("/usr/bin/orvane"));
    QString error;
    EXPECT_FALSE(item.setEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(item.isEnabled());
}

// A path cannot change what the entry runs: reserved characters are quoted and escaped.
TEST(AutostartLoginItemTest, ExecQuoting)
{
    // Two layers of escaping apply. Inside double quotes a quote, backtick, dollar or backslash
    // gets a backslash, then each backslash is doubled for the entry's string value: one backslash
    // becomes two, then four. A newline needs only the second layer. A percent sign is doubled
    // without needing quotes.
    const std::pair<const char*, const char*> cases[] = {
        { "/usr/bin/orvane", "/usr/bin/orvane" },
        { "/home/me/My Apps/orvane", "\"/home/me/My Apps/orvane\"" },
        { "/tmp/a;rm -rf ~/orvane", "\"/tmp/a;rm -rf ~/orvane\"" },
        { "/tmp/$(x)`y`/orvane", "\"/tmp/\\\\$(x)\\\\`y\\\\`/orvane\"" },
        { "/tmp/q\"uote/orvane", "\"/tmp/q\\\\\"uote/orvane\"" },
        { "/tmp/back\\slash/orvane", "\"/tmp/back\\\\\\\\slash/orvane\"" },
        { "/tmp/100%/orvane", "/tmp/100%%/orvane" },
        { "/tmp/new\nline/orvane", "\"/tmp/new\\nline/orvane\"" },
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(AutostartLoginItem::execValue(QString::fromUtf8(path)), QString::fromUtf8(exec)) << path;
}

} // namespace
} // namespace halvex
