/*
 * Runs the focus wiring on real services with fake platform parts and time moved by hand.
 * wireFocus links the focus timer to three places: the stored document, the ambient player and the
 * LiveActivity that the collapsed notch reads. The tests drive the timer, advance the scheduler
 * and then read the result at the other end, so nothing here waits on real time.
 */
#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/AmbientPlayer.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Services.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAudioOutput.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

namespace halvex {

// Declared here in halvex, outside the unnamed namespace: inside it, this would name a separate
// function with internal linkage and no body.
void wireFocus(Startup& startup);

namespace {

using namespace std::chrono_literals;

class FocusWiringTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Connected before the wiring, so an announcement made while wiring counts too. Tests
        // therefore compare with an earlier count, not with zero.
        QObject::connect(&activity, &LiveActivity::changed, [this] { ++announced; });
        wireFocus(startup);
    }

    // Order matters: members are built top down and destroyed in reverse, and later ones hold
    // references to earlier ones.
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ dateFromUnixSeconds(1773133200) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    test::FakePlatform platform;
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); },
        home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() } };
    NotchViewModel vm{ prefs, scheduler };
    LiveActivity activity;
    QObject owner;
    Startup startup{ services, vm, activity, prefs, scheduler, nullptr, owner, false, {} };
    FocusTimer& focus = services.focus();
    AmbientPlayer& ambient = services.ambient();
    int announced = 0;
};

TEST_F(FocusWiringTest, ASessionOfAMinuteOrMoreGoesIntoTheDocument)
{
    focus.setLabel(QStringLiteral("write"));
    focus.start();
    scheduler.advance(59s);
    focus.stop();
    EXPECT_TRUE(services.store().data().focusSessions.empty());

    // Read before start(), since this is the start the stored session must carry. The 59 s session
    // above left no entry, so the 90 s one is the first, with the label set once for both.
    const Date start = clock.now();
    focus.start();
    scheduler.advance(90s);
    focus.stop();
    ASSERT_EQ(services.store().data().focusSessions.size(), 1u);
    EXPECT_EQ(services.store().data().focusSessions[0], (FocusSession{ start, 90, QStringLiteral("write") }));
}

TEST_F(FocusWiringTest, TheAmbientSoundPlaysOnlyWhileASessionRuns)
{
    ambient.setSound(AmbientSound::rain);
    EXPECT_FALSE(ambient.isPlaying());
    focus.start();
    EXPECT_TRUE(ambient.sessionRunning());
    EXPECT_TRUE(ambient.isPlaying());
    focus.pause();
    EXPECT_FALSE(ambient.sessionRunning());
    // A pause clears sessionRunning at once, but silence is only expected once stopDelay has
    // passed. Resuming needs no such wait.
    scheduler.advance(AmbientPlayer::stopDelay);
    EXPECT_FALSE(ambient.isPlaying());
    focus.resume();
    EXPECT_TRUE(ambient.isPlaying());
    focus.stop();
    scheduler.advance(AmbientPlayer::stopDelay);
    EXPECT_FALSE(ambient.isPlaying());
    EXPECT_EQ(platform.audioOutputs->live, 0);
}

TEST_F(FocusWiringTest, TheCollapsedNotchShowsTheSessionsTimeEverySecond)
{
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::none);
    focus.start();
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::focus);
    EXPECT_EQ(activity.current().focus.state, FocusState::running);
    EXPECT_EQ(activity.current().focus.timeText, QStringLiteral("25:00"));

    const int before = announced;
    scheduler.advance(1s);
    EXPECT_EQ(announced, before + 1);
    EXPECT_EQ(activity.current().focus.timeText, QStringLiteral("24:59"));
    focus.pause();
    EXPECT_EQ(activity.current().focus.state, FocusState::paused);
    EXPECT_TRUE(activity.isLive());

    focus.stop();
    // Counted after stop(), which may itself announce; ten further seconds must add nothing.
    const int stopped = announced;
    scheduler.advance(10s);
    EXPECT_EQ(announced, stopped); // nothing ticks while idle
    EXPECT_FALSE(activity.isLive());
}

} // namespace
} // namespace halvex
