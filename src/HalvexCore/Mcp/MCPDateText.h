#pragma once

// Dates in the replies of the MCP tools, in the calendar's time zone and locale
// (its formats come from the locale's patterns for each skeleton).

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

namespace halvex::MCPDateText {

// The abbreviated month, day and year ("Mar 5, 2025"): the day of an all-day event.
QString date(Date date, const Calendar& calendar);
// The same with the short time ("Mar 5, 2025, 5:00 PM"): the start of a timed event.
QString dateTime(Date date, const Calendar& calendar);
// The short time ("5:00 PM"): the end of an event.
QString time(Date date, const Calendar& calendar);
// The abbreviated weekday, month and day ("Wed, Mar 5"): one day of the statistics.
QString statisticsDay(Date date, const Calendar& calendar);

} // namespace halvex::MCPDateText
