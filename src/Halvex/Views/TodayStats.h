#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Model/AppData.h"

#include <QString>

#include <cstdint>

namespace halvex {

struct ViewContext;

// The three figures of the header's statistics bar.
struct TodayStats {
    std::int64_t done = 0; // tasks completed today
    std::int64_t focusSeconds = 0; // logged today
    std::int64_t streak = 0; // active days in a row
    // The document is still being read: the figures are not known yet.
    bool loading = false;

    friend bool operator==(const TodayStats&, const TodayStats&) = default;
};

TodayStats todayStats(const AppData& data, Date now, const Calendar& calendar);
// The figures of the context's document, now, in the user's calendar (none while it is read).
TodayStats todayStats(const ViewContext& context);

// Whole minutes of focus time: "59m" below an hour, else "1h 0m", "1h 30m".
QString focusTimeText(std::int64_t seconds);

} // namespace halvex
