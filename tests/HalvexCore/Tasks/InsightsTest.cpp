/*
 * Checks how Insights turns completed tasks and focus sessions into per-day counts, streaks and
 * daily rows. The helpers build tasks and sessions at given local times, and the tests pass that
 * data with a calendar, plus a "now" where the result depends on today. Most expectations rest on
 * the calendar day on which a completion or session start falls in that calendar's zone. The last
 * tests cover sums at the ends of the 64-bit range and a day of 23 hours.
 */
#include "HalvexCore/Tasks/Insights.h"

#include <gtest/gtest.h>

#include <limits>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// The fresh id keeps several tasks on one day distinct. Passing done as false while keeping the
// date gives a reopened task.
TaskItem completed(Date at, bool done = true)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.done = done;
    t.completedAt = at;
    return t;
}

FocusSession session(Date start, std::int64_t seconds)
{
    return FocusSession{ start, seconds, QString() };
}

// Berlin is east of UTC: local midnight is 22:00 or 23:00 UTC the evening before.
class InsightsTest : public ::testing::Test {
protected:
    const Calendar berlin = Calendar::make("Europe/Berlin");
    // The hour defaults to noon, so a bare at(11) is well inside the 11th; tests that mean
    // midnight must write at(11, 0). value() throws if the calendar yields no date, which fails
    // the test.
    Date at(int d, int h = 12, int mi = 0) const { return berlin.date(2025, 6, d, h, mi).value(); }
    // Active on these June days through a completed task.
    AppData activeOn(std::initializer_list<int> days) const
    {
        AppData data;
        for (int d : days)
            data.tasks.push_back(completed(at(d)));
        return data;
    }
};

} // namespace

TEST_F(InsightsTest, CountsCompletionsAndFocusOnTheirCalendarDay)
{
    AppData data;
    data.tasks = {
        completed(at(10, 23, 59)), completed(at(11, 0, 1)), completed(at(11, 18)),
        completed(at(11, 9), false), // reopened: completion kept but not done
    };
    // Done but without a completion time, so there is no day to count it on.
    TaskItem doneWithoutDate = completed(at(11));
    doneWithoutDate.completedAt.reset();
    data.tasks.push_back(doneWithoutDate);
    data.focusSessions = {
        session(at(10, 23, 30), 3600), // runs past midnight: counts on the 10th
        session(at(11, 8), 1500),
        session(at(11, 20), 0),
    };

    struct Case {
        Date day;
        std::int64_t completed, focus;
    };
    // Any time of day selects its whole day, hence 01:00 and 23:59. The 11th has two completions,
    // at 00:01 and 18:00; the reopened and the dateless task add nothing. Its focus is 1500 + 0,
    // because the hour begun at 23:30 stays whole on the 10th.
    for (const Case& c : { Case{ at(10, 1), 1, 3600 }, Case{ at(11, 23, 59), 2, 1500 }, Case{ at(12), 0, 0 } }) {
        SCOPED_TRACE(berlin.components(c.day).day);
        EXPECT_EQ(Insights::completedCount(data, c.day, berlin), c.completed);
        EXPECT_EQ(Insights::focusSeconds(data, c.day, berlin), c.focus);
    }
}

TEST_F(InsightsTest, StreaksCountConsecutiveActiveDays)
{
    // The current streak starts from today if today is active, otherwise from yesterday, and runs
    // back to the first inactive day. The longest streak takes no "now" and so also sees days
    // after today.
    const Date now = at(15, 9);
    struct Case {
        const char* name;
        AppData data;
        int streak, longest;
    };
    AppData zeroSessionOnly;
    zeroSessionOnly.focusSessions = { session(at(14, 22), 0), session(at(15, 0, 10), 0) };
    // The task makes the 13th active and the session the 14th. Neither kind alone gives two days
    // in a row.
    AppData mixed = activeOn({ 13 });
    mixed.focusSessions = { session(at(14, 23, 50), 60) };
    // With now on the 15th, activity on the 13th alone leaves both today and yesterday empty, so
    // the streak is 0 while the longest is 1. Days 15 to 18 give 1 and 4: the current run stops at
    // today, the longest does not.
    const std::vector<Case> cases{
        { "nothing", AppData{}, 0, 0 },
        { "today, yesterday and the day before", activeOn({ 13, 14, 15 }), 3, 3 },
        { "yesterday and the day before: today does not count yet", activeOn({ 13, 14 }), 2, 2 },
        { "only two days ago", activeOn({ 13 }), 0, 1 },
        { "days 1-3 and 10-14", activeOn({ 1, 2, 3, 10, 11, 12, 13, 14 }), 5, 5 },
        { "a run that ended two days ago", activeOn({ 1, 2, 3, 12, 13 }), 0, 3 },
        { "repeats on a day count once", activeOn({ 15, 15, 15, 14 }), 2, 2 },
        { "tasks and sessions together", mixed, 2, 2 },
        { "zero-second sessions make days active", zeroSessionOnly, 2, 2 },
        { "activity after today is not part of today's run", activeOn({ 15, 16, 17, 18 }), 1, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Insights::streak(c.data, now, berlin), c.streak);
        EXPECT_EQ(Insights::longestStreak(c.data, berlin), c.longest);
    }

    // Completions that are not done, or done without a date, make no day active.
    AppData inactive = activeOn({ 14 });
    inactive.tasks.push_back(completed(at(13), false));
    inactive.tasks.push_back(completed(at(12)));
    inactive.tasks.back().completedAt.reset();
    // The 14th alone remains. Counting the reopened task on the 13th would make this 2.
    EXPECT_EQ(Insights::streak(inactive, now, berlin), 1);
}

TEST_F(InsightsTest, DailyStatsListsTheLastDaysOldestFirst)
{
    AppData data = activeOn({ 9, 11, 11 });
    data.tasks.push_back(completed(at(11, 0, 0))); // at midnight: the 11th
    data.tasks.push_back(completed(at(12))); // after today
    data.focusSessions = { session(at(9, 7), 1200), session(at(9, 21), 300), session(at(10), 0) };
    const Date now = at(11, 8);

    // A row holds the midnight that starts its day, then completions and focus seconds. The 9th
    // sums 1200 + 300. The 11th has 3 although two of its completions, at noon, lie after now at
    // 08:00: the whole of today counts, while the 12th is left out.
    const std::vector<DayStat> expected{
        { at(5, 0), 0, 0 },
        { at(6, 0), 0, 0 },
        { at(7, 0), 0, 0 },
        { at(8, 0), 0, 0 },
        { at(9, 0), 1, 1500 },
        { at(10, 0), 0, 0 },
        { at(11, 0), 3, 0 },
    };
    const std::vector<DayStat> stats = Insights::dailyStats(data, 7, now, berlin);
    EXPECT_EQ(stats, expected);
    EXPECT_FALSE(stats[5].isActive()); // a 0-second session leaves the day inactive...
    EXPECT_EQ(Insights::streak(data, now, berlin), 3); // ...yet active for the streak
    EXPECT_TRUE(stats[4].isActive());

    EXPECT_EQ(Insights::dailyStats(data, 1, now, berlin), (std::vector<DayStat>{ expected.back() }));
    // A count of zero or less gives an empty list.
    EXPECT_TRUE(Insights::dailyStats(data, 0, now, berlin).empty());
    EXPECT_TRUE(Insights::dailyStats(data, -3, now, berlin).empty());
    EXPECT_EQ(Insights::dailyStats(AppData{}, 7, now, berlin).size(), 7u);
    EXPECT_EQ(Insights::dailyStats(AppData{}, 7, now, berlin).back(), (DayStat{ at(11, 0), 0, 0 }));
}

TEST_F(InsightsTest, FocusSumsStopAtTheLimitsOfTheirRange)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    AppData data;
    // On the 10th the sum would pass the maximum by 50, on the 11th it would fall one below the
    // minimum. Signed overflow is undefined in C++, so the sums must stop at the limit before
    // adding.
    data.focusSessions
        = { session(at(10, 8), max - 10), session(at(10, 9), 60), session(at(11, 8), min), session(at(11, 9), -1) };
    EXPECT_EQ(Insights::focusSeconds(data, at(10), berlin), max);
    EXPECT_EQ(Insights::focusSeconds(data, at(11), berlin), min);
    // The daily rows must stop at the same limits as the single-day sum.
    const auto stats = Insights::dailyStats(data, 2, at(11), berlin);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].focusSeconds, max);
    EXPECT_EQ(stats[1].focusSeconds, min);
}

// New York's 9 March 2025 has 23 hours. Stepping back 24 hours from midnight on the
// 10th would land on the evening of the 8th and skip the 9th.
TEST(InsightsDaylightSaving, DaysAreCalendarDaysAcrossTheShortDay)
{
    const Calendar ny = Calendar::make("America/New_York");
    // Here the hour defaults to midnight, unlike the fixture's noon.
    auto at = [&](int d, int h = 0, int mi = 0) { return ny.date(2025, 3, d, h, mi).value(); };
    AppData data;
    data.tasks = { completed(at(8, 23, 30)), completed(at(9, 23, 30)), completed(at(10, 0, 30)) };
    data.focusSessions = { session(at(9, 3, 0), 900) }; // the first moment after the gap

    EXPECT_EQ(Insights::streak(data, at(10, 12), ny), 3);
    // The 11th has no activity yet, so the run is counted from the 10th and stays 3.
    EXPECT_EQ(Insights::streak(data, at(11, 12), ny), 3);
    EXPECT_EQ(Insights::longestStreak(data, ny), 3);
    // 01:00 lies before the skipped hour and the completion at 23:30 after it; both still belong
    // to the 9th.
    EXPECT_EQ(Insights::completedCount(data, at(9, 1), ny), 1);
    EXPECT_EQ(Insights::focusSeconds(data, at(9, 23, 59), ny), 900);

    const std::vector<DayStat> expected{
        { at(8), 1, 0 },
        { at(9), 1, 900 },
        { at(10), 1, 0 },
        { at(11), 0, 0 },
    };
    EXPECT_EQ(Insights::dailyStats(data, 4, at(11, 23, 59), ny), expected);
}
