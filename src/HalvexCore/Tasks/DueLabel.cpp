#include "HalvexCore/Tasks/DueLabel.h"

#include "HalvexCore/Foundation/CivilDate.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/DateFormats.h"

#include <unicode/locid.h>

#include <cstdint>
#include <optional>

namespace halvex {

namespace {

// Days since 1970-01-01 of a calendar's day.
std::int64_t dayNumber(const Calendar::Components& c)
{
    return daysFromCivil(c.year, c.month, c.day);
}

bool sameDay(const Calendar::Components& a, const Calendar::Components& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool fallsOn(const Calendar::Components& due, std::optional<Date> day, const Calendar& calendar)
{
    return day && sameDay(due, calendar.components(*day));
}

} // namespace

namespace DueLabel {

QString text(Date due, bool hasTime, Date now, const Calendar& calendar, const icu::Locale& locale)
{
    // Each date is taken apart once, and the time is formatted only where it is shown.
    const Calendar::Components dueDay = calendar.components(due);
    const Calendar::Components today = calendar.components(now);
    const auto withTime = [&](const QString& base) -> QString {
        if (!hasTime)
            return base;
        return base + QLatin1Char(' ') + DateFormats::shortTime(due, calendar, locale);
    };

    if (sameDay(dueDay, today))
        return hasTime ? DateFormats::shortTime(due, calendar, locale) : QStringLiteral("Today");
    if (fallsOn(dueDay, calendar.addingDays(1, now), calendar))
        return withTime(QStringLiteral("Tomorrow"));
    if (fallsOn(dueDay, calendar.addingDays(-1, now), calendar))
        return QStringLiteral("Yesterday");

    // Whole calendar days from today to the due day, counted on the wall-clock
    // dates, so days of 23 or 25 hours count as one.
    const std::int64_t days = dayNumber(dueDay) - dayNumber(today);
    return withTime(DateFormats::withSkeleton(days >= 2 && days <= 6 ? "EEE" : "MMMd", due, calendar, locale));
}

QString text(Date due, bool hasTime)
{
    const Calendar calendar = Calendar::current();
    return text(due, hasTime, Clock::system().now(), calendar, calendar.locale());
}

} // namespace DueLabel

} // namespace halvex
