#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <functional>

namespace halvex {

class NotchViewModel;
class Services;
class UrlOpener;

// What every view of the panel is built from: the notch's state, the
// services, and the time, calendar and desktop opener the services were built
// with. Views read time and the user's calendar only from here (the calendar
// is asked afresh at every use, so a change of zone or locale shows at the
// next render); tests build the services on a manual clock and scheduler, a
// fixed calendar and fakes, and the views follow. Cheap to copy.
struct ViewContext {
    ViewContext(NotchViewModel& vm, Services& services);

    NotchViewModel& vm;
    Services& services;
    const Clock& clock;
    Scheduler& scheduler;
    std::function<Calendar()> calendar;
    UrlOpener& urls;

    Date now() const { return clock.now(); }
    Calendar currentCalendar() const { return calendar(); }
};

} // namespace halvex
