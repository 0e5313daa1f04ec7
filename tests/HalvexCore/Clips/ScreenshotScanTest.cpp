/*
 * Checks how fresh screenshots and screen recordings are picked out of a folder listing. Names,
 * creation dates and the current time are passed in, so the tests need no files and no clock. A
 * name is judged first by its prefix and extension; select then keeps young entries, newest first
 * and up to a limit, and peekIndex picks from such a list the one to show. The last test covers
 * which folder is used.
 */
#include "HalvexCore/Clips/ScreenshotScan.h"

#include <gtest/gtest.h>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// One fixed "now", so that ages can sit exactly on a limit.
const Date scanTime = dateFromUnixSeconds(1'750'000'000);

ScreenshotScan::Entry entry(const char* name, std::optional<Date> created)
{
    const QString n = QString::fromUtf8(name);
    // The date is optional because a listing may lack it; select leaves such an entry out.
    return { n, QStringLiteral("/shots/") + n, created };
}

// Keeps the order of the result, so a comparison checks the sorting as well as the choice.
std::vector<QString> paths(const std::vector<ScreenshotScan::Found>& found)
{
    std::vector<QString> out;
    for (const auto& f : found)
        out.push_back(f.path);
    return out;
}

struct NameCase {
    const char* name;
    bool candidate;
    bool recording;
};

// Makes GoogleTest name the failing row by its file name, in quotes so that spaces stay visible.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.name << '"';
}

class ScreenshotNames : public testing::TestWithParam<NameCase> { };

TEST_P(ScreenshotNames, CandidateAndKind)
{
    EXPECT_EQ(ScreenshotScan::isCandidate(QString::fromUtf8(GetParam().name)), GetParam().candidate);
    EXPECT_EQ(ScreenshotScan::isRecording(QString::fromUtf8(GetParam().name)), GetParam().recording);
}

// The prefix has to start at the first character, which rules out the hidden file and "My
// Screenshot.png". The last extension counts, so a partial download ending in .part is no
// candidate.
INSTANTIATE_TEST_SUITE_P(Table, ScreenshotNames,
    testing::Values(NameCase{ "Screenshot from 2025-06-15 10-00-00.png", true, false },
        NameCase{ "Screenshot.PNG", true, false }, // the extension ignores case
        NameCase{ "Screen Shot 2025-06-15.jpeg", true, false }, NameCase{ "Screen Recording 1.MOV", true, true },
        NameCase{ "CleanShot 2025.mp4", true, true }, NameCase{ "Screenshot.m4v", true, true },
        NameCase{ "Screenshot.heic", true, false }, NameCase{ "Screenshot.tiff", true, false },
        NameCase{ "Screenshot.gif", true, false }, NameCase{ "Screenshot.jpg", true, false },
        NameCase{ "screenshot.png", false, false }, // the prefix is case-sensitive
        NameCase{ "SCREENSHOT.png", false, false }, NameCase{ ".Screenshot.png", false, false }, // hidden
        NameCase{ "Screenshot.pdf", false, false }, NameCase{ "Screenshot", false, false },
        NameCase{ "Screenshot.png.part", false, false }, NameCase{ "Photo.png", false, false },
        NameCase{ "My Screenshot.png", false, false }, NameCase{ "Screencast.webm", false, false }));

TEST(ScreenshotScan, KeepsTheNewestOfTheLastThreeDays)
{
    // Three days are 3 * 86,400 = 259,200 seconds, and the limit itself is already too old.
    const std::vector<ScreenshotScan::Entry> listing = {
        entry("Screenshot a.png", scanTime - 259'200s), // exactly three days old: out
        entry("Screenshot b.png", scanTime - 259'199s), // a second younger: in
        entry("Screenshot c.png", std::nullopt), // no creation date: out
        entry("screenshot d.png", scanTime - 10s), // wrong case: out
        entry("Screenshot e.png", scanTime - 100s), entry("Screenshot f.txt", scanTime - 5s), // wrong extension: out
    };
    const auto found = ScreenshotScan::select(listing, scanTime);
    // The listing has b before e, but e is newer and comes first.
    EXPECT_EQ(paths(found),
        (std::vector<QString>{ QStringLiteral("/shots/Screenshot e.png"), QStringLiteral("/shots/Screenshot b.png") }));
    EXPECT_EQ(found[0].date, scanTime - 100s);
}

TEST(ScreenshotScan, KeepsTwentyFourNewestAndListingOrderForEqualDates)
{
    std::vector<ScreenshotScan::Entry> listing;
    // File i is i minutes old, so the numbers run from the newest to the oldest.
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("Screenshot %1.png").arg(i);
        listing.push_back({ name, QStringLiteral("/shots/") + name, scanTime - std::chrono::minutes(i) });
    }
    // Two files with one date, listed "late" before "early".
    listing.insert(listing.begin(), entry("Screenshot late.png", scanTime - 30s));
    listing.push_back(entry("Screenshot early.png", scanTime - 30s));

    const auto found = ScreenshotScan::select(listing, scanTime);
    // Stops the test on a wrong size, since the lines below index up to 23.
    ASSERT_EQ(found.size(), 24u);
    EXPECT_EQ(found[0].path, QStringLiteral("/shots/Screenshot 0.png"));
    EXPECT_EQ(found[1].path, QStringLiteral("/shots/Screenshot late.png"));
    EXPECT_EQ(found[2].path, QStringLiteral("/shots/Screenshot early.png"));
    EXPECT_EQ(found[3].path, QStringLiteral("/shots/Screenshot 1.png"));
    // Of 32 entries, 24 remain: number 0, the two equal ones and 1 to 21, so 22 to 29 fall away.
    EXPECT_EQ(found[23].path, QStringLiteral("/shots/Screenshot 21.png"));
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_GE(found[i - 1].date, found[i].date);
}

TEST(ScreenshotScan, PeeksTheNewestUnlistedYoungFile)
{
    using F = ScreenshotScan::Found;
    const F a{ QStringLiteral("/a"), scanTime - 2s };
    const F b{ QStringLiteral("/b"), scanTime - 5s };
    const F old{ QStringLiteral("/old"), scanTime - 30s };
    // One second inside the limit; at 30 seconds a file is too old to show.
    const F young{ QStringLiteral("/young"), scanTime - 29s };

    // The result is an index into the given list, which is ordered from the newest on. The second
    // argument holds the paths that were listed before.
    EXPECT_EQ(ScreenshotScan::peekIndex({ a, b }, {}, scanTime), 0u); // two new files: only the newer
    // With /a already listed, the next young file is taken, at index 1.
    EXPECT_EQ(ScreenshotScan::peekIndex({ a, b }, { QStringLiteral("/a") }, scanTime), 1u);
    EXPECT_EQ(
        ScreenshotScan::peekIndex({ a, b }, { QStringLiteral("/a"), QStringLiteral("/b") }, scanTime), std::nullopt);
    EXPECT_EQ(ScreenshotScan::peekIndex({ young }, {}, scanTime), 0u);
    EXPECT_EQ(ScreenshotScan::peekIndex({ old }, {}, scanTime), std::nullopt);
    EXPECT_EQ(ScreenshotScan::peekIndex({}, {}, scanTime), std::nullopt);
}

TEST(ScreenshotScan, Folder)
{
    const QString home = QStringLiteral("/home/ann");
    const QString pictures = QStringLiteral("/home/ann/Pictures");
    using ScreenshotScan::folder;
    EXPECT_EQ(folder(QStringLiteral("~/Shots"), home, pictures, true), QStringLiteral("/home/ann/Shots"));
    EXPECT_EQ(folder(QStringLiteral("~"), home, pictures, true), home);
    EXPECT_EQ(folder(QStringLiteral("/data/shots"), home, pictures, true), QStringLiteral("/data/shots"));
    // A tilde counts as the home folder only at the start of the path.
    EXPECT_EQ(folder(QStringLiteral("a~/b"), home, pictures, true), QStringLiteral("a~/b"));
    // An empty setting is treated like a missing one and leads to the default folder.
    EXPECT_EQ(folder(QString(), home, pictures, true), QStringLiteral("/home/ann/Pictures/Screenshots"));
    EXPECT_EQ(folder(std::nullopt, home, pictures, true), QStringLiteral("/home/ann/Pictures/Screenshots"));
    // With the last argument false, the default is the pictures folder itself and not its
    // Screenshots subfolder.
    EXPECT_EQ(folder(std::nullopt, home, pictures, false), pictures);
}

} // namespace
