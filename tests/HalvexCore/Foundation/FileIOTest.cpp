#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace halvex;

namespace {
mode_t modeOf(const std::filesystem::path& p)
{
    struct stat st { };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(FileIO, AtomicWriteCreatesPrivateFilesAndKeepsExistingModes)
{
    test::TempHome home;
    const auto folder = home.path() / "a" / "b";
    ASSERT_TRUE(FileIO::createFolders(folder));
    EXPECT_EQ(modeOf(folder), 0700u);

    const auto file = folder / "x.json";
    ASSERT_TRUE(FileIO::writeAtomically(file, "one"));
    EXPECT_EQ(modeOf(file), 0600u);
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(FileIO::writeAtomically(file, "two"));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(FileIO::readFile(file).bytes, "two");
}

TEST(FileIO, AtomicWriteFollowsSymbolicLinks)
{
    test::TempHome home;
    const auto target = home.path() / "real.json";
    const auto link = home.path() / "link.json";
    ASSERT_TRUE(FileIO::writeAtomically(target, "old"));
    std::filesystem::create_symlink("real.json", link);
    ASSERT_TRUE(FileIO::writeAtomically(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FileIO::readFile(target).bytes, "new");
}

TEST(FileIO, ReadDistinguishesMissingFromUnreadable)
{
    test::TempHome home;
    EXPECT_EQ(FileIO::readFile(home.path() / "missing").status, FileIO::ReadStatus::notFound);
    EXPECT_EQ(FileIO::readFile(home.path()).status, FileIO::ReadStatus::failed); // a folder
}

TEST(Preferences, KeepsTypesApartAndSurvivesReopening)
{
    test::TempHome home;
    const auto file = home.path() / "config" / "Orvane" / "preferences.json";
    {
        Preferences prefs(file);
        prefs.setBool(QStringLiteral("hoverToExpand"), false);
        prefs.setString(QStringLiteral("theme"), QStringLiteral("midnight"));
        prefs.setDouble(QStringLiteral("ambientVolume"), 0.4);
        prefs.setStringList(QStringLiteral("agentAlwaysRules"), { QStringLiteral("a"), QStringLiteral("b") });
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), false);
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("theme")).has_value()); // a string is not a Boolean
    EXPECT_EQ(prefs.stringValue(QStringLiteral("theme")), QStringLiteral("midnight"));
    EXPECT_DOUBLE_EQ(prefs.doubleValue(QStringLiteral("ambientVolume"), 0), 0.4);
    EXPECT_EQ(prefs.stringListValue(QStringLiteral("agentAlwaysRules"))->size(), 2);
    EXPECT_FALSE(prefs.contains(QStringLiteral("missing")));
    EXPECT_EQ(modeOf(file), 0600u);
}
