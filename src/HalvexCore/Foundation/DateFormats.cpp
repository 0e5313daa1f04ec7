#include "HalvexCore/Foundation/DateFormats.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvex::DateFormats {

namespace {

// Building formatters (the pattern generator above all) costs far more than
// formatting, and lists format many rows in a row, so each thread keeps the
// formatters of the last locale it used.
struct Formatters {
    struct Entry {
        std::string skeleton; // empty for the short time
        std::unique_ptr<icu::DateFormat> formatter; // null when ICU could not build it
        // A copy of the formatter's calendar, set to each date in turn:
        // formatting a bare date would copy the calendar every time.
        std::unique_ptr<icu::Calendar> calendar;
        // The last instant formatted on that calendar and its text: rows and
        // replies often show the same time again.
        std::optional<UDate> lastDate;
        QString lastText;
    };
    std::string localeName;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::vector<Entry> entries;
};

std::unique_ptr<icu::DateFormat> make(const std::string& skeleton, Formatters& cache, const icu::Locale& locale)
{
    if (skeleton.empty())
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    UErrorCode status = U_ZERO_ERROR;
    if (!cache.generator)
        cache.generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (!cache.generator || U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern
        = cache.generator->getBestPattern(icu::UnicodeString(skeleton.c_str(), -1, US_INV), status);
    if (U_FAILURE(status))
        return nullptr;
    auto simple = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    return U_SUCCESS(status) ? std::move(simple) : nullptr;
}

Formatters::Entry& formatter(const std::string& skeleton, const icu::Locale& locale)
{
    thread_local Formatters cache;
    if (cache.localeName != locale.getName()) {
        cache.localeName = locale.getName();
        cache.generator.reset();
        cache.entries.clear();
    }
    for (Formatters::Entry& entry : cache.entries) {
        if (entry.skeleton == skeleton)
            return entry;
    }
    cache.entries.push_back({ skeleton, make(skeleton, cache, locale), nullptr, std::nullopt, QString() });
    return cache.entries.back();
}

QString format(Formatters::Entry& entry, Date date, const Calendar& calendar)
{
    icu::DateFormat* formatter = entry.formatter.get();
    if (!formatter)
        return QString();
    // Handing the formatter a calendar copies it, zone and all; a kept
    // formatter mostly has an equivalent one in the same zone already.
    const icu::Calendar* current = formatter->getCalendar();
    icu::UnicodeString currentZone;
    icu::UnicodeString wantedZone;
    if (!current || !current->isEquivalentTo(calendar.icuCalendar())
        || current->getTimeZone().getID(currentZone) != calendar.timeZone().getID(wantedZone)) {
        formatter->setCalendar(calendar.icuCalendar());
        entry.calendar.reset();
        entry.lastDate.reset();
    }
    if (!entry.calendar && formatter->getCalendar())
        entry.calendar.reset(formatter->getCalendar()->clone());
    const auto udate = static_cast<UDate>(date.time_since_epoch().count());
    if (entry.lastDate == udate)
        return entry.lastText;
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    if (entry.calendar)
        entry.calendar->setTime(udate, status);
    if (entry.calendar && U_SUCCESS(status)) {
        icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
        formatter->format(*entry.calendar, out, position);
    }
    QString text = toQString(out);
    if (entry.calendar) {
        entry.lastDate = udate;
        entry.lastText = text;
    }
    return text;
}

} // namespace

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString withSkeleton(const char* skeleton, Date date, const Calendar& calendar, const icu::Locale& locale)
{
    return format(formatter(skeleton ? std::string(skeleton) : std::string(), locale), date, calendar);
}

QString shortTime(Date date, const Calendar& calendar, const icu::Locale& locale)
{
    return format(formatter(std::string(), locale), date, calendar);
}

} // namespace halvex::DateFormats
