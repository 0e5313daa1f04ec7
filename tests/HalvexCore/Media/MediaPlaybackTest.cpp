/*
 * Feeds hand-made player reports to MediaPlayback and checks the state they leave behind.
 * applyAnswer() and applyAnnouncement() take a report with its source and a time and change the
 * MediaState in place; an answer also returns an ArtworkStep that says whether to clear the cover
 * and what to load. The order of calls matters, as a report is judged against the source, track
 * and playing flag left by earlier ones. The later tests check the conversions of cover addresses,
 * share links and numbers, which need no state.
 */
#include "HalvexCore/Media/MediaPlayback.h"

#include <gtest/gtest.h>

#include <limits>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// One fixed moment for the reports. Later times are written as offsets from it, so expected
// positions are exact and don't depend on when the tests run.
const Date start = dateFromUnixSeconds(1'700'000'000);

// A complete report at 10 of 200 seconds, the numbers behind the positions expected below. Volume,
// shuffle, loop status, track id and both addresses stay unset, so a test that is about one of
// them has to fill it in.
PlayerReport playing(const char* title, const char* status = "playing")
{
    PlayerReport report;
    report.isEmpty = false;
    report.status = QString::fromUtf8(status);
    report.title = QString::fromUtf8(title);
    report.artist = QStringLiteral("Artist");
    report.album = QStringLiteral("Album");
    report.duration = 200;
    report.position = 10;
    return report;
}

// Marked as not empty on purpose: an empty report is ignored, while this one has to be taken as
// news that the player stopped. Title and settings stay unset.
PlayerReport stoppedAnswer()
{
    PlayerReport report;
    report.isEmpty = false;
    report.status = QStringLiteral("stopped");
    return report;
}

TEST(MediaPlayback, AnEmptyAnswerChangesNothing)
{
    MediaState state;
    // Set beforehand so that a change would show: an answer that is applied clears this flag, as
    // the next test expects.
    state.permissionDenied = true;
    MediaPlayback::applyAnswer(state, MediaSource::spotify, PlayerReport{}, start);
    EXPECT_TRUE(state.permissionDenied);
    EXPECT_FALSE(state.source);
}

TEST(MediaPlayback, APlayingAnswerTakesTheStage)
{
    MediaState state;
    state.permissionDenied = true;
    PlayerReport report = playing("Song");
    report.volume = 30;
    report.shuffle = true;
    report.loopStatus = QStringLiteral("track");
    report.url = QStringLiteral("https://open.spotify.com/track/abc");
    report.trackId = QStringLiteral("/com/spotify/track/abc");
    MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);
    EXPECT_EQ(state.source, MediaSource::spotify);
    EXPECT_EQ(
        state.track, (MediaTrack{ QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Album"), 200 }));
    EXPECT_TRUE(state.isPlaying);
    EXPECT_TRUE(state.isLive());
    EXPECT_FALSE(state.permissionDenied);
    EXPECT_EQ(state.volume, 30);
    EXPECT_TRUE(state.shuffle);
    // The loop status "track" is what turns repeat on here.
    EXPECT_TRUE(state.repeatOn);
    EXPECT_EQ(state.shareURL, QUrl(QStringLiteral("https://open.spotify.com/track/abc")));
    EXPECT_EQ(state.trackId, QStringLiteral("/com/spotify/track/abc"));
    EXPECT_EQ(state.currentPosition(start), 10);
    // While playing, the position is the reported one plus the time since the report: 10 + 2.5 =
    // 12.5 seconds.
    EXPECT_EQ(state.currentPosition(start + 2500ms), 12.5);
}

TEST(MediaPlayback, MusicHasNoShareLink)
{
    MediaState state;
    PlayerReport report = playing("Song");
    // The same address is accepted for Spotify above, so only the source can be the reason that no
    // link is kept.
    report.url = QStringLiteral("https://open.spotify.com/track/abc");
    MediaPlayback::applyAnswer(state, MediaSource::music, report, start);
    EXPECT_EQ(state.shareURL, std::nullopt);
}

TEST(MediaPlayback, AStoppedShownPlayerIsForgottenButAStoppedOtherOneChangesNothing)
{
    MediaState state;
    PlayerReport report = playing("Song");
    report.shuffle = true;
    report.volume = 70;
    report.url = QStringLiteral("https://open.spotify.com/track/abc");
    MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);

    // Music stops: Spotify keeps the stage and its shuffle, volume and link.
    MediaPlayback::applyAnswer(state, MediaSource::music, stoppedAnswer(), start);
    EXPECT_EQ(state.source, MediaSource::spotify);
    EXPECT_TRUE(state.shuffle);
    EXPECT_EQ(state.volume, 70);
    EXPECT_TRUE(state.shareURL);

    // Spotify stops: forgotten; its answer's missing values turn shuffle off
    // and drop the link, the volume stays.
    const ArtworkStep step = MediaPlayback::applyAnswer(state, MediaSource::spotify, stoppedAnswer(), start);
    EXPECT_TRUE(step.clearImage);
    EXPECT_FALSE(state.source);
    EXPECT_FALSE(state.track);
    EXPECT_FALSE(state.isPlaying);
    EXPECT_FALSE(state.artworkKey);
    EXPECT_FALSE(state.shuffle);
    EXPECT_FALSE(state.shareURL);
    EXPECT_EQ(state.volume, 70);
}

TEST(MediaPlayback, AMissingStatusInAnAnswerCountsAsStopped)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Song"), start);
    PlayerReport report = playing("Song");
    // The title is still there, so the missing status alone makes the player count as stopped. An
    // announcement without a status is read differently: as paused.
    report.status.reset();
    MediaPlayback::applyAnswer(state, MediaSource::music, report, start);
    EXPECT_FALSE(state.source);
}

TEST(MediaPlayback, AnAnswerWithoutATitleForgetsTheShownPlayer)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Song"), start);
    // The status still says "playing"; the empty title is enough to drop the player.
    MediaPlayback::applyAnswer(state, MediaSource::music, playing(""), start);
    EXPECT_FALSE(state.source);
}

TEST(MediaPlayback, APausedPlayerDoesNotTakeTheStageFromAPlayingOneNorItsSettings)
{
    MediaState state;
    PlayerReport spotify = playing("Song");
    spotify.volume = 80;
    spotify.shuffle = true;
    MediaPlayback::applyAnswer(state, MediaSource::spotify, spotify, start);
    PlayerReport music = playing("Other", "paused");
    music.volume = 20;
    music.loopStatus = QStringLiteral("playlist");
    // The whole report is passed over, not just its title: if its settings were applied first, the
    // volume would read 20 instead of 80.
    MediaPlayback::applyAnswer(state, MediaSource::music, music, start);
    EXPECT_EQ(state.source, MediaSource::spotify);
    EXPECT_EQ(state.track->title, QStringLiteral("Song"));
    EXPECT_EQ(state.volume, 80);
    EXPECT_TRUE(state.shuffle);
    EXPECT_FALSE(state.repeatOn);
}

// A paused report is held back only by another player that is playing. With nothing playing, the
// later report wins and brings its own volume along.
TEST(MediaPlayback, OfTwoPausedPlayersTheLastAnswerIsShown)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::spotify, playing("Song", "paused"), start);
    PlayerReport music = playing("Other", "paused");
    music.volume = 20;
    MediaPlayback::applyAnswer(state, MediaSource::music, music, start);
    EXPECT_EQ(state.source, MediaSource::music);
    EXPECT_EQ(state.track->title, QStringLiteral("Other"));
    EXPECT_EQ(state.volume, 20);
}

TEST(MediaPlayback, APlayingPlayerTakesOverFromAPausedOne)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::spotify, playing("Song", "paused"), start);
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Other"), start);
    EXPECT_EQ(state.source, MediaSource::music);
    EXPECT_TRUE(state.isPlaying);
}

TEST(MediaPlayback, AnAnswerWithoutDurationKeepsItForTheSameTitleOnly)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Song"), start);
    PlayerReport same = playing("Song");
    // An unset duration is filled from the track already shown, but only if the title matches:
    // "Song" keeps its 200, while "Other" falls back to 0, which stands for an unknown length.
    // Otherwise a new track would be capped at the length of the previous one.
    same.duration.reset();
    MediaPlayback::applyAnswer(state, MediaSource::music, same, start);
    EXPECT_EQ(state.track->duration, 200);
    PlayerReport other = playing("Other");
    other.duration.reset();
    MediaPlayback::applyAnswer(state, MediaSource::music, other, start);
    EXPECT_EQ(state.track->duration, 0);
}

TEST(MediaPlayback, AnAnnouncementWithoutStatusCountsAsPaused)
{
    MediaState state;
    PlayerReport report = playing("Song");
    report.status.reset();
    // Differs from the 50 the state already holds, so a volume taken over from the announcement
    // would be noticed.
    report.volume = 10;
    MediaPlayback::applyAnnouncement(state, MediaSource::spotify, report, start);
    EXPECT_EQ(state.source, MediaSource::spotify);
    EXPECT_FALSE(state.isPlaying);
    EXPECT_EQ(state.volume, 50) << "announcements leave the volume to the query that follows";
}

TEST(MediaPlayback, AStoppedAnnouncementForgetsTheShownPlayer)
{
    MediaState state;
    MediaPlayback::applyAnnouncement(state, MediaSource::spotify, playing("Song"), start);
    // Music isn't the player shown, so its stop leaves Spotify in place; the same report from
    // Spotify then clears the source.
    MediaPlayback::applyAnnouncement(state, MediaSource::music, stoppedAnswer(), start);
    EXPECT_EQ(state.source, MediaSource::spotify);
    MediaPlayback::applyAnnouncement(state, MediaSource::spotify, stoppedAnswer(), start);
    EXPECT_FALSE(state.source);
}

TEST(MediaPlayback, PausingKeepsThePositionReachedAndItStandsStill)
{
    MediaState state;
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Song"), start);
    PlayerReport paused = playing("Song", "paused");
    // With no position in the report, the one reached by then is worked out from the earlier
    // answer: 10 + 4 = 14 seconds. It has to be taken before the playing flag goes off, or the
    // four seconds would be lost.
    paused.position.reset();
    MediaPlayback::applyAnswer(state, MediaSource::music, paused, start + 4s);
    EXPECT_EQ(state.currentPosition(start + 4s), 14);
    EXPECT_EQ(state.currentPosition(start + 60s), 14);
}

TEST(MediaPlayback, ThePositionNeverPassesTheDurationNorFallsBelowZero)
{
    MediaState state;
    EXPECT_EQ(state.currentPosition(start), 0) << "no track";
    MediaPlayback::applyAnswer(state, MediaSource::music, playing("Song"), start);
    // 10 + 3600 seconds would be far past the end, so the result is capped at the duration of 200.
    EXPECT_EQ(state.currentPosition(start + 1h), 200);
    state.position = -5;
    // Once paused, no elapsed time is added, and the values written straight into the state reach
    // the limits unchanged.
    state.isPlaying = false;
    EXPECT_EQ(state.currentPosition(start), 0);
    // NaN compares false with everything, so a plain minimum and maximum may let it through; it
    // has to come out as 0.
    state.position = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(state.currentPosition(start), 0);
    state.position = 500;
    state.track->duration = 0; // unknown length: not capped
    EXPECT_EQ(state.currentPosition(start), 500);
}

TEST(MediaPlayback, ACoverIsLoadedOncePerKey)
{
    MediaState state;
    PlayerReport report = playing("Song");
    report.artUrl = QStringLiteral("https://img.example/1.jpg");
    ArtworkStep step = MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);
    EXPECT_TRUE(step.clearImage);
    EXPECT_EQ(step.load, QUrl(QStringLiteral("https://img.example/1.jpg")));
    // The key joins source, title and album. The artist is not part of it, which is why the next
    // answer neither clears nor loads.
    EXPECT_EQ(state.artworkKey, QStringLiteral("spotify|Song|Album"));

    // The same title and album with another artist reuse the cover.
    report.artist = QStringLiteral("Someone else");
    step = MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);
    EXPECT_FALSE(step.clearImage);
    EXPECT_FALSE(step.load);

    // The same track on the other player is another key.
    report.status = QStringLiteral("playing");
    step = MediaPlayback::applyAnswer(state, MediaSource::music, report, start);
    EXPECT_TRUE(step.clearImage);
    EXPECT_TRUE(step.load);
}

// Clearing and loading are separate steps. A new key clears the old cover even when no address is
// known yet; the address that follows under the same key only loads, and repeating it does
// nothing.
TEST(MediaPlayback, ACoverAddressThatComesLaterIsLoaded)
{
    MediaState state;
    ArtworkStep step = MediaPlayback::applyAnswer(state, MediaSource::spotify, playing("Song"), start);
    EXPECT_TRUE(step.clearImage);
    EXPECT_FALSE(step.load);
    PlayerReport report = playing("Song");
    report.artUrl = QStringLiteral("file:///tmp/cover.png");
    step = MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);
    EXPECT_FALSE(step.clearImage);
    EXPECT_EQ(step.load, QUrl(QStringLiteral("file:///tmp/cover.png")));
    step = MediaPlayback::applyAnswer(state, MediaSource::spotify, report, start);
    EXPECT_FALSE(step.load);
}

TEST(MediaPlayback, ACoverFromAnotherSchemeIsNeverLoaded)
{
    MediaState state;
    PlayerReport report = playing("Song");
    report.artUrl = QStringLiteral("ftp://example.com/a.png");
    const ArtworkStep step = MediaPlayback::applyAnswer(state, MediaSource::music, report, start);
    // The track is new, so the old cover goes although the new address is refused; keeping it
    // would show the wrong picture.
    EXPECT_TRUE(step.clearImage);
    EXPECT_FALSE(step.load);
}

struct LocationCase {
    const char* address;
    const char* url; // nullptr: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes instead of its address.
void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.address;
}

class CoverLocations : public testing::TestWithParam<LocationCase> { };

TEST_P(CoverLocations, AreHttpOrLocalFiles)
{
    const auto location = MediaPlayback::artworkLocation(QString::fromUtf8(GetParam().address));
    if (!GetParam().url) {
        EXPECT_FALSE(location);
    } else {
        EXPECT_EQ(location, QUrl(QString::fromUtf8(GetParam().url)));
    }
}

// Accepted addresses are compared as QUrl values, so scheme and host match in lower case and "%20"
// equals a blank. For files, an empty host and "localhost" both mean this machine, and the host is
// dropped from the result. Another host, a relative path or a query is refused, as are a web
// address without a host and a bare path without a scheme.
INSTANTIATE_TEST_SUITE_P(Table, CoverLocations,
    testing::Values(LocationCase{ "https://i.scdn.co/image/ab67", "https://i.scdn.co/image/ab67" },
        LocationCase{ "http://127.0.0.1:8080/a.png", "http://127.0.0.1:8080/a.png" },
        LocationCase{ "HTTPS://Example.com/a.png", "https://example.com/a.png" },
        LocationCase{ "file:///home/u/cover%20art.jpg", "file:///home/u/cover art.jpg" },
        LocationCase{ "file://localhost/tmp/a.png", "file:///tmp/a.png" },
        LocationCase{ "file://otherhost/tmp/a.png", nullptr }, LocationCase{ "file:relative.png", nullptr },
        LocationCase{ "file:///tmp/a.png?x=1", nullptr }, LocationCase{ "/tmp/a.png", nullptr },
        LocationCase{ "ftp://example.com/a.png", nullptr }, LocationCase{ "data:image/png;base64,AAAA", nullptr },
        LocationCase{ "https:///nohost", nullptr }, LocationCase{ "", nullptr },
        LocationCase{ "https://exa mple.com/", nullptr }));

struct ShareCase {
    const char* link;
    bool shared;
};

void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.link;
}

class ShareLinks : public testing::TestWithParam<ShareCase> { };

// An accepted link has to come back exactly as it was given, query included, as with "?si=1".
TEST_P(ShareLinks, AreSpotifyWebLinksOnly)
{
    const auto url = MediaPlayback::spotifyWebURL(QString::fromUtf8(GetParam().link));
    EXPECT_EQ(url.has_value(), GetParam().shared);
    if (url) {
        EXPECT_EQ(url->toString(), QString::fromUtf8(GetParam().link));
    }
}

// The refused rows each break one condition: a path beyond "/", https, the exact host rather than
// a prefix of it, no user name, no port. A Spotify URI and a local file are no web links at all.
INSTANTIATE_TEST_SUITE_P(Table, ShareLinks,
    testing::Values(ShareCase{ "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", true },
        ShareCase{ "https://open.spotify.com/episode/x?si=1", true }, ShareCase{ "https://open.spotify.com/", false },
        ShareCase{ "http://open.spotify.com/track/a", false },
        ShareCase{ "https://open.spotify.com.evil/track/a", false },
        ShareCase{ "https://user@open.spotify.com/track/a", false },
        ShareCase{ "https://open.spotify.com:8443/track/a", false }, ShareCase{ "spotify:track:abc", false },
        ShareCase{ "file:///home/u/song.mp3", false }, ShareCase{ "", false }));

TEST(MediaNumbers, WholeNumbersCutTowardZeroAndRefuseWhatDoesNotFit)
{
    EXPECT_EQ(MediaPlayback::wholeNumber(40.7), 40);
    // Cut toward zero, not rounded down, which would give -4.
    EXPECT_EQ(MediaPlayback::wholeNumber(-3.9), -3);
    EXPECT_EQ(MediaPlayback::wholeNumber(0), 0);
    EXPECT_EQ(MediaPlayback::wholeNumber(9.2e18), std::int64_t(9.2e18));
    // The range is not symmetric: -2^63 is the smallest int64 and fits, while +2^63 is one more
    // than the largest. As a double the largest int64 rounds up to 2^63, so the upper limit has to
    // exclude that value; casting it would be undefined behaviour.
    EXPECT_EQ(MediaPlayback::wholeNumber(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(MediaPlayback::wholeNumber(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(MediaPlayback::wholeNumber(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(MediaPlayback::wholeNumber(-std::numeric_limits<double>::infinity()), std::nullopt);

    // The seconds are cut to a whole number before they are multiplied: 83.9 becomes 83 and then
    // 83,000,000, not 83,900,000.
    EXPECT_EQ(MediaPlayback::positionMicroseconds(83.9), 83'000'000);
    EXPECT_EQ(MediaPlayback::positionMicroseconds(9.2e12), std::int64_t(9'200'000'000'000'000'000));
    // The seconds fit into an int64 by themselves, but times 1,000,000 they give 9.3e18, above the
    // limit of about 9.22e18. So the product has to be checked too, not only the input.
    EXPECT_EQ(MediaPlayback::positionMicroseconds(9.3e12), std::nullopt);
    EXPECT_EQ(MediaPlayback::positionMicroseconds(std::numeric_limits<double>::infinity()), std::nullopt);
}

} // namespace
