/*
 * Checks how TaskLogic sorts tasks into sections, completes and reopens them, and moves unfinished
 * ones at a wrap-up. Tests build an AppData from titled tasks, call TaskLogic with an explicit now
 * and calendar, and compare sections by their titles or tasks by value. Day boundaries come from
 * the calendar's zone: Tokyo for most tests, New York for those around a day of 23 hours. setDone
 * and wrapUp change the data they are given, so the order of calls within a test matters.
 */
#include "HalvexCore/Tasks/TaskLogic.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// Tasks are named by their titles; ids are derived from them so tests can refer to them.
QUuid idOf(const char* title)
{
    // A version 5 UUID is a hash of namespace and name, so the same title gives the same id on
    // each call. Tasks sharing a title therefore share an id, which the twin test relies on.
    return QUuid::createUuidV5(QUuid(), QString::fromUtf8(title));
}

// Tasks made without a creation date all get the same one, so they tie on it and document order
// decides between them.
TaskItem task(const char* title, std::optional<Date> due = std::nullopt, Date created = Date(), bool hasTime = false)
{
    TaskItem t;
    t.id = idOf(title);
    t.title = QString::fromUtf8(title);
    t.due = due;
    t.hasTime = hasTime;
    t.createdAt = created;
    return t;
}

// Passing std::nullopt gives a task that is done but has no completion time.
TaskItem doneTask(const char* title, std::optional<Date> completed)
{
    TaskItem t = task(title);
    t.done = true;
    t.completedAt = completed;
    return t;
}

// A task group reduced to what the tests compare. Equality takes in the order of the titles, so a
// wrong sort fails as well as a wrong section.
struct Listed {
    TaskSection section;
    std::vector<std::string> titles;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// GoogleTest finds this through argument-dependent lookup when a comparison fails, so it must stay
// in the same namespace as Listed.
void PrintTo(const Listed& l, std::ostream* os)
{
    *os << displayName(l.section).toStdString() << ":";
    for (const auto& t : l.titles)
        *os << " " << t;
}

std::vector<Listed> listed(const std::vector<TaskGroup>& groups)
{
    std::vector<Listed> out;
    for (const TaskGroup& g : groups) {
        Listed l{ g.section, {} };
        for (const TaskItem& t : g.tasks)
            l.titles.push_back(t.title.toStdString());
        out.push_back(l);
    }
    return out;
}

std::vector<std::string> titles(const std::vector<TaskItem>& tasks)
{
    std::vector<std::string> out;
    for (const TaskItem& t : tasks)
        out.push_back(t.title.toStdString());
    return out;
}

// Returns the first task with that title, as a reference into data.tasks that is valid until the
// vector is changed. A missing title throws, which GoogleTest reports as a failed test.
const TaskItem& find(const AppData& data, const char* title)
{
    for (const TaskItem& t : data.tasks) {
        if (t.title == QString::fromUtf8(title))
            return t;
    }
    throw std::runtime_error("no such task");
}

class TaskLogicTest : public ::testing::Test {
protected:
    // Tokyo is nine hours east of UTC and has no daylight saving.
    const Calendar tokyo = Calendar::make("Asia/Tokyo");
    Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) const
    {
        return tokyo.date(y, mo, d, h, mi, s).value();
    }
    // Must stay declared after tokyo: members are initialised in declaration order, and at() uses
    // the calendar.
    const Date now = at(2025, 6, 11, 15, 20);
};

} // namespace

TEST(TaskSectionTest, NamesRoundTripExactly)
{
    const std::vector<std::pair<TaskSection, const char*>> names{
        { TaskSection::overdue, "Overdue" },
        { TaskSection::today, "Today" },
        { TaskSection::upcoming, "Upcoming" },
        { TaskSection::inbox, "Inbox" },
        { TaskSection::doneToday, "Done today" },
    };
    // Checked first and fatally, because the loop indexes allTaskSections by the size of this
    // table. It also fails when a section is added without a name here.
    ASSERT_EQ(names.size(), allTaskSections.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(allTaskSections[i], names[i].first);
        EXPECT_EQ(displayName(names[i].first), QString::fromUtf8(names[i].second));
        EXPECT_EQ(taskSectionNamed(QString::fromUtf8(names[i].second)), names[i].first);
    }
    // The lookup is exact: other capitals, a leading space, a partial name or an empty one find
    // nothing.
    for (const char* other : { "today", "Done Today", "done", "", " Inbox" })
        EXPECT_FALSE(taskSectionNamed(QString::fromUtf8(other))) << other;
}

TEST_F(TaskLogicTest, SortsEachTaskIntoItsSectionAtTheDayBoundaries)
{
    const Date today = at(2025, 6, 11);
    const Date tomorrow = at(2025, 6, 12);
    AppData data;
    // A day includes its first instant and excludes the next midnight, so the task at tomorrow's
    // start is upcoming and the one a millisecond earlier is today's.
    data.tasks = {
        task("a second before today", today - 1s),
        task("at today's start", today),
        task("at tomorrow's start", tomorrow),
        task("a millisecond before tomorrow", tomorrow - 1ms),
        task("undated"),
        doneTask("done yesterday", today - 1s),
        doneTask("done without date", std::nullopt),
        doneTask("done at midnight", today),
        doneTask("done in the future", tomorrow + 48h),
    };
    // A done task due long ago is not overdue.
    data.tasks.push_back(doneTask("done later today", now + 1h));
    data.tasks.back().due = today - 72h;

    // Done tasks go by completion time alone. There is no upper bound, so one completed on the
    // 14th is still listed under "Done today", latest first. The tasks done yesterday or without a
    // date appear in no section.
    const std::vector<Listed> expected{
        { TaskSection::overdue, { "a second before today" } },
        { TaskSection::today, { "at today's start", "a millisecond before tomorrow" } },
        { TaskSection::upcoming, { "at tomorrow's start" } },
        { TaskSection::inbox, { "undated" } },
        { TaskSection::doneToday, { "done in the future", "done later today", "done at midnight" } },
    };
    EXPECT_EQ(listed(TaskLogic::sections(data, now, tokyo)), expected);
}

TEST_F(TaskLogicTest, OrdersByDueThenCreationKeepingDocumentOrderOnTies)
{
    const Date nine = at(2025, 6, 11, 9);
    const Date done = now - 1h;
    AppData data;
    data.tasks = {
        task("late", at(2025, 6, 11, 20), at(2025, 6, 1)),
        task("nine, created second", nine, at(2025, 6, 2)),
        task("nine, created first", nine, at(2025, 6, 1)),
        task("nine, also created first", nine, at(2025, 6, 1)),
        task("inbox newer", std::nullopt, at(2025, 6, 5)),
        task("inbox older", std::nullopt, at(2025, 6, 3)),
        task("inbox older twin", std::nullopt, at(2025, 6, 3)),
        doneTask("done first", done),
        doneTask("done latest", done + 1min),
        doneTask("done same instant", done),
    };
    // "late" was created early but is due at 20:00, so the due time decides before the creation
    // time. Dated and undated tasks sort upwards, done ones from the latest completion down. Equal
    // keys keep document order, which needs a stable sort.
    const std::vector<Listed> expected{
        { TaskSection::today, { "nine, created first", "nine, also created first", "nine, created second", "late" } },
        { TaskSection::inbox, { "inbox older", "inbox older twin", "inbox newer" } },
        { TaskSection::doneToday, { "done latest", "done first", "done same instant" } },
    };
    EXPECT_EQ(listed(TaskLogic::sections(data, now, tokyo)), expected);
}

TEST_F(TaskLogicTest, EmptyDocumentHasNoGroups)
{
    AppData data;
    EXPECT_TRUE(TaskLogic::sections(data, now, tokyo).empty());
    EXPECT_TRUE(TaskLogic::unfinishedThroughToday(data, now, tokyo).empty());
    EXPECT_EQ(TaskLogic::wrapUp(data, WrapUpTarget::tomorrow, now, tokyo), 0);
    // Only completed-before-today tasks: still no group at all.
    data.tasks = { doneTask("old", at(2025, 6, 10, 23, 59)) };
    EXPECT_TRUE(TaskLogic::sections(data, now, tokyo).empty());
}

TEST_F(TaskLogicTest, SetDoneCompletesAndReopensTheFirstMatchOnly)
{
    AppData data;
    // Stored twice below with the same id, so that a change to the second copy would show.
    TaskItem twin = task("twin", at(2025, 6, 11, 9), at(2025, 6, 1), true);
    twin.remind = true;
    data.tasks = { task("other"), twin, twin };

    TaskLogic::setDone(data, idOf("twin"), true, now);
    EXPECT_TRUE(data.tasks[1].done);
    EXPECT_EQ(data.tasks[1].completedAt, now);
    EXPECT_EQ(data.tasks[2], twin);
    EXPECT_FALSE(data.tasks[0].done);

    // Completing again moves the completion time; nothing else changes.
    TaskLogic::setDone(data, idOf("twin"), true, now + 5min);
    TaskItem expected = twin;
    expected.done = true;
    expected.completedAt = now + 5min;
    EXPECT_EQ(data.tasks[1], expected);

    TaskLogic::setDone(data, idOf("twin"), false, now + 10min);
    // Reopening must clear the completion time as well as the flag, or the task would not equal
    // the untouched twin. The due date, time flag and reminder survive the round trip.
    EXPECT_EQ(data.tasks[1], twin);

    const AppData before = data;
    // An unknown id is not an error and leaves the data unchanged.
    TaskLogic::setDone(data, idOf("nobody"), true, now);
    EXPECT_EQ(data, before);
}

TEST_F(TaskLogicTest, UnfinishedThroughTodayIsOverdueAndTodayInDocumentOrder)
{
    AppData data;
    data.tasks = {
        task("today", at(2025, 6, 11, 23, 59, 59)),
        task("tomorrow", at(2025, 6, 12)),
        task("undated"),
        task("last week", at(2025, 6, 4, 10)),
        doneTask("done", now),
    };
    // Due this morning, so being done is all that keeps it out of the list.
    data.tasks.back().due = at(2025, 6, 11, 8);
    // The task due last week comes second: unlike the sections, this list is not sorted by due
    // date.
    EXPECT_EQ(titles(TaskLogic::unfinishedThroughToday(data, now, tokyo)),
        (std::vector<std::string>{ "today", "last week" }));
}

TEST_F(TaskLogicTest, WrapUpToTomorrowKeepsWallClockTimesAndFlags)
{
    AppData data;
    TaskItem timed = task("timed, three days ago", at(2025, 6, 8, 14, 30, 45), Date(), true);
    timed.remind = true;
    TaskItem untimed = task("untimed overdue", at(2025, 6, 9));
    untimed.remind = true;
    data.tasks = { timed, untimed, task("timed today", at(2025, 6, 11, 23, 15), Date(), true),
        task("upcoming", at(2025, 6, 12, 10), Date(), true), task("inbox"), doneTask("done", now) };
    data.tasks.back().due = at(2025, 6, 10);
    const AppData before = data;

    // Counted before the wrap-up, which moves exactly these tasks and returns how many it moved.
    ASSERT_EQ(TaskLogic::unfinishedThroughToday(data, now, tokyo).size(), 3u);
    EXPECT_EQ(TaskLogic::wrapUp(data, WrapUpTarget::tomorrow, now, tokyo), 3);

    EXPECT_EQ(find(data, "timed, three days ago").due, at(2025, 6, 12, 14, 30)); // seconds dropped
    EXPECT_TRUE(find(data, "timed, three days ago").hasTime);
    EXPECT_TRUE(find(data, "timed, three days ago").remind);
    // An untimed task moves to tomorrow's midnight and keeps its reminder; hasTime must stay
    // false, or it would turn into a task timed at 00:00.
    EXPECT_EQ(find(data, "untimed overdue").due, at(2025, 6, 12));
    EXPECT_FALSE(find(data, "untimed overdue").hasTime);
    EXPECT_TRUE(find(data, "untimed overdue").remind);
    EXPECT_EQ(find(data, "timed today").due, at(2025, 6, 12, 23, 15));
    // From index 3 on come the upcoming, the undated and the done task, none of which may change.
    // This depends on the order in which the tasks were listed above.
    for (std::size_t i = 3; i < data.tasks.size(); ++i)
        EXPECT_EQ(data.tasks[i], before.tasks[i]);

    // Everything is now tomorrow's: a second wrap-up the same day moves nothing.
    EXPECT_EQ(TaskLogic::wrapUp(data, WrapUpTarget::tomorrow, now + 1h, tokyo), 0);
}

TEST_F(TaskLogicTest, WrapUpToInboxClearsDateTimeAndReminder)
{
    AppData data;
    TaskItem overdue = task("overdue", at(2025, 6, 1, 9), Date(), true);
    overdue.remind = true;
    TaskItem upcoming = task("upcoming", at(2025, 6, 13, 9), Date(), true);
    upcoming.remind = true;
    data.tasks = { overdue, upcoming, task("today", at(2025, 6, 11)) };

    // The overdue task and today's are moved. The one due on the 13th keeps its date, time and
    // reminder.
    EXPECT_EQ(TaskLogic::wrapUp(data, WrapUpTarget::inbox, now, tokyo), 2);
    for (const char* title : { "overdue", "today" }) {
        const TaskItem& t = find(data, title);
        EXPECT_FALSE(t.due) << title;
        EXPECT_FALSE(t.hasTime) << title;
        EXPECT_FALSE(t.remind) << title;
    }
    EXPECT_EQ(find(data, "upcoming"), upcoming);
    // Empty sections are left out, so what remains is upcoming, then inbox. The fatal size check
    // keeps the index below in range.
    ASSERT_EQ(TaskLogic::sections(data, now, tokyo).size(), 2u);
    EXPECT_EQ(TaskLogic::sections(data, now, tokyo)[1].section, TaskSection::inbox);
}

// New York springs forward on Sunday 9 March 2025: 02:00 EST becomes 03:00 EDT, so
// that day has 23 hours and no 02:30.
TEST(TaskLogicDaylightSaving, TomorrowIsTheNextMidnightAndSkippedTimesMoveForward)
{
    const Calendar ny = Calendar::make("America/New_York");
    // Days are in March 2025 and the hour defaults to midnight.
    auto at = [&](int d, int h = 0, int mi = 0) { return ny.date(2025, 3, d, h, mi).value(); };
    const Date utcFourFifteen = Date(std::chrono::sys_days(std::chrono::year(2025) / 3 / 10)) + 3h + 15min;

    struct Case {
        const char* name;
        Date now;
        TaskItem task;
        std::optional<Date> movedTo; // by a wrap-up to tomorrow; none: not moved
    };
    // The first case asks for 02:30 on the 9th, which does not exist, and expects 03:00, the first
    // moment after the gap, not 03:30. The untimed case moves from midnight to midnight, 23 hours
    // on, so adding 24 hours would give 01:00 on the 10th.
    const std::vector<Case> cases{
        { "02:30 yesterday, tomorrow has no 02:30", at(8, 12), task("a", at(7, 2, 30), Date(), true), at(9, 3) },
        { "untimed on the short day", at(9, 1), task("b", at(9)), at(10) },
        { "timed on the short day, 23 h after midnight", at(9, 22), task("c", at(9, 23, 30), Date(), true),
            at(10, 23, 30) },
        // 23:15 EDT on 9 March is 03:15 UTC on the 10th; 24 hours after midnight would
        // still count it as today.
        { "late on the short day is today", at(9, 23, 30), task("d", utcFourFifteen, Date(), true), at(10, 23, 15) },
        { "at the short day's end is upcoming", at(9, 8), task("e", at(10)), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppData data;
        data.tasks = { c.task };
        const bool moves = c.movedTo.has_value();
        // Must run before wrapUp, which changes the due date that this count depends on.
        EXPECT_EQ(TaskLogic::unfinishedThroughToday(data, c.now, ny).size(), moves ? 1u : 0u);
        EXPECT_EQ(TaskLogic::wrapUp(data, WrapUpTarget::tomorrow, c.now, ny), moves ? 1 : 0);
        // For the case without a target, the due date has to be the one it started with.
        EXPECT_EQ(data.tasks[0].due, moves ? c.movedTo : c.task.due);
    }

    // Sections on the short day itself.
    AppData data;
    // Midnight of the 10th comes 23 hours after that of the 9th. A day taken as 24 hours would
    // reach 01:00 on the 10th and pull "next day" into today.
    data.tasks = { task("before", at(9) - 1s), task("last minute", at(10) - 1min), task("next day", at(10)) };
    const std::vector<Listed> expected{
        { TaskSection::overdue, { "before" } },
        { TaskSection::today, { "last minute" } },
        { TaskSection::upcoming, { "next day" } },
    };
    EXPECT_EQ(listed(TaskLogic::sections(data, at(9, 12), ny)), expected);
}
