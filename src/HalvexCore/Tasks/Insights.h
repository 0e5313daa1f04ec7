#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Model/AppData.h"

#include <cstdint>
#include <vector>

namespace halvex {

// The figures of one calendar day; identified by its day.
struct DayStat {
    Date day; // the start of the day
    std::int64_t completed = 0; // tasks completed that day
    std::int64_t focusSeconds = 0; // logged on focus sessions that started that day

    bool isActive() const { return completed > 0 || focusSeconds > 0; }

    friend bool operator==(const DayStat&, const DayStat&) = default;
};

// Productivity figures derived from the document on every call; nothing is cached.
//
// An active day, for the streaks, is a calendar day on which a done task was
// completed or any focus session started, even one of 0 seconds (whose day still
// has an inactive DayStat).
namespace Insights {

// Done tasks whose completion lies on `day`'s calendar day.
std::int64_t completedCount(const AppData& data, Date day, const Calendar& calendar);

// Seconds of the focus sessions that started on `day`'s calendar day. A sum beyond
// the 64-bit range stops at its limit.
std::int64_t focusSeconds(const AppData& data, Date day, const Calendar& calendar);

// The run of active days ending today, or ending yesterday while today is not yet
// active; 0 when neither is active.
int streak(const AppData& data, Date now, const Calendar& calendar);

// The longest run of consecutive active days ever; 0 without any.
int longestStreak(const AppData& data, const Calendar& calendar);

// One record per calendar day for the last `days` days, oldest first, ending with
// today; empty when days is below 1.
std::vector<DayStat> dailyStats(const AppData& data, int days, Date now, const Calendar& calendar);

} // namespace Insights

} // namespace halvex
