#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <cstdint>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

namespace halvex::NoteDays {

// The fixed texts of the Notes tab.
QString pastPlaceholder(); // "Nothing was written on this day."
QString futurePlaceholder(); // "Plan ahead — notes for this day."
QString todayPrompt(int index); // one of four, by index modulo 4
QString tip(); // "Tip: put the cursor on a line and press Ctrl+↩ to turn it into a task."
QString hint(); // "Ctrl+↩ line → task"

// `day` moved by `days` calendar days (the same wall-clock time, so a
// daylight-saving change moves it by exactly one day); `day` itself when the
// calendar gives no such date.
Date shift(Date day, int days, const Calendar& calendar);

// "Today", "Yesterday" or "Tomorrow" for those days as seen at `now`, else
// the date with the full weekday, the abbreviated month and the day of the
// month in the locale's order ("Thursday, Mar 5" in English).
QString title(Date day, Date now, const Calendar& calendar, const icu::Locale& locale);

// The count of days of `day` within its era (1 on the first day of the
// Common Era, one more each day) in the calendar's time zone; none when the
// calendar cannot say.
std::optional<std::int64_t> dayOrdinality(Date day, const Calendar& calendar);

// What an empty note of `day` shows: the text, and whether the tip line
// follows it (today and future days).
struct Placeholder {
    QString text;
    bool showsTip = false;

    friend bool operator==(const Placeholder&, const Placeholder&) = default;
};
// Past days: the past text; future days: the future text; today: the prompt
// of index dayOrdinality modulo 4 (0 when there is none).
Placeholder placeholder(Date day, Date now, const Calendar& calendar);

// "Added 1 task", "Added 3 tasks".
QString tasksAdded(qsizetype count);

} // namespace halvex::NoteDays
