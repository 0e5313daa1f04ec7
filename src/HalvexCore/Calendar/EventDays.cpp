/*
 * Turns calendar events into what a day list shows: groups, headers, badges, join state and time
 * lines. The functions work from their arguments alone, so one refresh should pass the same now
 * and calendar throughout; otherwise groups and header can disagree around midnight on which day
 * is today. badge builds on isRunning and minutesUntil, which both leave out all-day events.
 */
#include "HalvexCore/Calendar/EventDays.h"

#include "HalvexCore/Foundation/DateFormats.h"

#include <chrono>
#include <map>

namespace halvex::EventDays {

std::vector<DayGroup> groups(const std::vector<CalendarEvent>& events, Date now, const Calendar& calendar)
{
    const Date today = calendar.startOfDay(now);
    std::map<Date, std::vector<CalendarEvent>> byDay;
    for (const CalendarEvent& event : events) {
        const Date day = calendar.startOfDay(event.start);
        // An event that began two days ago gets today's key. Equal keys share one vector, so the
        // input order survives within a day while the map sorts the days.
        byDay[day < today ? today : day].push_back(event);
    }
    std::vector<DayGroup> out;
    out.reserve(byDay.size());
    for (auto& [day, dayEvents] : byDay)
        out.push_back(DayGroup{ day, std::move(dayEvents) });
    return out;
}

QString header(Date day, Date now, const Calendar& calendar)
{
    if (calendar.isSameDay(day, now))
        return QStringLiteral("Today");
    const std::optional<Date> tomorrow = calendar.addingDays(1, now);
    if (tomorrow && calendar.isSameDay(day, *tomorrow))
        return QStringLiteral("Tomorrow");
    return DateFormats::withSkeleton("EEEEMMMd", day, calendar, calendar.locale());
}

bool isRunning(const CalendarEvent& event, Date now)
{
    return !event.isAllDay && event.start <= now && event.end > now;
}

std::optional<long long> minutesUntil(const CalendarEvent& event, Date now)
{
    if (event.isAllDay || event.start <= now)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::minutes>(event.start - now).count();
}

Badge badge(const CalendarEvent& event, Date now)
{
    if (isRunning(event, now))
        return { BadgeKind::now, QStringLiteral("NOW") };
    const std::optional<long long> minutes = minutesUntil(event, now);
    // The count is cut, not rounded: 30 seconds left reads "in 0m", and 60 minutes 59 seconds
    // still passes as 60.
    if (minutes && *minutes <= 60)
        return { BadgeKind::minutes, QStringLiteral("in %1m").arg(*minutes) };
    return {};
}

bool showsJoin(const CalendarEvent& event, Date now)
{
    return event.meetingURL.has_value() && event.end > now;
}

QString timeText(const CalendarEvent& event, bool showDay, Date now, const Calendar& calendar)
{
    if (event.isAllDay)
        return QStringLiteral("All day");
    const icu::Locale& locale = calendar.locale();
    const QString times = DateFormats::shortTime(event.start, calendar, locale) + QStringLiteral(" \u2013 ")
        + DateFormats::shortTime(event.end, calendar, locale);
    if (!showDay)
        return times;
    // Without a date for tomorrow the text falls back to the weekday.
    const std::optional<Date> tomorrow = calendar.addingDays(1, now);
    const QString day = tomorrow && calendar.isSameDay(event.start, *tomorrow)
        ? QStringLiteral("Tomorrow")
        : DateFormats::withSkeleton("EEE", event.start, calendar, locale);
    return day + QStringLiteral(" \u00B7 ") + times;
}

} // namespace halvex::EventDays
