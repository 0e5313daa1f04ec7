#include "HalvexCore/Tasks/DueLabel.h"

#include "HalvexCore/Foundation/Clock.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace halvex {

namespace {

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Formats in the calendar's time zone and on its (Gregorian) calendar.
QString format(icu::DateFormat& formatter, Date date, const Calendar& calendar)
{
    formatter.setCalendar(calendar.icuCalendar());
    icu::UnicodeString out;
    formatter.format(static_cast<UDate>(date.time_since_epoch().count()), out);
    return toQString(out);
}

std::unique_ptr<icu::SimpleDateFormat> withSkeleton(
    const char* skeleton, icu::DateTimePatternGenerator* generator, const icu::Locale& locale)
{
    if (!generator)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton, -1, US_INV), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_SUCCESS(status) ? std::move(formatter) : nullptr;
}

// The three formatters a label may need, for one locale. Building them (the
// pattern generator above all) costs far more than formatting, and a list
// labels many rows in a row, so each thread keeps the last locale's set.
struct Formatters {
    std::string localeName;
    std::unique_ptr<icu::DateFormat> time; // the locale's short time
    std::unique_ptr<icu::DateFormat> weekday; // best pattern for "EEE"
    std::unique_ptr<icu::DateFormat> monthDay; // best pattern for "MMMd"
};

Formatters& formattersFor(const icu::Locale& locale)
{
    thread_local Formatters cache;
    if (cache.time && cache.localeName == locale.getName())
        return cache;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        generator.reset();
    cache.localeName = locale.getName();
    cache.time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    cache.weekday = withSkeleton("EEE", generator.get(), locale);
    cache.monthDay = withSkeleton("MMMd", generator.get(), locale);
    return cache;
}

QString formatWith(icu::DateFormat* formatter, Date date, const Calendar& calendar)
{
    return formatter ? format(*formatter, date, calendar) : QString();
}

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

bool fallsOn(Date date, std::optional<Date> day, const Calendar& calendar)
{
    return day && calendar.isSameDay(date, *day);
}

} // namespace

namespace DueLabel {

QString text(Date due, bool hasTime, Date now, const Calendar& calendar, const icu::Locale& locale)
{
    Formatters& formatters = formattersFor(locale);
    const QString time = formatWith(formatters.time.get(), due, calendar);

    if (calendar.isSameDay(due, now))
        return hasTime ? time : QStringLiteral("Today");
    if (fallsOn(due, calendar.addingDays(1, now), calendar))
        return hasTime ? QStringLiteral("Tomorrow ") + time : QStringLiteral("Tomorrow");
    if (fallsOn(due, calendar.addingDays(-1, now), calendar))
        return QStringLiteral("Yesterday");

    // Whole calendar days from today to the due day, counted on the wall-clock
    // dates, so days of 23 or 25 hours count as one.
    const std::int64_t days = dayNumber(calendar.components(due)) - dayNumber(calendar.components(now));
    const QString base
        = formatWith(days >= 2 && days <= 6 ? formatters.weekday.get() : formatters.monthDay.get(), due, calendar);
    return hasTime ? base + QLatin1Char(' ') + time : base;
}

QString text(Date due, bool hasTime)
{
    return text(due, hasTime, Clock::system().now(), Calendar::current(), icu::Locale::getDefault());
}

} // namespace DueLabel

} // namespace halvex
