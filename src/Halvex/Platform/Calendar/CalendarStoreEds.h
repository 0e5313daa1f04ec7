#pragma once

#include "Halvex/Platform/Calendar/CalendarStore.h"
#include "HalvexCore/Foundation/Calendar.h"

#include <chrono>
#include <functional>
#include <memory>

namespace halvex {

// The calendar store of the Linux desktop: Evolution Data Server, whose
// calendars and task lists GNOME Calendar, Evolution and the desktop's online
// accounts share. Only asynchronous calls are made on the main thread;
// repeating events are expanded on a worker thread. Connecting gives up after
// `timeout` when the store does not answer.
struct EdsStores {
    static constexpr std::chrono::milliseconds defaultTimeout{ 20'000 };

    // `calendar` gives the user's calendar: its time zone places all-day and
    // floating times.
    static std::unique_ptr<EventStore> events(
        std::function<Calendar()> calendar, std::chrono::milliseconds timeout = defaultTimeout);
    static std::unique_ptr<ReminderStore> reminders(std::chrono::milliseconds timeout = defaultTimeout);
};

} // namespace halvex
