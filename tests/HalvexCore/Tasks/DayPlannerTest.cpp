/*
 * Checks how DayPlanner::plan places tasks, in their given order, into the free time of a working
 * day. The tables state times as local hours and minutes; a lambda in each test turns them into
 * instants, ids turns letters into task ids, and describe turns the planned slots back into a
 * short string for comparison. Tasks that no longer fit are simply absent from that string, so an
 * empty one means that nothing was planned.
 */
#include "HalvexCore/Tasks/DayPlanner.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// A version 5 UUID is computed from the name, so the same letter gives the same id in each call.
// That lets describe find the letter again without a lookup table.
QUuid idOfName(char name)
{
    return QUuid::createUuidV5(QUuid(), QString(QChar::fromLatin1(name)));
}

std::vector<QUuid> ids(const std::string& names)
{
    std::vector<QUuid> out;
    for (char c : names)
        out.push_back(idOfName(c));
    return out;
}

// "A@10:15 B@10:45" for readable failures and compact expectations.
std::string describe(const std::vector<PlannedSlot>& slots, const Calendar& calendar)
{
    std::string out;
    for (const PlannedSlot& s : slots) {
        // Stays in place if no letter from A to Z yields the slot's id, so an unknown task shows
        // up in the comparison.
        char name = '?';
        for (char c = 'A'; c <= 'Z'; ++c) {
            if (idOfName(c) == s.taskID)
                name = c;
        }
        const Calendar::Components t = calendar.components(s.start);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%c@%02d:%02d", out.empty() ? "" : " ", name, t.hour, t.minute);
        out += buf;
        // Seconds appear only when they are not zero, so a start that was not rounded to a whole
        // minute fails against the short form. Fractions of a second do not show.
        if (t.second != 0) {
            out += ':';
            out += std::to_string(t.second);
        }
    }
    return out;
}

struct Busy {
    int startHour, startMinute, endHour, endMinute;
};

// The last three members have defaults, a day from 9 to 18 with 30-minute slots, and must stay
// last so that rows can leave them out.
struct PlanCase {
    const char* name;
    int nowHour, nowMinute, nowSecond;
    std::vector<Busy> busy;
    std::string tasks;
    std::string expected;
    int dayStart = 9, dayEnd = 18, slotMinutes = 30;
};

} // namespace

// Berlin is east of UTC; 11 June 2025 is an ordinary day there.
TEST(DayPlannerTest, PlansAroundBusyTimeWithinTheWorkingDay)
{
    const Calendar berlin = Calendar::make("Europe/Berlin");
    auto at = [&](int h, int mi, int s = 0) { return berlin.date(2025, 6, 11, h, mi, s).value(); };

    // In the first case 10:07 rounds up to the quarter hour 10:15, but a slot until 10:45 would
    // run into the meeting at 10:30. The start moves to the meeting's end, 11:07, rounded up to
    // five minutes: 11:10. The next tasks follow at 11:40 and 12:10. With several meetings in a
    // row this repeats: 9:31 gives 9:35, 10:03 gives 10:05 and 10:12 gives 10:15, the first start
    // with 30 free minutes.
    const std::vector<PlanCase> cases{
        { "the worked example", 10, 7, 0, { { 10, 30, 11, 7 } }, "ABC", "A@11:10 B@11:40 C@12:10" },
        { "before the working day", 6, 40, 0, {}, "AB", "A@09:00 B@09:30" },
        { "on a quarter hour", 10, 0, 0, {}, "A", "A@10:00" },
        { "a second past a quarter hour", 10, 0, 1, {}, "A", "A@10:15" },
        { "the last slot ends exactly at day end", 17, 20, 0, {}, "ABC", "A@17:30" },
        { "at day end", 18, 0, 0, {}, "A", "" },
        { "after day end", 21, 0, 0, {}, "A", "" },
        { "no tasks", 10, 0, 0, {}, "", "" },
        { "zero-minute slots", 10, 0, 0, {}, "A", "", 9, 18, 0 },
        { "negative slots", 10, 0, 0, {}, "A", "", 9, 18, -30 },
        { "day start not before day end", 8, 0, 0, {}, "A", "", 12, 12 },
        { "hour the calendar has not", 8, 0, 0, {}, "A", "", 9, 24 },
        { "touching intervals leave the slot alone", 10, 0, 0, { { 9, 0, 10, 0 }, { 10, 30, 11, 0 } }, "AB",
            "A@10:00 B@11:00" },
        { "end on five minutes stays", 10, 0, 0, { { 10, 20, 11, 10 } }, "A", "A@11:10" },
        { "out of order, earliest start decides", 9, 0, 0, { { 9, 20, 9, 50 }, { 9, 10, 9, 22 } }, "A", "A@09:50" },
        { "several in a row", 9, 0, 0, { { 9, 0, 9, 31 }, { 9, 40, 10, 3 }, { 10, 10, 10, 12 } }, "AB",
            "A@10:15 B@10:45" },
        { "busy past day end drops the rest", 16, 0, 0, { { 16, 45, 19, 0 } }, "ABC", "A@16:00" },
        { "a gap too short is skipped", 9, 0, 0, { { 9, 0, 9, 20 }, { 9, 45, 10, 0 } }, "A", "A@10:00" },
        { "longer slots", 9, 0, 0, { { 11, 0, 11, 1 } }, "ABC", "A@09:00 B@10:00 C@11:05", 9, 18, 60 },
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DateInterval> busy;
        for (const Busy& b : c.busy)
            busy.push_back({ at(b.startHour, b.startMinute), at(b.endHour, b.endMinute) });
        const auto slots = DayPlanner::plan(
            ids(c.tasks), busy, at(c.nowHour, c.nowMinute, c.nowSecond), c.dayStart, c.dayEnd, c.slotMinutes, berlin);
        EXPECT_EQ(describe(slots, berlin), c.expected);
    }
}

// Compares instants directly because describe hides fractions of a second. One millisecond before
// ten must round up to exactly 10:00, with no fraction left in either slot.
TEST(DayPlannerTest, SlotsAreExactInstantsForEachTask)
{
    const Calendar tokyo = Calendar::make("Asia/Tokyo");
    const Date now = tokyo.date(2025, 6, 11, 9, 59, 59).value() + 999ms;
    const auto slots = DayPlanner::plan(ids("AB"), {}, now, 9, 18, 30, tokyo);
    const std::vector<PlannedSlot> expected{
        { idOfName('A'), tokyo.date(2025, 6, 11, 10).value() },
        { idOfName('B'), tokyo.date(2025, 6, 11, 10, 30).value() },
    };
    EXPECT_EQ(slots, expected);
}

// On 9 March 2025 New York skips 02:00-03:00. Rounding counts from midnight in
// elapsed time, so after the jump quarter hours and five minutes still land on wall
// clock quarter hours and five minutes (the jump is a whole hour).
TEST(DayPlannerTest, ShortDaylightSavingDay)
{
    const Calendar ny = Calendar::make("America/New_York");
    auto at = [&](int h, int mi, int s = 0) { return ny.date(2025, 3, 9, h, mi, s).value(); };

    // The first case shows elapsed time at work: the slot from 01:30 lasts 30 minutes and ends
    // when the clock reads 03:00, so C starts there. In the last case 14:58 is 13 hours 58 minutes
    // after midnight; rounded up to 14 hours, that is 15:00 on the clock.
    const std::vector<PlanCase> cases{
        { "working day across the jump", 0, 10, 0, {}, "ABC", "A@01:00 B@01:30 C@03:00", 1, 4, 30 },
        { "now in the late hours", 3, 7, 0, { { 3, 30, 4, 2 } }, "AB", "A@04:05 B@04:35", 1, 6, 30 },
        { "a day start the day skips becomes 03:00", 0, 10, 0, {}, "AB", "A@03:00 B@03:30", 2, 4, 30 },
        { "store's working day", 12, 50, 0, { { 13, 0, 14, 58 } }, "AB", "A@15:00 B@15:30" },
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DateInterval> busy;
        for (const Busy& b : c.busy)
            busy.push_back({ at(b.startHour, b.startMinute), at(b.endHour, b.endMinute) });
        const auto slots = DayPlanner::plan(
            ids(c.tasks), busy, at(c.nowHour, c.nowMinute, c.nowSecond), c.dayStart, c.dayEnd, c.slotMinutes, ny);
        EXPECT_EQ(describe(slots, ny), c.expected);
    }
}
