#pragma once

#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <optional>
#include <vector>

namespace halvex {

// The events of one day of the list, in the service's order.
struct DayGroup {
    Date day; // the start of the day
    std::vector<CalendarEvent> events;
};

// How a list of events is shown: grouped by day, with a header per day and a
// time line, badge and join button per event. Everything takes `now` and the
// calendar whose zone, locale and days it uses.
namespace EventDays {

// Events grouped by the day they start on, days ascending; an event that began
// before today is listed under today.
std::vector<DayGroup> groups(const std::vector<CalendarEvent>& events, Date now, const Calendar& calendar);

// "Today", "Tomorrow", or the wide weekday, abbreviated month and day of the
// month arranged for the calendar's locale ("Wednesday, Mar 5").
QString header(Date day, Date now, const Calendar& calendar);

// Timed, started at or before now and not yet ended.
bool isRunning(const CalendarEvent& event, Date now);

// Whole minutes (cut toward zero) until a timed event that starts after now;
// none for an all-day event or one that has started.
std::optional<long long> minutesUntil(const CalendarEvent& event, Date now);

// The badge beside an event: "NOW" while it runs, else "in 5m" once at most
// 60 minutes remain, else none.
enum class BadgeKind { none, now, minutes };
struct Badge {
    BadgeKind kind = BadgeKind::none;
    QString text;
};
Badge badge(const CalendarEvent& event, Date now);

// The join button shows while the event has a meeting link and has not ended.
bool showsJoin(const CalendarEvent& event, Date now);

// The second line of an event row: "All day", else the start and end as short
// times joined by " – "; with `showDay`, a timed event's times follow "Tomorrow"
// or the abbreviated weekday of its start, and " · ".
QString timeText(const CalendarEvent& event, bool showDay, Date now, const Calendar& calendar);

} // namespace EventDays

} // namespace halvex
