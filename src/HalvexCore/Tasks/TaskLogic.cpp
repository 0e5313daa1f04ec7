/*
 * Sorts tasks into sections and changes their completion and due dates in the document passed in.
 * Grouping and wrap-up share one pair of day boundaries, computed once per call from the given
 * moment, so every task in a call is judged against the same midnights. The grouping and the
 * unfinished list return copies of the tasks, while completing and wrapping up edit the caller's
 * data in place.
 */
#include "HalvexCore/Tasks/TaskLogic.h"

#include <algorithm>
#include <chrono>

namespace halvex {

QString displayName(TaskSection section)
{
    switch (section) {
    case TaskSection::overdue:
        return QStringLiteral("Overdue");
    case TaskSection::today:
        return QStringLiteral("Today");
    case TaskSection::upcoming:
        return QStringLiteral("Upcoming");
    case TaskSection::inbox:
        return QStringLiteral("Inbox");
    case TaskSection::doneToday:
        return QStringLiteral("Done today");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new section lacks a title.
    return QString();
}

// Compares against displayName, so titles and lookup cannot drift apart when a title changes.
std::optional<TaskSection> taskSectionNamed(const QString& name)
{
    for (TaskSection section : allTaskSections) {
        if (displayName(section) == name)
            return section;
    }
    return std::nullopt;
}

namespace TaskLogic {

namespace {

// The bounds of the current day: today is included, tomorrow is the first moment no longer in it.
struct Day {
    Date today;
    Date tomorrow;
};

Day dayOf(Date now, const Calendar& calendar)
{
    const Date today = calendar.startOfDay(now);
    // The next midnight, not 24 hours later. Only a date at the very end of the
    // calendar's range has no next day; then the day is taken as 24 hours long.
    const Date tomorrow = calendar.addingDays(1, today).value_or(today + std::chrono::hours(24));
    return Day{ today, tomorrow };
}

// An absent completion counts as earlier than any real date.
Date completionOf(const TaskItem& task)
{
    return task.completedAt.value_or(Date::min());
}

// There is no lower bound, so overdue tasks count as well; a task due exactly at tomorrow's
// midnight does not.
bool isUnfinishedThrough(const TaskItem& task, Date tomorrow)
{
    return !task.done && task.due && *task.due < tomorrow;
}

} // namespace

std::vector<TaskGroup> sections(const AppData& data, Date now, const Calendar& calendar)
{
    const Day day = dayOf(now, calendar);
    // Indexed by the enumerator's value, so the enumerators must keep counting from 0 without gaps
    // and allTaskSections must list each of them.
    std::array<std::vector<TaskItem>, allTaskSections.size()> buckets;
    auto bucket
        = [&](TaskSection section) -> std::vector<TaskItem>& { return buckets[static_cast<std::size_t>(section)]; };

    for (const TaskItem& task : data.tasks) {
        if (task.done) {
            // Only a lower bound applies, so a completion dated after today also lands here. A
            // done task without a completion date compares as the earliest date and is left out.
            if (completionOf(task) >= day.today)
                bucket(TaskSection::doneToday).push_back(task);
        } else if (!task.due) {
            bucket(TaskSection::inbox).push_back(task);
        } else if (*task.due < day.today) {
            bucket(TaskSection::overdue).push_back(task);
        } else if (*task.due < day.tomorrow) {
            bucket(TaskSection::today).push_back(task);
        } else {
            bucket(TaskSection::upcoming).push_back(task);
        }
    }

    // Two undated tasks have equal due values and so fall through to the creation date, which is
    // what orders the inbox.
    const auto byDueThenCreation = [](const TaskItem& a, const TaskItem& b) {
        if (a.due != b.due) {
            if (!a.due || !b.due)
                return a.due.has_value(); // dated before undated
            return *a.due < *b.due;
        }
        return a.createdAt < b.createdAt;
    };
    const auto latestCompletionFirst
        = [](const TaskItem& a, const TaskItem& b) { return completionOf(a) > completionOf(b); };

    std::vector<TaskGroup> groups;
    for (TaskSection section : allTaskSections) {
        std::vector<TaskItem>& tasks = bucket(section);
        if (tasks.empty())
            continue;
        if (section == TaskSection::doneToday)
            std::stable_sort(tasks.begin(), tasks.end(), latestCompletionFirst);
        else
            std::stable_sort(tasks.begin(), tasks.end(), byDueThenCreation);
        groups.push_back(TaskGroup{ section, std::move(tasks) });
    }
    return groups;
}

void setDone(AppData& data, const QUuid& id, bool done, Date now)
{
    // An index equal to the size means that no task matched.
    const std::size_t index = data.tasks.indexWhere([&](const TaskItem& t) { return t.id == id; });
    if (index == data.tasks.size())
        return;
    TaskItem& task = data.tasks[index];
    task.done = done;
    if (done)
        task.completedAt = now;
    else
        task.completedAt.reset();
}

std::vector<TaskItem> unfinishedThroughToday(const AppData& data, Date now, const Calendar& calendar)
{
    const Day day = dayOf(now, calendar);
    std::vector<TaskItem> result;
    for (const TaskItem& task : data.tasks) {
        if (isUnfinishedThrough(task, day.tomorrow))
            result.push_back(task);
    }
    return result;
}

int wrapUp(AppData& data, WrapUpTarget target, Date now, const Calendar& calendar)
{
    const Day day = dayOf(now, calendar);
    int moved = 0;
    // A task that was moved no longer passes the check, so repeating the call on the same day
    // moves nothing more and returns 0.
    for (TaskItem& task : data.tasks) {
        if (!isUnfinishedThrough(task, day.tomorrow))
            continue;
        switch (target) {
        case WrapUpTarget::inbox:
            // The time and reminder flags go together with the date they belong to.
            task.due.reset();
            task.hasTime = false;
            task.remind = false;
            break;
        case WrapUpTarget::tomorrow:
            if (task.hasTime) {
                // The same wall-clock time tomorrow; a time that tomorrow skips
                // becomes the first moment after the gap.
                const Calendar::Components old = calendar.components(*task.due);
                // Counted from tomorrow and not from the old due day: on Monday, a task overdue
                // since Friday 17:30 moves to Tuesday 17:30. Seconds are set to zero.
                task.due = calendar.settingTime(old.hour, old.minute, 0, day.tomorrow);
            } else {
                task.due = day.tomorrow;
            }
            break;
        }
        ++moved;
    }
    return moved;
}

} // namespace TaskLogic

} // namespace halvex
