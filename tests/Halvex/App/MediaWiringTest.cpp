/*
 * Checks the path from a media player on the bus to the collapsed notch. A fake bus plays the
 * player: a test makes it appear, answers the service's query with properties, and reads the
 * LiveActivity that wireMedia connected. The cover arrives separately through a fake loader, and
 * the expansion hook that the wiring leaves in Startup is called directly.
 */
#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QImage>

#include <gtest/gtest.h>

namespace halvex {

void wireMedia(Startup& startup);

namespace {

// MPRIS players own a bus name with the prefix org.mpris.MediaPlayer2.
const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// Builds the answer of a playing MPRIS player. The length is in microseconds, so 200'000'000 is
// 200 s, and is passed as a 64-bit integer.
QVariantMap playing(const QString& title)
{
    const QVariantMap metadata{ { QStringLiteral("xesam:title"), title },
        { QStringLiteral("mpris:length"), qlonglong(200'000'000) },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/t/1") },
        { QStringLiteral("mpris:artUrl"), QStringLiteral("https://img.example/cover.jpg") } };
    return { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") },
        { QStringLiteral("Metadata"), metadata } };
}

// The media service on fakes, wired into a start-up of its own.
class MediaWiringTest : public ::testing::Test {
protected:
    MediaWiringTest()
    {
        QObject::connect(&activity, &LiveActivity::changed, [this] { ++announced; });
        wireMedia(startup);
    }

    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    test::FakePlatform fakes;
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); },
        home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"), fakes.providers() } };
    // Bound from fakes, so it must stay declared after it.
    FakeMprisBus& bus = *fakes.mprisBus;
    NotchViewModel vm{ prefs, scheduler };
    LiveActivity activity;
    QObject owner;
    Startup startup{ services, vm, activity, prefs, scheduler, nullptr, owner, false, {} };
    int announced = 0;
};

TEST_F(MediaWiringTest, TheCollapsedNotchShowsWhatPlaysAndItsCover)
{
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::none);
    const int before = announced;
    bus.appear(spotify);
    // Appearing alone shows nothing yet: the service has asked for the properties, and this
    // answers that query. Asserted, because without a pending query the rest means nothing.
    ASSERT_TRUE(bus.answer(playing(QStringLiteral("One"))));
    EXPECT_GT(announced, before);
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::music);
    EXPECT_TRUE(activity.current().media.isPlaying);
    // The track shows before its cover: the artwork stays null until the loader completes request
    // 0, which announces again.
    EXPECT_TRUE(activity.current().media.artwork.isNull());

    ASSERT_EQ(fakes.artwork->requests.size(), 1U);
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::red);
    const int beforeCover = announced;
    fakes.artwork->complete(0, cover);
    EXPECT_GT(announced, beforeCover);
    EXPECT_EQ(activity.current().media.artwork.pixelColor(0, 0), QColor(Qt::red));

    bus.vanish(spotify);
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::none);
}

TEST_F(MediaWiringTest, EveryExpansionAsksTheRunningPlayersAgain)
{
    // The wiring registers exactly one hook; calling it stands for an expansion of the notch.
    ASSERT_EQ(startup.onExpand.size(), 1U);
    startup.onExpand.front()();
    EXPECT_TRUE(bus.queries.empty()) << "no player runs, so none is asked";

    bus.appear(spotify);
    ASSERT_TRUE(bus.answer(playing(QStringLiteral("One"))));
    startup.onExpand.front()();
    // The query made on appearing was answered above and has left the list, so the one found here
    // comes from the expansion.
    ASSERT_EQ(bus.queries.size(), 1U);
    EXPECT_EQ(bus.queries.front().busName, spotify);
}

} // namespace
} // namespace halvex
