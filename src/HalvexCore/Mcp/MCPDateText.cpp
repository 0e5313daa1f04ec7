#include "HalvexCore/Mcp/MCPDateText.h"

#include "HalvexCore/Foundation/DateFormats.h"

namespace halvex::MCPDateText {

QString date(Date date, const Calendar& calendar)
{
    return DateFormats::withSkeleton("yMMMd", date, calendar, calendar.locale());
}

QString dateTime(Date date, const Calendar& calendar)
{
    return DateFormats::withSkeleton("yMMMdjmm", date, calendar, calendar.locale());
}

QString time(Date date, const Calendar& calendar)
{
    return DateFormats::shortTime(date, calendar, calendar.locale());
}

QString statisticsDay(Date date, const Calendar& calendar)
{
    return DateFormats::withSkeleton("MMMEd", date, calendar, calendar.locale());
}

} // namespace halvex::MCPDateText
