#pragma once

#include "Halvex/Platform/UrlOpener.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Date.h"

#include <functional>
#include <vector>

namespace halvex {

// What the task views read besides the store: the clock and the user's current
// calendar (asked afresh at every use, so a change of zone or locale shows at the
// next render) and the desktop's opener for attachments. Tests put a manual
// clock, a fixed calendar and a recording opener here.
struct TaskViewContext {
    const Clock* clock = &Clock::system();
    std::function<Calendar()> calendar = &Calendar::current;
    UrlOpener* urls = &UrlOpener::desktop();

    Date now() const { return clock->now(); }
    Calendar currentCalendar() const { return calendar(); }
};

// Today's busy intervals of the user's calendar; none where no calendar is read.
using BusyIntervalsSource = std::function<std::vector<DateInterval>()>;

} // namespace halvex
