/*
 * Supplies the texts around a day's note: its title, placeholder, tip and task count. Days are
 * compared and moved through the calendar passed in, and "now" is a parameter, so results don't
 * depend on a hidden clock. For today, placeholder numbers the day with dayOrdinality and picks a
 * prompt by it.
 */
#include "HalvexCore/Notes/NoteDays.h"

#include "HalvexCore/Foundation/DateFormats.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <array>
#include <memory>

namespace halvex::NoteDays {

namespace {

bool isSameDayAs(Date day, std::optional<Date> other, const Calendar& calendar)
{
    return other && calendar.isSameDay(day, *other);
}

} // namespace

QString pastPlaceholder()
{
    return QStringLiteral("Nothing was written on this day.");
}

QString futurePlaceholder()
{
    return QStringLiteral("Plan ahead \u2014 notes for this day.");
}

QString todayPrompt(int index)
{
    static const std::array<QString, 4> prompts = {
        QStringLiteral("Brain dump \u2014 get it out of your head. Thoughts, links, half-ideas\u2026 it doesn't have "
                       "to be tidy."),
        QStringLiteral("What's on your mind? Jot it now, sort it later."),
        QStringLiteral("Scratchpad for today \u2014 meeting notes, ideas, anything you don't want to forget."),
        QStringLiteral("Empty your head here. Future you will thank you."),
    };
    // The second remainder brings a negative index into range: -1 % 4 is -1, and (-1 + 4) % 4 is
    // 3, the last prompt.
    return prompts[static_cast<std::size_t>(((index % 4) + 4) % 4)];
}

QString tip()
{
    return QStringLiteral("Tip: put the cursor on a line and press Ctrl+\u21A9 to turn it into a task.");
}

QString hint()
{
    return QStringLiteral("Ctrl+\u21A9 line \u2192 task");
}

Date shift(Date day, int days, const Calendar& calendar)
{
    return calendar.addingDays(days, day).value_or(day);
}

QString title(Date day, Date now, const Calendar& calendar, const icu::Locale& locale)
{
    if (calendar.isSameDay(day, now))
        return QStringLiteral("Today");
    if (isSameDayAs(day, calendar.addingDays(-1, now), calendar))
        return QStringLiteral("Yesterday");
    if (isSameDayAs(day, calendar.addingDays(1, now), calendar))
        return QStringLiteral("Tomorrow");

    return DateFormats::withSkeleton("EEEEMMMd", day, calendar, locale);
}

std::optional<std::int64_t> dayOrdinality(Date day, const Calendar& calendar)
{
    // Works on a clone because setTime, clear and set change the calendar they are called on.
    std::unique_ptr<icu::Calendar> cal(calendar.icuCalendar().clone());
    if (!cal)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // UDate counts milliseconds since the epoch, so this relies on Date ticking in milliseconds.
    cal->setTime(static_cast<UDate>(day.time_since_epoch().count()), status);
    const std::int32_t julianDay = cal->get(UCAL_JULIAN_DAY, status);
    // Day 1: 1 January of the year 1 of the Common Era, on this calendar.
    cal->clear();
    cal->set(UCAL_ERA, 1);
    cal->set(1, UCAL_JANUARY, 1);
    const std::int32_t eraStart = cal->get(UCAL_JULIAN_DAY, status);
    // ICU calls that take a status return early once it holds a failure, so one check covers them.
    if (U_FAILURE(status))
        return std::nullopt;
    return std::int64_t(julianDay) - eraStart + 1;
}

Placeholder placeholder(Date day, Date now, const Calendar& calendar)
{
    // Cutting both to the start of their day keeps the time of day out of the comparisons.
    const Date d0 = calendar.startOfDay(day);
    const Date t0 = calendar.startOfDay(now);
    if (d0 < t0)
        return { pastPlaceholder(), false };
    if (d0 > t0)
        return { futurePlaceholder(), true };
    // k grows by one a day, so the prompt stays the same all day and changes on the next.
    const std::int64_t k = dayOrdinality(day, calendar).value_or(0);
    return { todayPrompt(static_cast<int>(k % 4)), true };
}

QString tasksAdded(qsizetype count)
{
    return QStringLiteral("Added %1 task%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace halvex::NoteDays
