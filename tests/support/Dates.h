#pragma once

// Dates for tests: moments written as UTC dates and times, and moments shown as
// wall-clock time in a calendar.

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <unicode/locid.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace halvex::test {

// The moment of a UTC date and time.
inline Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // Qualified: a test may declare its own day() or hours() beside this header.
    namespace chrono = std::chrono;
    return Date(chrono::sys_days(
                    chrono::year(y) / chrono::month(static_cast<unsigned>(mo)) / chrono::day(static_cast<unsigned>(d)))
        + chrono::hours(h) + chrono::minutes(mi) + chrono::seconds(s) + chrono::milliseconds(ms));
}

// The moment as "YYYY-MM-DD HH:MM" wall-clock time in the calendar, or "none".
inline std::string localTime(const std::optional<Date>& date, const Calendar& calendar)
{
    if (!date)
        return "none";
    const Calendar::Components c = calendar.components(*date);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
    return buffer;
}

// The process's default locale changed to another for as long as this lives,
// as ICU takes it from LANG when a program starts.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) : m_saved(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~DefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_saved, status);
    }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    icu::Locale m_saved;
};

} // namespace halvex::test
