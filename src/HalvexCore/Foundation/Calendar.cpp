#include "HalvexCore/Foundation/Calendar.h"

#include "HalvexCore/Foundation/CivilDate.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace halvex {

namespace {

UDate toUDate(Date date)
{
    return static_cast<UDate>(date.time_since_epoch().count());
}

std::optional<Date> fromUDate(UDate udate)
{
    if (!std::isfinite(udate))
        return std::nullopt;
    return Date(std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(udate))));
}

// The instants ICU's calendars can represent; a lenient one takes anything
// beyond as the nearest end.
constexpr double minMillis = -184303902528000000.0;
constexpr double maxMillis = 183882168921600000.0;
constexpr double millisPerDay = 86'400'000.0;

std::unique_ptr<icu::Calendar> makeIcuCalendar(icu::TimeZone* zone, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // Always Gregorian, whatever calendar the locale prefers: day keys and the
    // document's dates are Gregorian.
    auto cal = std::make_unique<icu::GregorianCalendar>(zone, locale, status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU could not create a calendar");
    cal->setLenient(true);
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // Proleptic Gregorian for every date, as the document's ISO dates are.
    cal->setGregorianChange(-std::numeric_limits<double>::infinity(), status);
    return cal;
}

} // namespace

Calendar::Calendar(std::unique_ptr<icu::Calendar> cal, std::shared_ptr<const icu::Locale> locale)
    : m_cal(std::move(cal)), m_locale(std::move(locale))
{
}

Calendar Calendar::current()
{
    // Building an ICU calendar reads the locale's week data from ICU's
    // resources; a copy costs a fraction of that. So each thread keeps the last
    // calendar it built, with the zone ID and locale it was built for, and
    // copies it for as long as ICU's default zone and locale stay what they
    // were. ICU hands out the default zone only as a copy: that one copy per
    // call is what noticing a changed zone costs.
    struct Built {
        std::unique_ptr<icu::Calendar> calendar;
        std::shared_ptr<const icu::Locale> locale;
        icu::UnicodeString zoneID;
    };
    thread_local Built built;
    const icu::Locale locale = interfaceLocale();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    if (!built.calendar || zoneID != built.zoneID || std::strcmp(locale.getName(), built.locale->getName()) != 0) {
        auto builtLocale = std::make_shared<const icu::Locale>(locale);
        built.calendar = makeIcuCalendar(zone.release(), *builtLocale);
        built.locale = std::move(builtLocale);
        built.zoneID = zoneID;
    }
    return Calendar(std::unique_ptr<icu::Calendar>(built.calendar->clone()), built.locale);
}

icu::Locale Calendar::interfaceLocale(const icu::Locale& user)
{
    return icu::Locale("en", user.getCountry());
}

icu::Locale Calendar::interfaceLocale()
{
    return interfaceLocale(icu::Locale::getDefault());
}

Calendar Calendar::make(std::string_view timeZoneId, std::string_view locale)
{
    auto id
        = icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneId.data(), static_cast<int32_t>(timeZoneId.size())));
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(id);
    const std::string localeName(locale);
    auto icuLocale = std::make_shared<const icu::Locale>(localeName.c_str());
    auto cal = makeIcuCalendar(zone, *icuLocale);
    return Calendar(std::move(cal), std::move(icuLocale));
}

Calendar::Calendar(const Calendar& other) : m_cal(other.m_cal->clone()), m_locale(other.m_locale) { }

Calendar& Calendar::operator=(const Calendar& other)
{
    if (this != &other) {
        m_cal.reset(other.m_cal->clone());
        m_locale = other.m_locale;
    }
    return *this;
}

Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;
Calendar::~Calendar() = default;

Date Calendar::startOfDay(Date date) const
{
    const Components c = components(date);
    // Midnight can be skipped by a daylight-saving jump; the first moment of the
    // day is then the end of the gap, which the skipped-time rule gives.
    return this->date(c.year, c.month, c.day).value_or(date);
}

std::optional<Date> Calendar::addingDays(int days, Date date) const
{
    // ICU moves the instant by whole days of 24 hours and then makes up for a
    // change of the zone's offset. Where the offset is the same at both ends,
    // that is the answer, without a round through the calendar's fields.
    const double start = toUDate(date);
    const double moved = start + days * millisPerDay;
    if (start >= minMillis && start <= maxMillis && moved >= minMillis && moved <= maxMillis) {
        const std::optional<std::int32_t> before = offsetAt(start);
        if (before && before == offsetAt(moved))
            return fromUDate(moved);
    }
    UErrorCode status = U_ZERO_ERROR;
    m_cal->setTime(toUDate(date), status);
    m_cal->add(UCAL_DATE, days, status);
    const UDate result = m_cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromUDate(result);
}

bool Calendar::isSameDay(Date a, Date b) const
{
    const Components ca = components(a);
    const Components cb = components(b);
    return ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

std::optional<std::int32_t> Calendar::offsetAt(double millis) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t rawOffset = 0;
    std::int32_t dstOffset = 0;
    m_cal->getTimeZone().getOffset(millis, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return rawOffset + dstOffset;
}

Calendar::Components Calendar::components(Date date) const
{
    // The zone's offset at that moment, then plain Gregorian arithmetic on the
    // wall-clock time, as ICU's own field computation goes, without the week
    // and era fields that nobody reads here.
    const double millis = std::clamp(toUDate(date), minMillis, maxMillis);
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t rawOffset = 0;
    std::int32_t dstOffset = 0;
    m_cal->getTimeZone().getOffset(millis, false, rawOffset, dstOffset, status);
    if (U_FAILURE(status))
        return Components{};
    const double local = millis + rawOffset + dstOffset;
    const double days = std::floor(local / millisPerDay);
    const auto millisInDay = static_cast<std::int32_t>(local - days * millisPerDay);
    const CivilDate civil = civilFromDays(static_cast<std::int64_t>(days));
    Components c;
    c.year = static_cast<int>(civil.year);
    c.month = civil.month;
    c.day = civil.day;
    c.hour = millisInDay / 3'600'000;
    c.minute = millisInDay / 60'000 % 60;
    c.second = millisInDay / 1000 % 60;
    // 1970-01-01 was a Thursday.
    const auto weekday = (static_cast<std::int64_t>(days) + 4) % 7;
    c.weekday = static_cast<int>(weekday < 0 ? weekday + 8 : weekday + 1);
    return c;
}

std::optional<Date> Calendar::settingTime(int hour, int minute, int second, Date day) const
{
    const Components c = components(day);
    return date(c.year, c.month, c.day, hour, minute, second);
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute, int second) const
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    m_cal->clear();
    if (year <= 0) {
        m_cal->set(UCAL_ERA, icu::GregorianCalendar::BC);
        m_cal->set(UCAL_YEAR, 1 - year);
    } else {
        m_cal->set(UCAL_ERA, icu::GregorianCalendar::AD);
        m_cal->set(UCAL_YEAR, year);
    }
    m_cal->set(UCAL_MONTH, month - 1);
    m_cal->set(UCAL_DATE, day);
    m_cal->set(UCAL_HOUR_OF_DAY, hour);
    m_cal->set(UCAL_MINUTE, minute);
    m_cal->set(UCAL_SECOND, second);
    m_cal->set(UCAL_MILLISECOND, 0);
    const UDate result = m_cal->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // A day beyond the month's end (31 April) is no date.
    const Components check = components(*fromUDate(result));
    if (check.day != day)
        return std::nullopt;
    return fromUDate(result);
}

int Calendar::firstWeekday() const
{
    UErrorCode status = U_ZERO_ERROR;
    const int first = m_cal->getFirstDayOfWeek(status);
    return U_FAILURE(status) ? 1 : first;
}

std::string Calendar::timeZoneId() const
{
    icu::UnicodeString id;
    m_cal->getTimeZone().getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

const icu::TimeZone& Calendar::timeZone() const
{
    return m_cal->getTimeZone();
}

} // namespace halvex
