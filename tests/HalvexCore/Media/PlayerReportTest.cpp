/*
 * Checks how a player's loosely typed property map becomes a typed report. Single values go
 * through PlayerProperties, which turns microseconds into seconds and a volume fraction into
 * percent, and whole maps go through PlayerReport::read. A value of the wrong type or out of range
 * must read as absent, not as zero or a converted guess. The last test follows the path of an
 * update: merge changes the known map in place, announced picks what may be reported from it, and
 * read turns that into a report.
 */
#include "HalvexCore/Media/PlayerReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvex;

namespace {

// Track fields sit one level down, in a map of their own under "Metadata", while status, position
// and volume are keys of the outer map. Tests add those to the returned map afterwards.
QVariantMap metadata(QVariantMap fields)
{
    return { { QStringLiteral("Metadata"), fields } };
}

struct SecondsCase {
    const char* name;
    QVariant value;
    // nullopt means that the value must be refused, which differs from 0.0, a valid length or
    // position.
    std::optional<double> seconds;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name on a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const SecondsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadsMicroseconds : public testing::TestWithParam<SecondsCase> { };

TEST_P(ReadsMicroseconds, AsSeconds)
{
    EXPECT_EQ(PlayerProperties::seconds(GetParam().value), GetParam().seconds);
}

// The upper limit is 366 days, or 31'622'400'000'000 microseconds; the row one microsecond above
// it must be refused. The largest uint64 would turn into -1 if it went through a signed integer
// first. Text and Booleans are refused although QVariant could convert both to a number.
INSTANTIATE_TEST_SUITE_P(Table, ReadsMicroseconds,
    testing::Values(SecondsCase{ "int64", QVariant::fromValue(qlonglong(245'500'000)), 245.5 },
        SecondsCase{ "uint64", QVariant::fromValue(qulonglong(1'000'000)), 1.0 },
        SecondsCase{ "int32", QVariant::fromValue(int(500'000)), 0.5 },
        SecondsCase{ "uint32", QVariant::fromValue(uint(3'000'000)), 3.0 },
        SecondsCase{ "double", QVariant::fromValue(2'500'000.0), 2.5 },
        SecondsCase{ "zero", QVariant::fromValue(qlonglong(0)), 0.0 },
        SecondsCase{ "negative", QVariant::fromValue(qlonglong(-1)), std::nullopt },
        SecondsCase{ "negative double", QVariant::fromValue(-0.5), std::nullopt },
        SecondsCase{ "not a number", QVariant::fromValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt },
        SecondsCase{ "infinite", QVariant::fromValue(std::numeric_limits<double>::infinity()), std::nullopt },
        SecondsCase{
            "beyond a year", QVariant::fromValue(qulonglong(366ULL * 24 * 3600 * 1'000'000 + 1)), std::nullopt },
        SecondsCase{ "largest uint64", QVariant::fromValue(std::numeric_limits<qulonglong>::max()), std::nullopt },
        SecondsCase{ "text", QVariant(QStringLiteral("1000")), std::nullopt },
        SecondsCase{ "Boolean", QVariant(true), std::nullopt }, SecondsCase{ "absent", QVariant(), std::nullopt }));

TEST(PlayerVolume, FullIsHundredAndLouderIsCapped)
{
    EXPECT_EQ(PlayerProperties::volumePercent(0.5), 50.0);
    EXPECT_EQ(PlayerProperties::volumePercent(0.0), 0.0);
    EXPECT_EQ(PlayerProperties::volumePercent(1.0), 100.0);
    // Too loud is capped but below zero is refused: 1.3 gives 100, while -0.1 gives no volume at
    // all.
    EXPECT_EQ(PlayerProperties::volumePercent(1.3), 100.0);
    // A whole number is accepted as well as a double, so an integer 1 means full volume and not
    // one percent.
    EXPECT_EQ(PlayerProperties::volumePercent(QVariant::fromValue(qlonglong(1))), 100.0);
    EXPECT_EQ(PlayerProperties::volumePercent(-0.1), std::nullopt);
    EXPECT_EQ(PlayerProperties::volumePercent(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(PlayerProperties::volumePercent(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(PlayerProperties::volumePercent(QStringLiteral("0.5")), std::nullopt);
}

TEST(PlayerReport, ReadsAFullAnswer)
{
    QVariantMap properties = metadata({
        { QStringLiteral("xesam:title"), QStringLiteral("Song") },
        { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("A"), QStringLiteral("B") } },
        { QStringLiteral("xesam:album"), QStringLiteral("Album") },
        { QStringLiteral("mpris:length"), QVariant::fromValue(qlonglong(200'000'000)) },
        { QStringLiteral("mpris:artUrl"), QStringLiteral("https://img.example/a.jpg") },
        { QStringLiteral("xesam:url"), QStringLiteral("https://open.spotify.com/track/abc") },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/com/spotify/track/abc") },
    });
    properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
    properties.insert(QStringLiteral("Position"), QVariant::fromValue(qlonglong(12'000'000)));
    properties.insert(QStringLiteral("Volume"), 0.42);
    properties.insert(QStringLiteral("Shuffle"), true);
    properties.insert(QStringLiteral("LoopStatus"), QStringLiteral("Playlist"));

    const PlayerReport report = PlayerReport::read(properties);
    EXPECT_FALSE(report.isEmpty);
    // The status is reported in lower case, whatever the case of the property.
    EXPECT_EQ(report.status, QStringLiteral("playing"));
    EXPECT_EQ(report.title, QStringLiteral("Song"));
    // Several artists are joined into one text with a comma and a space.
    EXPECT_EQ(report.artist, QStringLiteral("A, B"));
    EXPECT_EQ(report.album, QStringLiteral("Album"));
    EXPECT_EQ(report.duration, 200.0);
    EXPECT_EQ(report.position, 12.0);
    // EXPECT_EQ compares doubles exactly, so the conversion of 0.42 has to land on 42.0 itself.
    EXPECT_EQ(report.volume, 42.0);
    EXPECT_TRUE(report.shuffleOn());
    EXPECT_TRUE(report.repeatOn());
    EXPECT_EQ(report.artUrl, QStringLiteral("https://img.example/a.jpg"));
    EXPECT_EQ(report.url, QStringLiteral("https://open.spotify.com/track/abc"));
    EXPECT_EQ(report.trackId, QStringLiteral("/com/spotify/track/abc"));
}

TEST(PlayerReport, WrongTypesReadAsAbsent)
{
    // One element that is not text spoils the whole artist list: "A" next to 7 gives no artist,
    // not "A". The length is text here, so it is refused before its size matters.
    QVariantMap properties = metadata({
        { QStringLiteral("xesam:title"), 42 },
        { QStringLiteral("xesam:artist"), QVariantList{ QStringLiteral("A"), 7 } },
        { QStringLiteral("mpris:length"), QStringLiteral("200") },
    });
    properties.insert(QStringLiteral("PlaybackStatus"), 1);
    properties.insert(QStringLiteral("Shuffle"), QStringLiteral("true"));
    properties.insert(QStringLiteral("LoopStatus"), true);
    const PlayerReport report = PlayerReport::read(properties);
    EXPECT_EQ(report.status, std::nullopt);
    EXPECT_EQ(report.title, std::nullopt);
    EXPECT_EQ(report.artist, std::nullopt);
    EXPECT_EQ(report.duration, std::nullopt);
    // The text "true" does not count as a Boolean, and a shuffle state that could not be read
    // counts as off.
    EXPECT_FALSE(report.shuffleOn());
    EXPECT_FALSE(report.repeatOn());
}

TEST(PlayerReport, RepeatIsOnForTrackAndPlaylistLoops)
{
    const auto repeat = [](const char* loop) {
        return PlayerReport::read({ { QStringLiteral("LoopStatus"), QString::fromUtf8(loop) } }).repeatOn();
    };
    EXPECT_TRUE(repeat("Track"));
    EXPECT_TRUE(repeat("Playlist"));
    EXPECT_FALSE(repeat("None"));
    // Only the two known loop names switch repeat on; an unknown one such as "All" reads as off,
    // just like a missing property.
    EXPECT_FALSE(repeat("All"));
    EXPECT_FALSE(PlayerReport::read({}).repeatOn());
    EXPECT_TRUE(PlayerReport::read({}).isEmpty);
}

TEST(PlayerProperties, AnnouncementsMergeIntoWhatIsKnownWithoutTheOldPosition)
{
    // The starting state holds a value for each way an update can act: replaced (Metadata),
    // untouched (PlaybackStatus), invalidated (Volume) and outdated (Position).
    QVariantMap known = metadata({ { QStringLiteral("xesam:title"), QStringLiteral("Old") },
        { QStringLiteral("xesam:album"), QStringLiteral("Old album") } });
    known.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
    known.insert(QStringLiteral("Position"), QVariant::fromValue(qlonglong(5'000'000)));
    known.insert(QStringLiteral("Volume"), 0.5);

    // Metadata is replaced as a whole; Volume is invalidated.
    const QVariantMap changed = metadata({ { QStringLiteral("xesam:title"), QStringLiteral("New") } });
    PlayerProperties::merge(known, changed, { QStringLiteral("Volume") });
    // The merge has to come first, because announced works on the already updated map; it also
    // takes the change itself, which tells it whether the position is news.
    const PlayerReport report = PlayerReport::read(PlayerProperties::announced(known, changed));
    EXPECT_EQ(report.title, QStringLiteral("New"));
    EXPECT_EQ(report.album, std::nullopt);
    EXPECT_EQ(report.status, QStringLiteral("playing"));
    EXPECT_EQ(report.volume, std::nullopt);
    EXPECT_EQ(report.position, std::nullopt) << "the known position is stale by now";
    // The old position is held back from the report only; neither merge nor announced removes it
    // from the known map.
    EXPECT_TRUE(known.contains(QStringLiteral("Position")));

    const QVariantMap moved{ { QStringLiteral("Position"), QVariant::fromValue(qlonglong(9'000'000)) } };
    PlayerProperties::merge(known, moved, {});
    // Once the change carries a position of its own, it is reported: 9'000'000 microseconds read
    // as 9.0 seconds.
    EXPECT_EQ(PlayerReport::read(PlayerProperties::announced(known, moved)).position, 9.0);
}

} // namespace
