/*
 * Checks the figures computed from a list of daily statistics: the chart's axis, the best day, the
 * last week with its sums, and the spacing of day labels.
 */
#include "HalvexCore/Focus/InsightsFigures.h"

#include <gtest/gtest.h>

using namespace halvex;
using namespace halvex::InsightsFigures;

namespace {

// Places the day n whole days after the Unix epoch, so a larger n is a later date. The LL factor
// keeps the product in 64 bits.
DayStat day(int n, std::int64_t completed, std::int64_t focusSeconds)
{
    return { dateFromUnixSeconds(86400LL * n), completed, focusSeconds };
}

} // namespace

TEST(InsightsFigures, AxisAlwaysHasFourSteps)
{
    struct Case {
        std::vector<double> values;
        Scale scale;
    };
    // The step is a quarter of the largest value, rounded up and at least 1, and the top is four
    // steps: 12.5 / 4 = 3.125 gives 4 and 16.
    for (const Case& c : { Case{ {}, { 1, 4 } }, Case{ { 0, 0 }, { 1, 4 } }, Case{ { 3 }, { 1, 4 } },
             Case{ { 4 }, { 1, 4 } }, Case{ { 5 }, { 2, 8 } }, Case{ { 9, 1 }, { 3, 12 } }, Case{ { 12.5 }, { 4, 16 } },
             Case{ { 1.5, 0.25 }, { 1, 4 } }, Case{ { 100 }, { 25, 100 } } })
        EXPECT_EQ(scale(c.values), c.scale) << (c.values.empty() ? -1 : c.values[0]);
}

TEST(InsightsFigures, BestDayIsTheMostDoneThenTheMostFocusThenTheEarliest)
{
    EXPECT_EQ(bestDay({}), std::nullopt);
    // Only an empty list has no best day; idle days tie and the earliest wins.
    EXPECT_EQ(bestDay({ day(1, 0, 0), day(2, 0, 0) }), day(1, 0, 0));
    EXPECT_EQ(bestDay({ day(1, 2, 0), day(2, 3, 0), day(3, 3, 0) }), day(2, 3, 0));
    // The 9000 seconds of day 3 lose because completed counts are compared first.
    EXPECT_EQ(bestDay({ day(1, 3, 60), day(2, 3, 120), day(3, 1, 9000) }), day(2, 3, 120));
    EXPECT_EQ(bestDay({ day(1, 0, 0), day(2, 0, 600), day(3, 0, 600) }), day(2, 0, 600));
}

TEST(InsightsFigures, TheWeekIsTheLastSevenDays)
{
    std::vector<DayStat> stats;
    for (int i = 0; i < 14; ++i)
        stats.push_back(day(i, i, 60 * i));
    const std::vector<DayStat> week = lastWeek(stats);
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week.front(), stats[7]);
    EXPECT_EQ(doneIn(week), 7 + 8 + 9 + 10 + 11 + 12 + 13);
    EXPECT_EQ(focusSecondsIn(week), 60 * 70);
    EXPECT_EQ(lastWeek({ day(1, 1, 1) }).size(), 1u);
}

TEST(InsightsFigures, DayLabelsThinOutWithTheRange)
{
    EXPECT_EQ(dayLabelStride(7), 1);
    EXPECT_EQ(dayLabelStride(8), 2);
    EXPECT_EQ(dayLabelStride(14), 2);
    EXPECT_EQ(dayLabelStride(30), 7);
}
