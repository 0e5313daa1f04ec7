#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
class Locale;
class TimeZone;
U_NAMESPACE_END

namespace halvex {

// Wall-clock arithmetic in one time zone and locale, on ICU's Gregorian calendar.
//
// Setting a time of day resolves a wall-clock time that a day skips (a
// daylight-saving jump) to the first moment after the gap, and a time that
// occurs twice to its first occurrence.
class Calendar {
public:
    struct Components {
        int year = 0;
        int month = 0; // 1-12
        int day = 0; // 1-31
        int hour = 0;
        int minute = 0;
        int second = 0;
        int weekday = 0; // 1 = Sunday ... 7 = Saturday
    };

    // The user's calendar: the process's default time zone, and the
    // interface's locale for the default one.
    static Calendar current();
    // The locale the interface writes dates and times in: English, the
    // interface's language, for the words (day and month names, "Today"),
    // with the region of `user` for their order, the clock, the numbers and
    // the first day of the week ("de_DE" gives "en_DE": "Fri, 18 Dec", 17:00).
    static icu::Locale interfaceLocale(const icu::Locale& user);
    // The same for the process's default locale.
    static icu::Locale interfaceLocale();
    // A calendar for a given IANA zone and locale; an unknown zone id gives UTC.
    static Calendar make(std::string_view timeZoneId, std::string_view locale = "en_US");

    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    Calendar(Calendar&&) noexcept;
    Calendar& operator=(Calendar&&) noexcept;
    ~Calendar();

    Date startOfDay(Date date) const;
    // The same wall-clock time `days` calendar days later (or earlier); none when
    // the calendar cannot represent the result.
    std::optional<Date> addingDays(int days, Date date) const;
    bool isSameDay(Date a, Date b) const;
    Components components(Date date) const;
    // The given time of day on the day of `day`; none for an hour outside 0-23,
    // a minute or second outside 0-59, or a result ICU cannot give.
    std::optional<Date> settingTime(int hour, int minute, int second, Date day) const;
    // The moment of a wall-clock date and time, with the same resolution rules.
    std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;
    // 1 = Sunday ... 7 = Saturday.
    int firstWeekday() const;

    std::string timeZoneId() const;
    const icu::Locale& locale() const { return *m_locale; }
    const icu::TimeZone& timeZone() const;
    // The underlying ICU calendar, for formatters.
    const icu::Calendar& icuCalendar() const { return *m_cal; }

private:
    Calendar(std::unique_ptr<icu::Calendar> cal, std::shared_ptr<const icu::Locale> locale);
    // The zone's whole offset (standard and daylight saving) at an instant.
    std::optional<std::int32_t> offsetAt(double millis) const;
    // Never null. Const members reuse it as scratch space, so one Calendar
    // object belongs to one thread at a time; copies are independent.
    std::unique_ptr<icu::Calendar> m_cal;
    // Never null and never changed, so copies share it.
    std::shared_ptr<const icu::Locale> m_locale;
};

} // namespace halvex
