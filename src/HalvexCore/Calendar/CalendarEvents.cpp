/*
 * Prepares calendar data for display and planning: consent and colour values are interpreted, and
 * store events become a filtered, sorted list with stable identifiers. build does the main work,
 * using hasCancelledTitle to filter and occurrenceID, which relies on secondsText, to name each
 * occurrence. Its result is what busyIntervalsToday expects, since the busy flag and the final
 * times are set there. The functions keep no state; the current time, calendar and access state
 * are passed in.
 */
#include "HalvexCore/Calendar/CalendarEvents.h"

#include "HalvexCore/Calendar/MeetingLink.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace halvex {

CalendarAccess accessFromConsent(std::optional<bool> consent)
{
    if (!consent)
        return CalendarAccess::notDetermined;
    return *consent ? CalendarAccess::fullAccess : CalendarAccess::denied;
}

std::optional<EventColor> EventColor::fromHex(QStringView text)
{
    if (!text.startsWith(u'#'))
        return std::nullopt;
    const QStringView digits = text.mid(1);
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 12)
        return std::nullopt;
    for (const QChar c : digits) {
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    }
    // Each channel has 1, 2 or 4 digits. Multiplying a single digit by 17 repeats it: #f80 gives
    // 15, 8 and 0, so 255, 136 and 0. With four digits the low byte is dropped, so 8000 becomes
    // 0x80, which is 128.
    const qsizetype width = digits.size() / 3;
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const unsigned value = digits.sliced(i * width, width).toUInt(nullptr, 16);
        // The top byte of each channel: #abc is #aabbcc, #rrrrggggbbbb keeps its high half.
        channels[i] = static_cast<std::uint8_t>(width == 1 ? value * 17 : width == 2 ? value : value >> 8);
    }
    return EventColor{ channels[0], channels[1], channels[2] };
}

namespace CalendarEvents {

std::optional<DateInterval> window(Date now, const Calendar& calendar)
{
    // The days are added to the midnight, not to now: at 15:30 on 3 March the window runs from 3
    // March 00:00 to 17 March 00:00.
    const Date start = calendar.startOfDay(now);
    const std::optional<Date> end = calendar.addingDays(14, start);
    if (!end)
        return std::nullopt;
    return DateInterval{ start, *end };
}

QString secondsText(Date start)
{
    // The count is in milliseconds: 1700000000500 becomes "1700000000.5". A whole second prints
    // without a point, so 1700000000000 needs the ".0" added below. This text is part of the
    // occurrence identifier, so changing its form changes the identifiers.
    const double seconds = static_cast<double>(start.time_since_epoch().count()) / 1000.0;
    char buffer[64];
    const std::to_chars_result result
        = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString();
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString occurrenceID(const QString& itemID, Date start)
{
    return itemID + u'-' + secondsText(start);
}

bool hasCancelledTitle(const std::optional<QString>& title)
{
    if (!title)
        return false;
    const QString lower = title->toLower();
    return lower.startsWith(QStringLiteral("cancelled:")) || lower.startsWith(QStringLiteral("canceled:"));
}

std::vector<CalendarEvent> build(std::vector<StoreEvent> events)
{
    // Filtering comes first because the loop below moves the titles out, and it leaves fewer
    // events to sort.
    std::erase_if(events, [](const StoreEvent& e) { return e.isCancelled || hasCancelledTitle(e.title); });
    std::stable_sort(
        events.begin(), events.end(), [](const StoreEvent& a, const StoreEvent& b) { return a.start < b.start; });
    std::vector<CalendarEvent> out;
    out.reserve(events.size());
    for (StoreEvent& e : events) {
        CalendarEvent event;
        event.id = occurrenceID(e.itemID, e.start);
        // Only a missing title gets the placeholder; a title that is present but empty stays
        // empty.
        event.title = e.title ? std::move(*e.title) : QStringLiteral("(No title)");
        event.start = e.start;
        event.end = e.end;
        event.isAllDay = e.isAllDay;
        event.color = e.calendarColor.value_or(EventColor::systemBlue());
        event.meetingURL = MeetingLink::find(e.url, e.location, e.notes);
        event.isBusy = !e.isFree;
        out.push_back(std::move(event));
    }
    return out;
}

std::vector<DateInterval> busyIntervalsToday(
    const std::vector<CalendarEvent>& events, Date now, const Calendar& calendar)
{
    std::vector<DateInterval> busy;
    for (const CalendarEvent& e : events) {
        // Events of zero or negative length are dropped. Intervals are neither merged nor cut at
        // midnight: two overlapping meetings give two entries, and one from 23:00 to 01:00 keeps
        // its end on the next day.
        if (e.isAllDay || !e.isBusy || !calendar.isSameDay(e.start, now) || e.end <= e.start)
            continue;
        busy.push_back(DateInterval{ e.start, e.end });
    }
    return busy;
}

CalendarAccess statusAfterReload(CalendarAccess system, CalendarAccess current, bool grantedThisSession)
{
    // Only notDetermined is overridden. A definite answer such as denied still replaces the
    // current state, even after a grant in this session.
    if (grantedThisSession && system == CalendarAccess::notDetermined)
        return current;
    return system;
}

} // namespace CalendarEvents

} // namespace halvex
