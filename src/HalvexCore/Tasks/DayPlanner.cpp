/*
 * Lays equal slots along one working day with a cursor that only moves forward. The cursor starts
 * at the later of the rounded current time and the day's opening; each task then either takes the
 * slot there or pushes the cursor past a blocking interval and tries again. Planning ends when the
 * tasks run out or a slot would cross the closing time.
 */
#include "HalvexCore/Tasks/DayPlanner.h"

#include <algorithm>
#include <chrono>

namespace halvex::DayPlanner {

namespace {

using std::chrono::milliseconds;

// `moment` rounded up to a whole multiple of `step` counted from the start of its
// calendar day; a moment already on a step stays.
Date roundUpFromStartOfDay(Date moment, milliseconds step, const Calendar& calendar)
{
    // Integer division after adding step - 1 rounds up: with a 15-minute step, 09:07 becomes 09:15
    // and 09:15 stays.
    const Date dayStart = calendar.startOfDay(moment);
    const milliseconds sinceStart = moment - dayStart;
    const auto steps = (sinceStart.count() + step.count() - 1) / step.count();
    return dayStart + steps * step;
}

} // namespace

std::vector<PlannedSlot> plan(const std::vector<QUuid>& taskIDs, const std::vector<DateInterval>& busy, Date now,
    int dayStartHour, int dayEndHour, int slotMinutes, const Calendar& calendar)
{
    std::vector<PlannedSlot> slots;
    if (slotMinutes <= 0)
        return slots;
    const std::optional<Date> dayStart = calendar.settingTime(dayStartHour, 0, 0, now);
    if (!dayStart)
        return slots;
    const std::optional<Date> dayEnd = calendar.settingTime(dayEndHour, 0, 0, now);
    if (!dayEnd)
        return slots;
    const milliseconds slotLength = std::chrono::minutes(slotMinutes);

    std::vector<DateInterval> sortedBusy = busy;
    std::stable_sort(sortedBusy.begin(), sortedBusy.end(),
        [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });

    const Date rounded = roundUpFromStartOfDay(now, std::chrono::minutes(15), calendar);
    Date cursor = std::max(rounded, *dayStart);

    for (const QUuid& id : taskIDs) {
        while (true) {
            // Slots share one length and the cursor never goes back, so once one task does not
            // fit, no later one can.
            if (cursor + slotLength > *dayEnd)
                return slots;
            const Date end = cursor + slotLength;
            // Intervals that merely touch the slot do not block it. A 30-minute slot at 09:15 is
            // blocked by 09:20 to 09:50, but not by one starting at 09:45.
            const auto blocker = std::find_if(sortedBusy.begin(), sortedBusy.end(),
                [&](const DateInterval& b) { return b.start < end && b.end > cursor; });
            if (blocker == sortedBusy.end()) {
                slots.push_back(PlannedSlot{ id, cursor });
                cursor = end;
                break;
            }
            // Strictly later than the cursor: the interval ends after it.
            cursor = roundUpFromStartOfDay(blocker->end, std::chrono::minutes(5), calendar);
        }
    }
    return slots;
}

} // namespace halvex::DayPlanner
