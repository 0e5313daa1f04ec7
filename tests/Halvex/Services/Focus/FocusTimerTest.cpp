/*
 * Drives the focus timer through whole sessions and checks what it shows, records, announces and
 * does outside itself. Time moves in two ways: run() goes through the scheduler, so due ticks fire
 * and can end a countdown, while clock.advance() changes only the time, as if ticks were missed.
 * Results gather in three lists: logged from the recorder callback, announced from the state
 * signal, and effects.log from the fixture's recording effects. The last two tests need no timer
 * and check the static text functions.
 */
#include "Halvex/Services/Focus/FocusTimerFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

class FocusTimerTest : public test::FocusTimerFixture {
protected:
    // Hooks up both lists before the test body runs, so they hold everything the body causes. The
    // connection names no receiver object and therefore lasts as long as the timer.
    FocusTimerTest()
    {
        timer.onSessionLogged = [this](const FocusSession& session) { logged.push_back(session); };
        QObject::connect(
            &timer, &FocusTimer::stateChanged, [this](FocusTimer::State state) { announced.push_back(state); });
    }

    // Moves the clock and runs the ticks that fall due, one second at a time.
    void run(std::chrono::milliseconds span) { scheduler.advance(span); }

    std::vector<FocusSession> logged;
    // One entry for each stateChanged signal, in order, so a call that is ignored shows up as a
    // missing entry.
    std::vector<FocusTimer::State> announced;
};

} // namespace

TEST_F(FocusTimerTest, StartsIdleAsACountdownOfTwentyFiveMinutes)
{
    EXPECT_EQ(timer.mode(), FocusTimer::Mode::timer);
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    EXPECT_EQ(timer.targetMinutes(), 25);
    EXPECT_EQ(timer.label(), QString());
    EXPECT_EQ(timer.tick(), clock.now());
    EXPECT_EQ(timer.displaySeconds(), 1500);
    EXPECT_FALSE(timer.isTicking());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(FocusTimerTest, RecordsOnlySessionsOfAMinuteOrMore)
{
    struct Case {
        std::chrono::milliseconds running;
        bool recorded;
    };
    // The limit is 60 whole seconds: 59.9 s is dropped, and 61.999 s is recorded as 61 because the
    // fraction is cut off, not rounded.
    for (const Case& c : { Case{ 59'900ms, false }, Case{ 60'000ms, true }, Case{ 61'999ms, true } }) {
        logged.clear();
        const Date began = clock.now();
        timer.setLabel(QStringLiteral("write"));
        timer.start();
        // Without ticks, stop() alone has to work out the running time from the clock.
        clock.advance(c.running);
        timer.stop();
        ASSERT_EQ(logged.size(), c.recorded ? 1u : 0u) << c.running.count();
        if (c.recorded) {
            EXPECT_EQ(logged[0], (FocusSession{ began, c.running.count() / 1000, QStringLiteral("write") }));
        }
        EXPECT_EQ(timer.state(), FocusTimer::State::idle);
        EXPECT_FALSE(timer.isTicking());
    }
}

TEST_F(FocusTimerTest, PausedTimeNeverCounts)
{
    timer.setMode(FocusTimer::Mode::stopwatch);
    timer.start();
    run(40s);
    timer.pause();
    run(10min);
    EXPECT_EQ(timer.elapsed(), 40);
    EXPECT_EQ(timer.displaySeconds(), 40);
    timer.resume();
    run(25s);
    timer.stop();
    ASSERT_EQ(logged.size(), 1u);
    // 40 s before the pause and 25 s after it; the ten paused minutes are left out.
    EXPECT_EQ(logged[0].seconds, 65);
}

TEST_F(FocusTimerTest, ACountdownWithAPauseEndsByItselfWithSoundAndNotification)
{
    timer.start();
    const Date began = clock.now();
    run(10min);
    timer.pause();
    run(5min);
    timer.resume();
    // Ten of the 25 minutes are used up, so this stops one second short of the end to show that
    // the pause moved the end back by five minutes.
    run(15min - 1s);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    EXPECT_EQ(timer.displaySeconds(), 1);
    run(1s);
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], (FocusSession{ began, 1500, QString() }));
    // The sound comes before the notification, whose body is a stock text because the label is
    // empty; a label would take its place.
    EXPECT_EQ(effects.log,
        (std::vector<std::string>{ "sound", "notify Focus session complete: Nice work \u2014 take a break." }));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(FocusTimerTest, ACountdownEndsAtTheFirstTickAfterItsTimeEvenWhenTicksWereMissed)
{
    timer.setTargetMinutes(1);
    timer.setLabel(QStringLiteral("deep work"));
    timer.start();
    // Puts the next tick 600 ms away, which the last step of the test relies on.
    run(400ms);
    // The machine sleeps through the end: no tick fires until it wakes.
    clock.advance(10min);
    EXPECT_EQ(timer.displaySeconds(), 0);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    run(600ms);
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    ASSERT_EQ(logged.size(), 1u);
    // The session runs until the tick that notices the end, not to its one-minute target: 0.4 s +
    // 600 s + 0.6 s = 601 s.
    EXPECT_EQ(logged[0].seconds, 601);
    EXPECT_EQ(effects.log.back(), "notify Focus session complete: deep work");
}

TEST_F(FocusTimerTest, ACountdownOfZeroMinutesEndsAtTheFirstTickUnrecorded)
{
    timer.setTargetMinutes(0);
    timer.start();
    EXPECT_EQ(timer.displaySeconds(), 0);
    // Even a countdown that starts at zero waits for its first tick, a full second after the
    // start.
    run(999ms);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    run(1ms);
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    EXPECT_TRUE(logged.empty());
    // Sound and notification still happen; only the record is withheld, as the session is shorter
    // than a minute.
    EXPECT_EQ(effects.log.size(), 2u);
    EXPECT_EQ(effects.log[0], "sound");
}

TEST_F(FocusTimerTest, StoppingEarlyPlaysNoSoundAndPostsNothing)
{
    for (FocusTimer::Mode mode : FocusTimer::allModes) {
        timer.setMode(mode);
        timer.start();
        // Long enough to be recorded in both modes, but short of the countdown's 25 minutes, so
        // neither session completes by itself.
        run(5min);
        timer.stop();
    }
    EXPECT_TRUE(effects.log.empty());
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(FocusTimerTest, AStopwatchNeverEndsAndAPausedCountdownNeverEnds)
{
    timer.setMode(FocusTimer::Mode::stopwatch);
    // The stopwatch must ignore this target. It stays set for the countdown below, which therefore
    // shows 60 - 30 = 30 s when paused.
    timer.setTargetMinutes(1);
    timer.start();
    run(3h);
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    EXPECT_EQ(timer.displaySeconds(), 3 * 3600);
    timer.stop();

    timer.setMode(FocusTimer::Mode::timer);
    timer.start();
    run(30s);
    timer.pause();
    run(2h);
    EXPECT_EQ(timer.state(), FocusTimer::State::paused);
    EXPECT_EQ(timer.displaySeconds(), 30);
}

TEST_F(FocusTimerTest, OperationsOutOfTheirStateChangeNothing)
{
    timer.pause();
    timer.resume();
    timer.addFiveMinutes();
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
    EXPECT_TRUE(announced.empty());

    timer.start();
    const double left = timer.displaySeconds();
    timer.resume();
    EXPECT_EQ(timer.state(), FocusTimer::State::running);
    timer.pause();
    timer.pause();
    EXPECT_EQ(timer.state(), FocusTimer::State::paused);

    // Adding minutes must do nothing in stopwatch mode, even with a session paused. Switching back
    // shows whether the countdown was changed unseen; the clock stands still throughout, so the
    // values match exactly.
    timer.setMode(FocusTimer::Mode::stopwatch);
    timer.addFiveMinutes();
    timer.setMode(FocusTimer::Mode::timer);
    EXPECT_EQ(timer.displaySeconds(), left);
    // The repeated pause, the resume while running and the mode changes announce nothing.
    EXPECT_EQ(announced, (std::vector{ FocusTimer::State::running, FocusTimer::State::paused }));
}

TEST_F(FocusTimerTest, FiveMoreMinutesWhilePausedShowAtOnceAndStayPaused)
{
    timer.start();
    run(2min);
    timer.pause();
    const Date ticked = timer.tick();
    // No tick fires here, so the later tick() value can only come from addFiveMinutes() itself,
    // which refreshes the display at once.
    clock.advance(250ms);
    timer.addFiveMinutes();
    EXPECT_EQ(timer.displaySeconds(), 1500 - 120 + 300);
    EXPECT_EQ(timer.state(), FocusTimer::State::paused);
    EXPECT_GT(timer.tick(), ticked);
    timer.addFiveMinutes();
    EXPECT_EQ(timer.displaySeconds(), 1500 - 120 + 600);
}

TEST_F(FocusTimerTest, ChangingTheTargetDuringASessionLeavesTheCountdownAlone)
{
    timer.start();
    run(1min);
    timer.setTargetMinutes(5);
    // 1500 - 60: the session keeps the length it started with, and the new target does not cut it
    // to five minutes.
    EXPECT_EQ(timer.displaySeconds(), 1440);
}

TEST_F(FocusTimerTest, StopWhileIdleAnnouncesIdleAndRunsTheEndShortcut)
{
    preferences.setBool(FocusTimer::runShortcutsKey, true);
    // stop() has no guard for the idle state: it announces idle and runs the end shortcut again,
    // but records nothing.
    timer.stop();
    EXPECT_EQ(announced, std::vector{ FocusTimer::State::idle });
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(effects.log, std::vector<std::string>{ "shortcut Orvane Focus End" });
}

TEST_F(FocusTimerTest, ShortcutsRunOnlyWhenThePreferenceIsOn)
{
    // The preference has not been set yet, so this round checks that shortcuts are off by default.
    timer.start();
    timer.stop();
    preferences.setBool(FocusTimer::runShortcutsKey, false);
    timer.start();
    timer.stop();
    EXPECT_TRUE(effects.log.empty());

    preferences.setBool(FocusTimer::runShortcutsKey, true);
    timer.start();
    timer.stop();
    EXPECT_EQ(effects.log, (std::vector<std::string>{ "shortcut Orvane Focus Start", "shortcut Orvane Focus End" }));
}

TEST_F(FocusTimerTest, StartDuringASessionBeginsAnotherWithoutRecordingOrEnding)
{
    preferences.setBool(FocusTimer::runShortcutsKey, true);
    timer.start();
    run(10min);
    timer.start();
    // The ten minutes already run are long enough to be recorded, yet a restart discards them and
    // skips the end shortcut.
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(effects.log, (std::vector<std::string>{ "shortcut Orvane Focus Start", "shortcut Orvane Focus Start" }));
    EXPECT_EQ(timer.displaySeconds(), 1500);
    // The first session's tick is replaced, not joined by a second one, which would tick twice a
    // second.
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(FocusTimerTest, TicksOncePerSecondFromTheStartThroughPausesAndNotAtAllWhileIdle)
{
    int ticks = 0;
    QObject::connect(&timer, &FocusTimer::tickChanged, [&ticks] { ++ticks; });
    run(10s);
    EXPECT_EQ(ticks, 0);
    // Starts the session off the whole second, so the counts below hold only if ticks are timed
    // from start().
    run(300ms);
    timer.start();
    run(2500ms);
    EXPECT_EQ(ticks, 2);
    timer.pause();
    // The third tick falls 3 s after the start, halfway through this paused second.
    run(1s);
    EXPECT_EQ(ticks, 3);
    timer.resume();
    // The phase stays that of the start: the next tick is 500 ms away.
    run(499ms);
    EXPECT_EQ(ticks, 3);
    run(1ms);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    timer.stop();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    run(1min);
    EXPECT_EQ(ticks, 4);
}

TEST_F(FocusTimerTest, ALabelChangedDuringTheSessionIsTheOneRecorded)
{
    timer.setLabel(QStringLiteral("plan"));
    timer.start();
    run(2min);
    timer.setLabel(QStringLiteral("write"));
    timer.stop();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].label, QStringLiteral("write"));
}

TEST_F(FocusTimerTest, AClockSetBackCanLeaveASessionUnrecorded)
{
    timer.start();
    run(90s);
    // Elapsed time follows the clock: 90 - 60 = 30 s, which is below the minute needed for a
    // record.
    clock.advance(-60s);
    EXPECT_EQ(timer.elapsed(), 30);
    timer.stop();
    EXPECT_TRUE(logged.empty());
}

TEST_F(FocusTimerTest, WithoutARecorderSessionsAreSimplyNotRecorded)
{
    timer.onSessionLogged = nullptr;
    timer.start();
    // Long enough to be recorded, so stop() gets as far as the recorder and must cope with none
    // being set.
    run(5min);
    timer.stop();
    EXPECT_EQ(timer.state(), FocusTimer::State::idle);
}

TEST(FocusTimerFormat, Table)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions round up, so 0.2 shows one second and 3599.5 reaches the hour form. Negative and
    // non-finite values show zero, and 1e30 is held at the largest signed 64-bit count of seconds,
    // 9223372036854775807.
    for (const Case& c :
        { Case{ 0, "00:00" }, Case{ 0.2, "00:01" }, Case{ 59.5, "01:00" }, Case{ 61, "01:01" }, Case{ 1500, "25:00" },
            Case{ 3599, "59:59" }, Case{ 3599.5, "1:00:00" }, Case{ 5400, "1:30:00" }, Case{ 36000, "10:00:00" },
            Case{ 360000, "100:00:00" }, Case{ -5, "00:00" }, Case{ std::numeric_limits<double>::quiet_NaN(), "00:00" },
            Case{ std::numeric_limits<double>::infinity(), "00:00" }, Case{ 1e30, "2562047788015215:30:07" } })
        EXPECT_EQ(FocusTimer::format(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(FocusTimerModes, RawValues)
{
    EXPECT_EQ(FocusTimer::rawValue(FocusTimer::Mode::timer), QStringLiteral("Timer"));
    EXPECT_EQ(FocusTimer::rawValue(FocusTimer::Mode::stopwatch), QStringLiteral("Stopwatch"));
}
