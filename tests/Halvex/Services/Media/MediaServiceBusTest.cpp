// The media service against players on a real, private session bus: a player
// of the test's own (FakeMprisPlayer), covers from a local HTTP server.
#include "Halvex/Platform/Media/DBusMprisBus.h"
#include "Halvex/Services/Media/MediaService.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/NetworkArtworkLoader.h"
#include "Halvex/Services/FeedServer.h"
#include "Halvex/Services/Media/FakeMprisPlayer.h"
#include "support/fakes/FakePlayerApps.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using test::FakeMprisPlayer;
using test::waitUntil;

// Every other MPRIS name in these tests ends up behind MediaSource::music, so the second player
// needs no name the service knows.
const QString spotifyOnBus = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString otherPlayer = QStringLiteral("org.mpris.MediaPlayer2.testplayer");

// Each test makes its own players and its own service on one bus that the suite shares. The
// service is declared last and therefore destroyed first, while the clock and the scheduler it was
// given still exist.
class MediaServiceOnTheBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A null s_bus is the mark for "no bus here". The program is looked up first, so start()
        // is not tried on a machine without dbus-daemon.
        s_bus = std::make_unique<test::SessionBus>();
        if (!test::haveProgram("dbus-daemon") || !s_bus->start())
            s_bus.reset();
    }
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, and the bodies rely on that: player()
        // and startService() use s_bus without a check.
        if (!s_bus)
            GTEST_SKIP() << "no private session bus could be started here";
    }

    // A player on the bus, playing a track.
    std::unique_ptr<FakeMprisPlayer> player(const QString& name, const QString& status = QStringLiteral("Playing"),
        const QVariantMap& track = FakeMprisPlayer::track(QStringLiteral("Song"), 200'000'000))
    {
        // The properties are written before start(), while the object is not yet on the bus. The
        // first GetAll therefore sees these values, and no PropertiesChanged goes out for them.
        auto made = std::make_unique<FakeMprisPlayer>(s_bus->address, name);
        made->properties.insert(QStringLiteral("PlaybackStatus"), status);
        made->properties.insert(QStringLiteral("Metadata"), track);
        // Microseconds, as MPRIS counts: the track stands at 10 s.
        made->properties.insert(QStringLiteral("Position"), qlonglong(10'000'000));
        // MPRIS volume runs from 0 to 1 and the service's from 0 to 100, so the tests expect 30.
        made->properties.insert(QStringLiteral("Volume"), 0.3);
        // An ASSERT would not compile here, because it returns without a value and this function
        // has to return the player.
        EXPECT_TRUE(made->start());
        return made;
    }

    void startService()
    {
        auto bus = std::make_unique<DBusMprisBus>(s_bus->connection());
        auto loader = std::make_unique<NetworkArtworkLoader>();
        auto installed = std::make_unique<FakePlayerApps>();
        // The plain pointers have to be taken before the moves below, which leave the unique_ptrs
        // empty. The objects then belong to the service, so the pointers last no longer than it
        // does.
        mpris = bus.get();
        covers = loader.get();
        apps = installed.get();
        service
            = std::make_unique<MediaService>(std::move(bus), std::move(loader), std::move(installed), clock, scheduler);
    }

    // Static, because SetUpTestSuite runs without a fixture object. The parameterised suite below
    // inherits it and starts a bus of its own once this suite has dropped its one.
    static inline std::unique_ptr<test::SessionBus> s_bus;
    // Time stands still unless a test advances it, so positions can be compared exactly however
    // long the real bus takes.
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    DBusMprisBus* mpris = nullptr;
    NetworkArtworkLoader* covers = nullptr;
    FakePlayerApps* apps = nullptr;
    std::unique_ptr<MediaService> service;
};

TEST_F(MediaServiceOnTheBus, TakesOverAPlayerThatIsAlreadyThere)
{
    // The player takes its name before the service exists, so the service has to find it by
    // looking at the names already on the bus.
    auto spotifyPlayer = player(spotifyOnBus, QStringLiteral("Playing"),
        FakeMprisPlayer::track(
            QStringLiteral("Song"), 200'000'000, {}, QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI")));
    startService();
    ASSERT_TRUE(waitUntil([&] { return service->track().has_value(); }));
    EXPECT_EQ(service->source(), MediaSource::spotify);
    // The length of 200'000'000 µs becomes a duration of 200 s.
    EXPECT_EQ(service->track(),
        (MediaTrack{ QStringLiteral("Song"), QStringLiteral("The Artist"), QStringLiteral("The Album"), 200 }));
    EXPECT_TRUE(service->isPlaying());
    EXPECT_DOUBLE_EQ(service->volume(), 30);
    EXPECT_EQ(service->shareURL(), QUrl(QStringLiteral("https://open.spotify.com/track/4uLU6hMCjMI")));
    EXPECT_EQ(service->state().trackId, QStringLiteral("/org/example/track/1"));
    // The position moves on between reports without asking the player.
    const int asked = spotifyPlayer->queries;
    // Playing from 10 s, five seconds later it stands at 15 s. The unchanged query count shows
    // that the service worked this out itself.
    clock.advance(5s);
    EXPECT_DOUBLE_EQ(service->currentPosition(), 15);
    EXPECT_EQ(spotifyPlayer->queries, asked);
}

TEST_F(MediaServiceOnTheBus, APlayerThatAppearsIsShownAndForgottenWhenItQuits)
{
    startService();
    // This time the service is already following the bus and has to notice the new name.
    auto music = player(otherPlayer);
    ASSERT_TRUE(waitUntil([&] { return service->source() == MediaSource::music; }));
    EXPECT_EQ(service->busName(MediaSource::music), otherPlayer);
    // quit() gives up the bus name without announcing a stop, so the vanished name is what tells
    // the service.
    music->quit();
    ASSERT_TRUE(waitUntil([&] { return !service->source().has_value(); }));
    EXPECT_FALSE(service->isRunning(MediaSource::music));
}

TEST_F(MediaServiceOnTheBus, AnAnnouncedTrackIsShownAndThePlayerAskedAgain)
{
    auto spotifyPlayer = player(spotifyOnBus);
    startService();
    ASSERT_TRUE(waitUntil([&] { return service->track().has_value(); }));
    const int asked = spotifyPlayer->queries;
    // Metadata alone is announced; the service has to keep the playing status it already knows.
    spotifyPlayer->change(
        { { QStringLiteral("Metadata"), FakeMprisPlayer::track(QStringLiteral("Two"), 90'000'000) } });
    // The track can be dereferenced here because the wait above made sure there is one, and the
    // announcement replaces it with another.
    ASSERT_TRUE(waitUntil([&] { return service->track()->title == QStringLiteral("Two"); }));
    EXPECT_EQ(service->track()->duration, 90);
    // Waiting for the query also fixes the order of what follows: its answer, still at 10 s,
    // leaves the player before the Seeked signal and cannot overwrite the jump.
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries == asked + 1; }));

    // 42'000'000 µs is 42 s. jump() also stores the position, so a later GetAll gives the same
    // value as the signal.
    spotifyPlayer->jump(42'000'000);
    ASSERT_TRUE(waitUntil([&] { return service->currentPosition() == 42; }));

    // A stopped player without a track is taken off the stage although its name stays on the bus.
    spotifyPlayer->change({ { QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped") },
        { QStringLiteral("Metadata"), QVariantMap{} } });
    ASSERT_TRUE(waitUntil([&] { return !service->source().has_value(); }));
}

TEST_F(MediaServiceOnTheBus, APlayingPlayerKeepsTheStageAgainstAPausedOne)
{
    auto spotifyPlayer = player(spotifyOnBus);
    auto music = player(otherPlayer, QStringLiteral("Paused"), FakeMprisPlayer::track(QStringLiteral("Other"), 1));
    // Written directly and not announced. No service runs yet, so the first answer already carries
    // 0.9, which would show as 90 if it were taken over by mistake.
    music->properties.insert(QStringLiteral("Volume"), 0.9);
    startService();
    // The fake counts a query when it arrives, before the service has its answer. A count alone
    // therefore does not prove that the answer was applied.
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries >= 1 && music->queries >= 1; }));
    service->refreshAll();
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries >= 2 && music->queries >= 2; }));
    // One more round trip, so that the last answer has been applied.
    service->refresh(MediaSource::spotify);
    // The service asks one player at a time, so by the time this query goes out the answers to
    // those before it have come in.
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries >= 3; }));
    ASSERT_TRUE(waitUntil([&] { return service->track().has_value(); }));
    EXPECT_EQ(service->source(), MediaSource::spotify);
    EXPECT_DOUBLE_EQ(service->volume(), 30) << "the paused player's volume is not shown";
}

// One row of the command table: act drives the service, member is the D-Bus call that has to
// arrive, and check looks at what the call did to the fake player.
struct BusCommand {
    const char* name;
    std::function<void(MediaService&)> act;
    const char* member; // the method called, or "Set" for a property
    std::function<void(const FakeMprisPlayer&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure, not
// its raw bytes.
void PrintTo(const BusCommand& c, std::ostream* os)
{
    *os << c.name;
}

// The base fixture already derives from testing::Test, so WithParamInterface adds the parameter
// without a second Test base.
class MediaCommandsOnTheBus : public MediaServiceOnTheBus, public testing::WithParamInterface<BusCommand> { };

TEST_P(MediaCommandsOnTheBus, ReachThePlayerWhichIsAskedAgainAfterTheDelay)
{
    auto spotifyPlayer = player(spotifyOnBus);
    startService();
    ASSERT_TRUE(waitUntil([&] { return service->track().has_value(); }));
    GetParam().act(*service);
    // The fake notes the member before it acts on the call, and both happen within one
    // handleMessage, so check can look at the effect right away.
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->calls.contains(QString::fromUtf8(GetParam().member)); }));
    GetParam().check(*spotifyPlayer);
    // The answer came back: the query waits for its 0.35 s.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    // Counted once the command is answered, so the one further query can only come from the delay.
    const int asked = spotifyPlayer->queries;
    // 349 ms and then 1 ms pin the delay to exactly 350 ms: the task is still pending after the
    // first step and runs in the second.
    scheduler.advance(349ms);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries == asked + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Table, MediaCommandsOnTheBus,
    testing::Values(BusCommand{ "playPause", [](MediaService& s) { s.playPause(); }, "PlayPause",
                        [](const FakeMprisPlayer& p) {
                            // The player starts as Playing and PlayPause flips it.
                            EXPECT_EQ(p.properties.value(QStringLiteral("PlaybackStatus")), QStringLiteral("Paused"));
                        } },
        BusCommand{ "next", [](MediaService& s) { s.nextTrack(); }, "Next", [](const FakeMprisPlayer&) {} },
        BusCommand{ "previous", [](MediaService& s) { s.previousTrack(); }, "Previous", [](const FakeMprisPlayer&) {} },
        BusCommand{ "seek", [](MediaService& s) { s.seek(83.9); }, "SetPosition",
            [](const FakeMprisPlayer& p) {
                // SetPosition names the track it is meant for, so the id from the Metadata has to
                // come back unchanged.
                EXPECT_EQ(p.seekTrack, QStringLiteral("/org/example/track/1"));
                // The player gets whole seconds: 83.9 s is cut to 83 s, which is 83'000'000 µs.
                EXPECT_EQ(p.seekPosition, 83'000'000);
            } },
        BusCommand{ "shuffle", [](MediaService& s) { s.toggleShuffle(); }, "Set",
            [](const FakeMprisPlayer& p) {
                // The whole list is compared, so a second property set along the way would fail
                // too.
                EXPECT_EQ(p.sets, QStringList{ QStringLiteral("Shuffle") });
                EXPECT_EQ(p.properties.value(QStringLiteral("Shuffle")), true);
            } },
        BusCommand{ "repeat", [](MediaService& s) { s.toggleRepeat(); }, "Set",
            [](const FakeMprisPlayer& p) {
                // LoopStatus starts as None; the service's repeat stands for the value Playlist.
                EXPECT_EQ(p.properties.value(QStringLiteral("LoopStatus")), QStringLiteral("Playlist"));
            } }));

TEST_F(MediaServiceOnTheBus, VolumeChangesGoOutAsOneCommandAndAreNotAskedAgain)
{
    auto spotifyPlayer = player(spotifyOnBus);
    startService();
    ASSERT_TRUE(waitUntil([&] { return service->track().has_value(); }));
    // No time passes between the three calls, so they fall into one delay and the last value wins:
    // 40.7 is cut to 40 and sent as 0.40.
    service->setVolume(20);
    service->setVolume(35);
    service->setVolume(40.7);
    scheduler.advance(120ms);
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->sets.size() == 1; }));
    EXPECT_DOUBLE_EQ(spotifyPlayer->properties.value(QStringLiteral("Volume")).toDouble(), 0.40);
    const int asked = spotifyPlayer->queries;
    // Something is still scheduled after the answer. Running it in the next step must not lead to
    // a query.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(1s);
    // A query would have been the next message the player got.
    service->nextTrack();
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->calls.contains(QStringLiteral("Next")); }));
    // Next schedules a query of its own, but the scheduler is not advanced again, so that one
    // cannot disturb the count.
    EXPECT_EQ(spotifyPlayer->queries, asked);
}

QByteArray png(int width, int height)
{
    // A new QImage has undefined pixels, hence the fill before saving.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the buffer puts the data straight into
    // bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(MediaServiceOnTheBus, ACoverIsFetchedOncePerTrack)
{
    test::FeedServer server;
    // The answer has to be ready before the service starts, because the cover is fetched as soon
    // as the track is seen.
    server.answer(200, png(64, 64));
    const QString cover = server.base(QStringLiteral("/cover.png")).toString();
    auto spotifyPlayer
        = player(spotifyOnBus, QStringLiteral("Playing"), FakeMprisPlayer::track(QStringLiteral("Song"), 1, cover));
    startService();
    ASSERT_TRUE(waitUntil([&] { return !service->artwork().isNull(); }));
    EXPECT_EQ(service->artwork().size(), QSize(64, 64));

    // Asked again and announced again: the same track keeps its cover.
    const int asked = spotifyPlayer->queries;
    // The refresh and the announcement each lead to one query, hence asked + 2 below. Both repeat
    // the same title and cover address, so neither may cause another download.
    service->refreshAll();
    spotifyPlayer->change({ { QStringLiteral("Metadata"), FakeMprisPlayer::track(QStringLiteral("Song"), 1, cover) } });
    ASSERT_TRUE(waitUntil([&] { return spotifyPlayer->queries == asked + 2; }));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(service->artwork().isNull());

    // Another track: the placeholder until its cover comes.
    spotifyPlayer->change({ { QStringLiteral("Metadata"),
        FakeMprisPlayer::track(QStringLiteral("Two"), 1, cover + QStringLiteral("?2")) } });
    // The added "?2" makes a new address on the same server, which gives the same picture for it.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !service->artwork().isNull(); }));
}

} // namespace
} // namespace halvex
