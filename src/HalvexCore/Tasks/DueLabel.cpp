#include "HalvexCore/Tasks/DueLabel.h"

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/DateFormats.h"

#include <unicode/locid.h>

#include <cstdint>
#include <optional>

namespace halvex {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t dayNumber(const Calendar::Components& c)
{
    const std::int64_t y = c.month <= 2 ? std::int64_t(c.year) - 1 : c.year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t month = c.month;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + c.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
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
    return text(due, hasTime, Clock::system().now(), Calendar::current(), icu::Locale::getDefault());
}

} // namespace DueLabel

} // namespace halvex
