#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Model/AppData.h"

#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace halvex {

// The sections of every task list, in display order.
enum class TaskSection { overdue, today, upcoming, inbox, doneToday };

inline constexpr std::array<TaskSection, 5> allTaskSections{
    TaskSection::overdue,
    TaskSection::today,
    TaskSection::upcoming,
    TaskSection::inbox,
    TaskSection::doneToday,
};

// "Overdue", "Today", "Upcoming", "Inbox", "Done today": the section's title and its
// name wherever a section is named in text.
QString displayName(TaskSection section);
// The section with exactly this name (case-sensitive); none for any other text.
std::optional<TaskSection> taskSectionNamed(const QString& name);

// Where a wrap-up moves the unfinished tasks.
enum class WrapUpTarget { tomorrow, inbox };

// One section of a task list with its tasks in display order; identified by its section.
struct TaskGroup {
    TaskSection section;
    std::vector<TaskItem> tasks;

    friend bool operator==(const TaskGroup&, const TaskGroup&) = default;
};

// Pure operations on the document's tasks. "Today" and "tomorrow" are calendar days
// of `calendar`, so a 23- or 25-hour day ends at the next midnight.
namespace TaskLogic {

// The non-empty sections, in the order of allTaskSections. Done tasks completed
// before today are left out; open ones are sorted by due date (undated last), then
// creation date; done ones by completion, latest first. Ties keep document order.
std::vector<TaskGroup> sections(const AppData& data, Date now, const Calendar& calendar);

// Completes (completedAt = now) or reopens (no completedAt) the first task with this
// id; an unknown id changes nothing.
void setDone(AppData& data, const QUuid& id, bool done, Date now);

// The open tasks due before tomorrow (overdue and today's), in document order.
std::vector<TaskItem> unfinishedThroughToday(const AppData& data, Date now, const Calendar& calendar);

// Moves every task of unfinishedThroughToday: to tomorrow (same wall-clock time for a
// timed task, the start of tomorrow otherwise) or to the inbox (no date, no time, no
// reminder). Returns how many tasks moved.
int wrapUp(AppData& data, WrapUpTarget target, Date now, const Calendar& calendar);

} // namespace TaskLogic

} // namespace halvex
