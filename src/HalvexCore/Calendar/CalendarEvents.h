#pragma once

#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <optional>
#include <vector>

namespace halvex {

// One event occurrence as the calendar store gives it, before it is shown.
struct StoreEvent {
    QString itemID; // the store's identifier of the event, shared by its occurrences
    std::optional<QString> title; // none when the event has no title at all
    Date start;
    Date end;
    bool isAllDay = false;
    bool isCancelled = false; // the event's own status says cancelled
    bool isFree = false; // shown as free time; everything else counts as busy
    std::optional<EventColor> calendarColor; // none when its calendar has no colour
    std::optional<QString> url;
    std::optional<QString> location;
    std::optional<QString> notes;
};

namespace CalendarEvents {

// Everything that shows events works on one window: from the start of today to
// that start plus 14 calendar days (so it always ends at a midnight, also across
// a daylight-saving change). None when the calendar cannot give the end.
std::optional<DateInterval> window(Date now, const Calendar& calendar);

// The start in seconds since 1970, printed in the shortest decimal form that
// reads back as the same double, never in exponent form; whole seconds end in ".0".
QString secondsText(Date start);
// `itemID` "-" secondsText(start).
QString occurrenceID(const QString& itemID, Date start);

// A title that starts with "cancelled:" or "canceled:" in any mix of capitals
// (nothing trimmed first) marks an event that was called off.
bool hasCancelledTitle(const std::optional<QString>& title);

// The events to show: cancelled ones (by status or by title) dropped, the rest
// sorted by start with a stable sort (equal starts keep the store's order), each
// with its title ("(No title)" when it has none), colour and meeting link.
std::vector<CalendarEvent> build(std::vector<StoreEvent> events);

// Today's busy time for day planning: one interval per event, in list order,
// that is not all-day, is busy, starts today and ends after it starts. An event
// that began on an earlier day gives nothing, even when it runs through today.
std::vector<DateInterval> busyIntervalsToday(
    const std::vector<CalendarEvent>& events, Date now, const Calendar& calendar);

// The access state after a reload reads the system's state: once access was
// granted in this process, an answer of "never asked" keeps the current state.
CalendarAccess statusAfterReload(CalendarAccess system, CalendarAccess current, bool grantedThisSession);

} // namespace CalendarEvents

} // namespace halvex
