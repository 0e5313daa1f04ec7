/*
 * Checks the media service's rules without a real bus: a fake MPRIS bus, cover loader and
 * application list stand in for the outside, and time moves when a test says so. A test makes
 * players appear, answers the queries that result, and then compares what the service shows with
 * what it sent. Queries and commands stay open on the fake bus until the test answers or finishes
 * them, so the moment between request and reply can be examined as well. Order therefore matters:
 * while one query is unanswered, the next one is held back.
 */
#include "Halvex/Services/Media/MediaService.h"

#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlayerApps.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvex {
namespace {

using namespace std::chrono_literals;

const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");
// This player and the next share MediaSource::music, so the tests can let two of them compete for
// one source.
const QString mpv = QStringLiteral("org.mpris.MediaPlayer2.mpv");
const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");

// Defaults describe a playing track of 200 s at 10 s with half volume. Tests override single
// fields with designated initialisers, which have to follow the order of declaration.
struct Track {
    const char* title = "Song";
    const char* status = "Playing";
    qlonglong lengthUs = 200'000'000;
    qlonglong positionUs = 10'000'000;
    double volume = 0.5;
    const char* artUrl = nullptr;
    const char* url = nullptr;
    const char* album = "Album";
};

// The track id is the same for all tracks made here, so tests that change tracks do it by title
// and cover. It is a plain string, where the fake player on the real bus sends an object path.
QVariantMap metadataOf(const Track& t)
{
    QVariantMap metadata{ { QStringLiteral("xesam:title"), QString::fromUtf8(t.title) },
        { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("Artist") } },
        { QStringLiteral("xesam:album"), QString::fromUtf8(t.album) }, { QStringLiteral("mpris:length"), t.lengthUs },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/org/example/track/1") } };
    // Null leaves the key out altogether, as a player does that has no cover to offer.
    if (t.artUrl)
        metadata.insert(QStringLiteral("mpris:artUrl"), QString::fromUtf8(t.artUrl));
    if (t.url)
        metadata.insert(QStringLiteral("xesam:url"), QString::fromUtf8(t.url));
    return metadata;
}

// The shape of a player's answer to a query for all its properties. answerOf({}) is the default
// track, playing.
QVariantMap answerOf(const Track& t)
{
    return { { QStringLiteral("PlaybackStatus"), QString::fromUtf8(t.status) },
        { QStringLiteral("Metadata"), metadataOf(t) }, { QStringLiteral("Position"), t.positionUs },
        { QStringLiteral("Volume"), t.volume }, { QStringLiteral("Shuffle"), false },
        { QStringLiteral("LoopStatus"), QStringLiteral("None") } };
}

// Position, volume, shuffle and loop status are missing on purpose: an answer does not have to be
// complete.
QVariantMap stoppedAnswer()
{
    return { { QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped") },
        { QStringLiteral("Metadata"), QVariantMap{} } };
}

class MediaServiceTest : public ::testing::Test {
protected:
    MediaServiceTest()
    {
        // Connected after the service is built, so the count starts with what happens in the test
        // itself.
        QObject::connect(&service, &MediaService::changed, [this] { ++changes; });
    }

    // A player appears and answers its first query.
    void show(const QString& name, const Track& track = {})
    {
        bus.appear(name);
        // Calling this while another query is open fails here, since the new player's query would
        // have to wait its turn. A failed ASSERT leaves this helper but not the test that called
        // it.
        ASSERT_EQ(bus.queries.size(), 1U);
        ASSERT_EQ(bus.queries.front().busName, name);
        bus.answer(answerOf(track));
    }

    // The volume the last command set, as the service wrote it.
    const MprisCommand& lastCommand() const { return bus.sent.back().command; }

    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    std::unique_ptr<FakeMprisBus> ownBus = std::make_unique<FakeMprisBus>();
    std::unique_ptr<FakeArtworkLoader> ownCovers = std::make_unique<FakeArtworkLoader>();
    std::unique_ptr<FakePlayerApps> ownApps = std::make_unique<FakePlayerApps>();
    // The references are bound before the service below takes over the objects. Members are
    // initialised in order of declaration, so these lines have to stay between the unique_ptrs and
    // the service.
    FakeMprisBus& bus = *ownBus;
    FakeArtworkLoader& covers = *ownCovers;
    FakePlayerApps& apps = *ownApps;
    // From here on the three unique_ptrs are empty; tests reach the fakes through the references.
    MediaService service{ std::move(ownBus), std::move(ownCovers), std::move(ownApps), clock, scheduler };
    int changes = 0;
};

TEST_F(MediaServiceTest, StartsFollowingTheBusWithNothingShown)
{
    // Nobody called a start method: building the service is enough.
    EXPECT_TRUE(bus.started);
    EXPECT_FALSE(service.source());
    EXPECT_FALSE(service.isLive());
    // The volume shown before any player has reported one.
    EXPECT_EQ(service.volume(), 50.0);
    EXPECT_TRUE(bus.queries.empty());
    service.refreshAll();
    EXPECT_TRUE(bus.queries.empty()) << "no player runs, so none is asked";
}

TEST_F(MediaServiceTest, AnAppearingPlayerIsAskedAndShown)
{
    show(spotify, { .url = "https://open.spotify.com/track/abc" });
    EXPECT_EQ(service.source(), MediaSource::spotify);
    EXPECT_EQ(service.track()->title, QStringLiteral("Song"));
    EXPECT_EQ(service.track()->duration, 200);
    EXPECT_TRUE(service.isLive());
    EXPECT_EQ(service.volume(), 50);
    EXPECT_EQ(service.shareURL(), QUrl(QStringLiteral("https://open.spotify.com/track/abc")));
    // One answer brings track, status, volume and position, but a single changed signal.
    EXPECT_EQ(changes, 1);
    clock.advance(3s);
    // 10 s from the answer and 3 s of playing make 13 s.
    EXPECT_DOUBLE_EQ(service.currentPosition(), 13);
}

TEST_F(MediaServiceTest, AsksOnePlayerAtATimeInOrder)
{
    bus.appear(spotify);
    bus.appear(mpv);
    // Four queries are now wanted: one for each player that appeared, then one for each from
    // refreshAll. One is sent and the others wait, so the answers below release them one by one.
    service.refreshAll();
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, spotify);
    bus.answer(answerOf({}));
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, mpv);
    bus.answer(answerOf({ .status = "Paused" }));
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, spotify) << "refreshAll: Spotify first";
    bus.answer(answerOf({}));
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, mpv);
    bus.answer(answerOf({ .status = "Paused" }));
    EXPECT_TRUE(bus.queries.empty());
}

TEST_F(MediaServiceTest, ANotShownPlayersAnswerNeverOverwritesTheShownPlayersSettings)
{
    show(spotify, { .volume = 0.8 });
    bus.appear(mpv);
    // Volume, shuffle and loop status all differ from what Spotify reported, so taking over any
    // one of them would show.
    QVariantMap paused = answerOf({ .title = "Other", .status = "Paused", .volume = 0.2 });
    paused.insert(QStringLiteral("Shuffle"), true);
    paused.insert(QStringLiteral("LoopStatus"), QStringLiteral("Playlist"));
    bus.answer(paused);
    EXPECT_EQ(service.source(), MediaSource::spotify);
    EXPECT_EQ(service.volume(), 80);
    EXPECT_FALSE(service.shuffle());
    EXPECT_FALSE(service.repeatOn());
}

TEST_F(MediaServiceTest, AnAnnouncedTrackIsShownAtOnceAndTheStateIsAskedAgain)
{
    show(spotify);
    const int before = changes;
    // Status and position are not part of the announcement. The title and length show at once,
    // from the signal alone.
    bus.announce(
        spotify, { { QStringLiteral("Metadata"), metadataOf({ .title = "Next song", .lengthUs = 100'000'000 }) } });
    EXPECT_EQ(service.track()->title, QStringLiteral("Next song"));
    EXPECT_EQ(service.track()->duration, 100);
    EXPECT_TRUE(service.isPlaying()) << "the status known from the answer still holds";
    EXPECT_EQ(changes, before + 1);
    // The query goes out without the scheduler being advanced: the delay after commands does not
    // apply to announcements.
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, spotify);
}

TEST_F(MediaServiceTest, AnnouncedPausingStopsThePositionWhereItWas)
{
    show(mpv);
    clock.advance(4s);
    // The announcement carries no position, so the service has to settle it at that moment: 10 s +
    // 4 s = 14 s. The next ten seconds must not be added.
    bus.announce(mpv, { { QStringLiteral("PlaybackStatus"), QStringLiteral("Paused") } });
    EXPECT_FALSE(service.isPlaying());
    clock.advance(10s);
    EXPECT_DOUBLE_EQ(service.currentPosition(), 14);
}

TEST_F(MediaServiceTest, ASeekedSignalMovesThePosition)
{
    show(mpv);
    // 120'000'000 µs is 120 s. The jump is shown without waiting for the query it causes.
    bus.jump(mpv, 120'000'000);
    EXPECT_DOUBLE_EQ(service.currentPosition(), 120);
    EXPECT_EQ(bus.queries.size(), 1U);
}

TEST_F(MediaServiceTest, QuittingTheShownPlayerForgetsItQuittingAnotherChangesNothing)
{
    show(spotify, { .artUrl = "https://img.example/1.jpg" });
    // The cover has to be there first, so that its staying and its going can both be seen below.
    covers.complete(0, QImage(4, 4, QImage::Format_RGB32));
    bus.appear(mpv);
    bus.answer(answerOf({ .title = "Other", .status = "Paused" }));
    bus.vanish(mpv);
    EXPECT_EQ(service.source(), MediaSource::spotify);
    EXPECT_FALSE(service.artwork().isNull());
    bus.vanish(spotify);
    EXPECT_FALSE(service.source());
    EXPECT_FALSE(service.track());
    EXPECT_FALSE(service.isPlaying());
    EXPECT_TRUE(service.artwork().isNull());
    EXPECT_FALSE(service.isRunning(MediaSource::spotify));
    // mpv has already left, so there is no other running player that might be playing.
    EXPECT_TRUE(bus.queries.empty()) << "nothing is asked after a player quits";
}

// A pair of players for the case that the shown one quits while the other has begun to play
// unnoticed.
struct TwoPlayers {
    QString shown; // playing, and quits
    QString other; // paused when it appeared, has started without announcing it
    MediaSource otherSource;
};

void PrintTo(const TwoPlayers& c, std::ostream* os)
{
    *os << c.shown.toStdString() << " quits, " << c.other.toStdString() << " plays";
}

// Takes its players from the table, with the same fakes and helpers as the other tests.
class WhenTheShownPlayerQuits : public MediaServiceTest, public ::testing::WithParamInterface<TwoPlayers> { };

TEST_P(WhenTheShownPlayerQuits, ThePlayerStillPlayingIsAskedOnceAndShown)
{
    const TwoPlayers& c = GetParam();
    show(c.shown);
    bus.appear(c.other);
    ASSERT_TRUE(bus.answer(answerOf({ .title = "Other", .status = "Paused" })));
    ASSERT_EQ(service.track()->title, QStringLiteral("Song"));
    // An open query here would hold back the one expected after the quit, and the count below
    // would mean something else.
    ASSERT_TRUE(bus.queries.empty());

    // The service last heard that the other player was paused. It cannot show it on that
    // knowledge, so it shows nothing and asks.
    bus.vanish(c.shown);
    EXPECT_FALSE(service.track());
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, c.other);
    // The status is left at its default, Playing; this answer is the first the service hears of
    // it.
    ASSERT_TRUE(bus.answer(answerOf({ .title = "Other", .positionUs = 30'000'000 })));
    EXPECT_EQ(service.source(), c.otherSource);
    EXPECT_EQ(service.track()->title, QStringLiteral("Other"));
    EXPECT_TRUE(service.isPlaying());
    EXPECT_DOUBLE_EQ(service.currentPosition(), 30);
    EXPECT_TRUE(bus.queries.empty()) << "asked once";

    // The other one leaving too leaves nobody to ask.
    bus.vanish(c.other);
    EXPECT_FALSE(service.source());
    EXPECT_TRUE(bus.queries.empty());
}

// The pairs cover a change from Spotify to music, from one music player to another, where the
// source stays and the bus name behind it changes, and from music to Spotify.
INSTANTIATE_TEST_SUITE_P(Pairs, WhenTheShownPlayerQuits,
    ::testing::Values(TwoPlayers{ spotify, mpv, MediaSource::music }, TwoPlayers{ mpv, vlc, MediaSource::music },
        TwoPlayers{ mpv, spotify, MediaSource::spotify }));

TEST_F(MediaServiceTest, APlayerThatStartsPlayingBecomesTheMusicPlayerAndTakesOver)
{
    show(mpv, { .status = "Paused" });
    bus.appear(vlc);
    bus.answer(stoppedAnswer());
    // A stopped newcomer does not push out the paused player already behind the source.
    EXPECT_EQ(service.busName(MediaSource::music), mpv);
    // Playing is what moves the source to vlc. Title and status are taken from the announcement,
    // before the query it causes is answered.
    bus.announce(vlc,
        { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") },
            { QStringLiteral("Metadata"), metadataOf({ .title = "Radio" }) } });
    EXPECT_EQ(service.busName(MediaSource::music), vlc);
    EXPECT_EQ(service.source(), MediaSource::music);
    EXPECT_EQ(service.track()->title, QStringLiteral("Radio"));
    EXPECT_TRUE(service.isPlaying());
    // Commands now go to the new player.
    bus.answer(answerOf({ .title = "Radio" }));
    service.nextTrack();
    ASSERT_EQ(bus.sent.size(), 1U);
    // mpv still runs, so this shows that commands follow the bus name now behind the source.
    EXPECT_EQ(bus.sent.back().busName, vlc);
}

TEST_F(MediaServiceTest, AnAnnouncementOfAnotherPlayerIsOnlyRemembered)
{
    show(spotify);
    bus.appear(mpv);
    bus.answer(answerOf({ .status = "Paused" }));
    bus.appear(vlc);
    bus.answer(answerOf({ .status = "Paused" }));
    const int before = changes;
    // vlc is neither shown nor behind a source: mpv, which came first, holds music, and a paused
    // vlc does not take it over.
    bus.announce(vlc, { { QStringLiteral("Metadata"), metadataOf({ .title = "Elsewhere" }) } });
    EXPECT_EQ(changes, before);
    EXPECT_TRUE(bus.queries.empty()) << "only the players behind a source are asked";
}

TEST_F(MediaServiceTest, ARefusedQuerySetsThePermissionHintAndTheNextAnswerClearsIt)
{
    bus.appear(spotify);
    bus.answer({}, MprisResult::refused);
    EXPECT_TRUE(service.permissionDenied());
    // Permission may have been given in the meantime, so a refusal does not keep the service from
    // asking again.
    service.refresh(MediaSource::spotify);
    bus.answer(answerOf({}));
    EXPECT_FALSE(service.permissionDenied());
}

TEST_F(MediaServiceTest, AFailedQueryChangesNothing)
{
    show(spotify);
    service.refresh(MediaSource::spotify);
    const int before = changes;
    // Unlike a refusal, a plain failure sets no hint, and the player stays shown with what was
    // last known.
    bus.answer({}, MprisResult::failed);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(service.source(), MediaSource::spotify);
}

// One row of the table. The check gets both the service and the command, since a command changes
// the shown state and also goes out to the player.
struct CommandCase {
    const char* name;
    std::function<void(MediaService&)> act;
    MprisCommand::Kind kind;
    std::function<void(const MediaService&, const MprisCommand&)> check;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class MediaCommands : public MediaServiceTest, public testing::WithParamInterface<CommandCase> { };

// The check runs before finishCommand, so what it sees in the service cannot come from a reply.
TEST_P(MediaCommands, ChangeAtOnceGoToTheShownPlayerAndAskAgainLater)
{
    show(spotify);
    GetParam().act(service);
    ASSERT_EQ(bus.sent.size(), 1U);
    EXPECT_EQ(bus.sent.back().busName, spotify);
    EXPECT_EQ(lastCommand().kind, GetParam().kind);
    GetParam().check(service, lastCommand());
    // The 350 ms count from the end of the command and not from the call: 349 ms bring no query,
    // one more does.
    bus.finishCommand();
    scheduler.advance(349ms);
    EXPECT_TRUE(bus.queries.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, spotify);
}

// Next and previous have nothing to check beyond their kind, because the service cannot know the
// coming track.
INSTANTIATE_TEST_SUITE_P(Table, MediaCommands,
    testing::Values(CommandCase{ "playPause", [](MediaService& s) { s.playPause(); }, MprisCommand::Kind::playPause,
                        [](const MediaService& s, const MprisCommand&) { EXPECT_FALSE(s.isPlaying()); } },
        CommandCase{ "next", [](MediaService& s) { s.nextTrack(); }, MprisCommand::Kind::next,
            [](const MediaService&, const MprisCommand&) {} },
        CommandCase{ "previous", [](MediaService& s) { s.previousTrack(); }, MprisCommand::Kind::previous,
            [](const MediaService&, const MprisCommand&) {} },
        CommandCase{ "shuffle", [](MediaService& s) { s.toggleShuffle(); }, MprisCommand::Kind::setShuffle,
            [](const MediaService& s, const MprisCommand& c) {
                EXPECT_TRUE(s.shuffle());
                EXPECT_TRUE(c.shuffle);
            } },
        CommandCase{ "repeat on", [](MediaService& s) { s.toggleRepeat(); }, MprisCommand::Kind::setLoopStatus,
            [](const MediaService& s, const MprisCommand& c) {
                // The default answer has LoopStatus None, so the first toggle turns repeat on,
                // which is sent as Playlist.
                EXPECT_TRUE(s.repeatOn());
                EXPECT_EQ(c.loopStatus, QStringLiteral("Playlist"));
            } },
        CommandCase{ "seek", [](MediaService& s) { s.seek(83.9); }, MprisCommand::Kind::setPosition,
            [](const MediaService& s, const MprisCommand& c) {
                // The service keeps the fraction for its own display, while the command carries
                // whole seconds: 83.9 becomes 83'000'000 µs.
                EXPECT_DOUBLE_EQ(s.currentPosition(), 83.9);
                EXPECT_EQ(c.position, 83'000'000);
                EXPECT_EQ(c.trackId, QStringLiteral("/org/example/track/1"));
            } }));

TEST_F(MediaServiceTest, RepeatTurnedOffSendsNoneAfterTheCommandBefore)
{
    show(spotify);
    service.toggleRepeat();
    // The second toggle changes the shown state at once, but its command waits until the first one
    // is finished.
    service.toggleRepeat();
    EXPECT_FALSE(service.repeatOn());
    EXPECT_EQ(bus.sent.size(), 1U) << "one call at a time";
    bus.finishCommand();
    ASSERT_EQ(bus.sent.size(), 2U);
    // The waiting command carries the state after both toggles.
    EXPECT_EQ(lastCommand().loopStatus, QStringLiteral("None"));
}

TEST_F(MediaServiceTest, ARefusedCommandSetsThePermissionHintAfterTheDelay)
{
    show(spotify);
    service.nextTrack();
    bus.finishCommand(MprisResult::refused);
    EXPECT_FALSE(service.permissionDenied());
    // The hint shares the 350 ms that a finished command waits before the state is asked again.
    scheduler.advance(350ms);
    EXPECT_TRUE(service.permissionDenied());
}

TEST_F(MediaServiceTest, WithoutAShownPlayerCommandsSendNothing)
{
    // No player has appeared, so there is no source a command could go to.
    service.playPause();
    service.nextTrack();
    service.toggleShuffle();
    service.seek(10);
    service.setVolume(30);
    // Longer than the 120 ms for which a volume change is held back, so a late command would be
    // caught too.
    scheduler.advance(1s);
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_TRUE(service.shuffle()) << "the change made at once stays";
}

TEST_F(MediaServiceTest, ASeekThatDoesNotFitDoesNothing)
{
    show(spotify);
    const int before = changes;
    // NaN has no place on the time line, and 1e300 s is far beyond what a 64-bit count of
    // microseconds can hold. Both have to be turned away before the conversion to an integer.
    service.seek(std::numeric_limits<double>::quiet_NaN());
    service.seek(1e300);
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_EQ(changes, before);
    // Still the 10 s from the answer: a rejected seek does not touch the shown position either.
    EXPECT_DOUBLE_EQ(service.currentPosition(), 10);
}

TEST_F(MediaServiceTest, VolumeChangesWithinTheDelayGoOutAsOneCommandWithTheLastValue)
{
    show(spotify);
    service.setVolume(20);
    service.setVolume(35.5);
    scheduler.advance(119ms);
    EXPECT_TRUE(bus.sent.empty());
    // The delay runs from the first change and is not started anew: set after 119 ms, this value
    // goes out 1 ms later. Otherwise a slider kept moving would hold back the command for as long
    // as it moves.
    service.setVolume(40.7);
    // The service shows the exact value, while the player gets whole percent: 40.7 is cut to 40
    // and sent as 0.40.
    EXPECT_EQ(service.volume(), 40.7);
    scheduler.advance(1ms);
    ASSERT_EQ(bus.sent.size(), 1U);
    EXPECT_EQ(lastCommand().kind, MprisCommand::Kind::setVolume);
    EXPECT_DOUBLE_EQ(lastCommand().volume, 0.40);
    bus.finishCommand();
    scheduler.advance(1s);
    EXPECT_TRUE(bus.queries.empty()) << "the volume is not asked again";

    // 40.2 is 40 again: nothing goes out.
    service.setVolume(40.2);
    // The comparison is made on the whole percent last sent, 40, and not on the 40.7 that was set.
    scheduler.advance(120ms);
    EXPECT_EQ(bus.sent.size(), 1U);
}

TEST_F(MediaServiceTest, AVolumeNoPlayerTookCanBeSetAgain)
{
    show(spotify);
    service.setVolume(40);
    scheduler.advance(120ms);
    // A failed command must not count as sent. Otherwise the same 40 would be taken for a
    // repetition and left out.
    bus.finishCommand(MprisResult::failed);
    service.setVolume(40);
    scheduler.advance(120ms);
    EXPECT_EQ(bus.sent.size(), 2U);
    bus.finishCommand();

    // Nothing shown: nothing is sent, and nothing is recorded either.
    bus.vanish(spotify);
    service.setVolume(60);
    // The delay runs out with nobody to send to. The 60 must not be remembered as sent, or the
    // same value would be held back from the player that appears next.
    scheduler.advance(120ms);
    EXPECT_EQ(bus.sent.size(), 2U);
    show(spotify);
    service.setVolume(60);
    scheduler.advance(120ms);
    // The two attempts at 40 and now the 60; the one made without a player is not among them.
    ASSERT_EQ(bus.sent.size(), 3U);
    EXPECT_DOUBLE_EQ(lastCommand().volume, 0.60);
}

TEST_F(MediaServiceTest, ACoverIsLoadedOncePerTrackAndALateOneIsDropped)
{
    show(spotify, { .artUrl = "https://img.example/1.jpg" });
    ASSERT_EQ(covers.requests.size(), 1U);
    EXPECT_EQ(covers.requests[0].url, QUrl(QStringLiteral("https://img.example/1.jpg")));
    service.refresh(MediaSource::spotify);
    bus.answer(answerOf({ .artUrl = "https://img.example/1.jpg" }));
    EXPECT_EQ(covers.requests.size(), 1U) << "the same track asks for its cover once";

    // The track changes before the first cover arrives.
    bus.announce(
        spotify, { { QStringLiteral("Metadata"), metadataOf({ .title = "Two", .artUrl = "file:///tmp/2.png" }) } });
    // The new track has the same track id as the old one, so the id alone does not decide whether
    // a cover is asked for. A file address is accepted like an https one.
    ASSERT_EQ(covers.requests.size(), 2U);
    // The first cover arrives after its track has gone; showing it would put the wrong picture
    // next to the new title.
    covers.complete(0, QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(service.artwork().isNull());
    const int before = changes;
    // The sizes differ, 4 and 8 pixels, so the width tells which picture is shown.
    covers.complete(1, QImage(8, 8, QImage::Format_RGB32));
    EXPECT_EQ(service.artwork().width(), 8);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(MediaServiceTest, AFailedCoverLeavesThePlaceholderAndOtherSchemesAreNotAsked)
{
    show(mpv, { .artUrl = "https://img.example/1.jpg" });
    // A null image is how the loader reports that there is no cover.
    covers.complete(0, QImage());
    EXPECT_TRUE(service.artwork().isNull());
    bus.announce(
        mpv, { { QStringLiteral("Metadata"), metadataOf({ .title = "Two", .artUrl = "data:image/png;base64,AA" }) } });
    // The one request is the earlier https one; the data address never reaches the loader.
    EXPECT_EQ(covers.requests.size(), 1U);
}

TEST_F(MediaServiceTest, AnAnswerAfterTheServiceIsGoneIsDropped)
{
    // The bus outlives the service here, as a call in flight may.
    FakeMprisBus otherBus;
    // The service owns the bus it is given and destroys it with itself. This wrapper is what it
    // gets to own, while the calls and their callbacks go on to otherBus, which lives until the
    // test ends.
    struct Borrowed final : MprisBus {
        explicit Borrowed(FakeMprisBus& bus) : bus(bus)
        {
            // Signal to signal: a player appearing on otherBus looks to the service as if it
            // appeared on its own bus. The other signals are not needed here.
            connect(&bus, &MprisBus::playerAppeared, this, &MprisBus::playerAppeared);
        }
        // Nothing to start, because the test makes the player appear by hand.
        void start() override { }
        void query(const QString& name, std::function<void(MprisResult, QVariantMap)> done) override
        {
            bus.query(name, std::move(done));
        }
        void send(const QString& name, const MprisCommand& command, std::function<void(MprisResult)> done) override
        {
            bus.send(name, command, std::move(done));
        }
        void identify(const QString& name, std::function<void(QString)> done) override
        {
            bus.identify(name, std::move(done));
        }
        FakeMprisBus& bus;
    };
    auto gone = std::make_unique<MediaService>(std::make_unique<Borrowed>(otherBus),
        std::make_unique<FakeArtworkLoader>(), std::make_unique<FakePlayerApps>(), clock, scheduler);
    // The service now has a query open whose callback is held by otherBus.
    otherBus.appear(spotify);
    gone.reset();
    // The callback runs after its service has been destroyed, so it has to notice that and must
    // not touch the service.
    EXPECT_TRUE(otherBus.answer(answerOf({})));
}

TEST_F(MediaServiceTest, ThePlayersAreNamedByThemselvesOrTheirApplication)
{
    EXPECT_EQ(service.displayName(MediaSource::spotify), QStringLiteral("Spotify"));
    // The name for music comes in three steps, each better than the one before: a general word,
    // the installed application's name, and the name the running player gives itself.
    EXPECT_EQ(service.displayName(MediaSource::music), QStringLiteral("Music"));
    apps.installed[MediaSource::music] = QStringLiteral("Rhythmbox");
    EXPECT_EQ(service.displayName(MediaSource::music), QStringLiteral("Rhythmbox"));
    bus.appear(mpv);
    ASSERT_EQ(bus.identities.size(), 1U);
    const int before = changes;
    // The identity comes on its own, with the player's first query still open, and is announced
    // like any other change.
    bus.name(QStringLiteral("mpv Media Player"));
    EXPECT_EQ(service.displayName(MediaSource::music), QStringLiteral("mpv Media Player"));
    EXPECT_EQ(changes, before + 1);
    bus.appear(spotify);
    EXPECT_EQ(bus.identities.size(), 0U) << "Spotify is always called Spotify";
}

TEST_F(MediaServiceTest, InstalledPlayersComeSpotifyFirstAndOpenOrComeForward)
{
    EXPECT_TRUE(service.installedSources().empty());
    // Entered with music first, so the order expected below has to come from the service.
    apps.installed[MediaSource::music] = QStringLiteral("Rhythmbox");
    apps.installed[MediaSource::spotify] = QStringLiteral("Spotify");
    EXPECT_EQ(service.installedSources(), (std::vector{ MediaSource::spotify, MediaSource::music }));

    // Spotify is installed but not on the bus, so it is started through the application list and
    // no command is sent.
    service.openPlayer(MediaSource::spotify);
    EXPECT_EQ(apps.opened, std::vector{ MediaSource::spotify });
    EXPECT_TRUE(bus.sent.empty());

    // A running player is brought forward instead, with nothing asked after.
    show(mpv);
    service.openPlayer(MediaSource::music);
    ASSERT_EQ(bus.sent.size(), 1U);
    EXPECT_EQ(bus.sent.back().busName, mpv);
    EXPECT_EQ(lastCommand().kind, MprisCommand::Kind::raise);
    bus.finishCommand();
    // More than the 350 ms after which a playback command would ask again. Raising a window
    // changes nothing about the playback.
    scheduler.advance(1s);
    EXPECT_TRUE(bus.queries.empty());
    // Still the Spotify from before: the running mpv was not started a second time.
    EXPECT_EQ(apps.opened.size(), 1U);
}

} // namespace
} // namespace halvex
