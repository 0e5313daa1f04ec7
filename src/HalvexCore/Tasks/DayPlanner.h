#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QUuid>

#include <vector>

namespace halvex {

// One planned task: its slot starts at `start` and lasts the planner's slot length.
struct PlannedSlot {
    QUuid taskID;
    Date start;

    friend bool operator==(const PlannedSlot&, const PlannedSlot&) = default;
};

namespace DayPlanner {

// Places the tasks, in order, one slot of `slotMinutes` each, back to back into the
// working day dayStartHour:00 to dayEndHour:00 of `now`'s day, starting no earlier
// than `now` rounded up to the quarter hour and stepping past the busy intervals
// (to their end rounded up to five minutes). Returns slots for the first tasks that
// fit before the day's end; none when slotMinutes is not positive or the calendar
// has no such hours.
std::vector<PlannedSlot> plan(const std::vector<QUuid>& taskIDs, const std::vector<DateInterval>& busy, Date now,
    int dayStartHour, int dayEndHour, int slotMinutes, const Calendar& calendar);

} // namespace DayPlanner

} // namespace halvex
