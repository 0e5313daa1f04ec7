/*
 * Checks how the focus dial turns a timer's state into lit ticks, texts and draggability, and a
 * pointer position into minutes. The fixture tests bring the timer into a state, move time, then
 * pass it to the dial functions again. The last test has no timer and feeds points around a circle
 * to minutesAt.
 */
#include "HalvexCore/Focus/FocusDialMath.h"
#include "Halvex/Services/Focus/FocusTimerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

class FocusDialMathTest : public test::FocusTimerFixture {
protected:
    // Asks for the opacity of each of the 60 ticks at the timer's present fraction; an unlit tick
    // has no value and adds 0.
    int litTicks() const
    {
        int lit = 0;
        for (int i = 0; i < 60; ++i)
            lit += FocusDialMath::tickOpacity(i, FocusDialMath::litFraction(timer)).has_value();
        return lit;
    }
};

} // namespace

TEST_F(FocusDialMathTest, AnIdleCountdownLightsItsMinutesAndCanBeDragged)
{
    EXPECT_DOUBLE_EQ(FocusDialMath::litFraction(timer), 25.0 / 60);
    EXPECT_EQ(litTicks(), 25);
    EXPECT_EQ(FocusDialMath::tickOpacity(24, FocusDialMath::litFraction(timer)), 1.0);
    EXPECT_TRUE(FocusDialMath::canDrag(timer));
    EXPECT_EQ(FocusDialMath::status(timer), QStringLiteral("READY"));
    EXPECT_EQ(FocusDialMath::subtitle(timer, QString()), QStringLiteral("drag to set"));
    timer.setTargetMinutes(90);
    // Ninety minutes overfill the ring, so the fraction stops at 1 instead of 1.5.
    EXPECT_EQ(FocusDialMath::litFraction(timer), 1.0);
    EXPECT_EQ(litTicks(), 60);
}

TEST_F(FocusDialMathTest, ARunningCountdownLosesATickAMinuteBelowAnHour)
{
    timer.setTargetMinutes(90);
    timer.setLabel(QStringLiteral("deep work"));
    timer.start();
    scheduler.advance(30min);
    EXPECT_EQ(litTicks(), 60);
    scheduler.advance(1min);
    EXPECT_EQ(litTicks(), 59);
    EXPECT_EQ(FocusDialMath::status(timer), QStringLiteral("DEEP WORK"));
    EXPECT_EQ(FocusDialMath::subtitle(timer, QStringLiteral("11:05 AM")), QStringLiteral("ends 11:05 AM"));
    EXPECT_FALSE(FocusDialMath::canDrag(timer));
    timer.stop();

    timer.setTargetMinutes(25);
    timer.setLabel(QString());
    timer.start();
    scheduler.advance(30s);
    // 24.5 ticks: 0 to 24 lit, the last at full strength.
    EXPECT_EQ(litTicks(), 25);
    EXPECT_EQ(FocusDialMath::tickOpacity(24, FocusDialMath::litFraction(timer)), 1.0);
    // Opacity climbs from 0.35 towards 1 over the 24.5 lit ticks; tick 0 gets about 0.377.
    EXPECT_NEAR(*FocusDialMath::tickOpacity(0, FocusDialMath::litFraction(timer)), 0.35 + 0.65 / 24.5, 1e-9);
    EXPECT_EQ(FocusDialMath::status(timer), QStringLiteral("FOCUSING"));
}

TEST_F(FocusDialMathTest, ACountdownAtZeroShowsNothingLit)
{
    timer.setTargetMinutes(1);
    timer.start();
    // Moves only the clock: no tick runs to end the session, so the timer is read one second past
    // its end.
    clock.advance(61s);
    EXPECT_EQ(FocusDialMath::litFraction(timer), 0.0);
    EXPECT_EQ(litTicks(), 0);
    EXPECT_EQ(FocusTimer::format(timer.displaySeconds()), QStringLiteral("00:00"));
}

TEST_F(FocusDialMathTest, AStopwatchFillsItsRingOnceAMinute)
{
    timer.setMode(FocusTimer::Mode::stopwatch);
    EXPECT_EQ(FocusDialMath::litFraction(timer), 0.0);
    EXPECT_EQ(FocusDialMath::status(timer), QStringLiteral("STOPWATCH"));
    EXPECT_EQ(FocusDialMath::subtitle(timer, QString()), QStringLiteral("counts up"));
    EXPECT_FALSE(FocusDialMath::canDrag(timer));
    timer.start();
    scheduler.advance(61s);
    EXPECT_EQ(litTicks(), 1);
    EXPECT_EQ(FocusDialMath::subtitle(timer, QString()), QStringLiteral("1 min in"));
    // At 120 s the ring is empty, not full: only seconds within the minute count, so 61 s lit one
    // tick.
    scheduler.advance(59s);
    EXPECT_EQ(FocusDialMath::litFraction(timer), 0.0);
    timer.pause();
    EXPECT_EQ(FocusDialMath::status(timer), QStringLiteral("PAUSED"));
    EXPECT_EQ(FocusDialMath::subtitle(timer, QString()), QStringLiteral("tap \u25B6 to resume"));
}

TEST(FocusDialDrag, AngleToMinutes)
{
    struct Case {
        double x, y;
        std::optional<int> minutes;
    };
    const double size = 190;
    const double c = size / 2;
    // Minute 0 is at the top and minutes run clockwise, with y growing downwards: 15 minutes lands
    // at (c + radius, c).
    const auto at = [c](double minutes, double radius) {
        const double a = minutes / 60 * 2 * M_PI;
        return std::pair{ c + radius * std::sin(a), c - radius * std::cos(a) };
    };
    // Straight up gives 1, not 0. A distance of exactly 30 from the centre still yields nothing,
    // while 30.01 counts.
    std::vector<Case> cases{ { c + 80, c, 15 }, { c, c + 80, 30 }, { c - 80, c, 45 }, { c, c - 80, 1 },
        { c + 0.5, c - 80, 1 }, { c + 30, c, std::nullopt }, { c + 30.01, c, 15 }, { c, c, std::nullopt } };
    // Around the top, 0.49 would round to 0 but is lifted to 1, while 59.6 becomes 60 and does not
    // wrap.
    for (double minutes : { 0.49, 0.51, 14.5, 59.4, 59.6 }) {
        const auto [x, y] = at(minutes, 70);
        const int expected = minutes < 0.5 ? 1 : minutes >= 59.5 ? 60 : static_cast<int>(std::round(minutes));
        cases.push_back({ x, y, expected });
    }
    for (const Case& c2 : cases)
        EXPECT_EQ(FocusDialMath::minutesAt(c2.x, c2.y, size), c2.minutes) << c2.x << "," << c2.y;
}
