/*
 * Gathers today's figures from the document and formats focus time; while the store is loading,
 * zeros marked as loading are returned and the data is not read.
 */
#include "Halvex/Views/TodayStats.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/ViewContext.h"

#include "HalvexCore/Tasks/Insights.h"

namespace halvex {

TodayStats todayStats(const AppData& data, Date now, const Calendar& calendar)
{
    return { Insights::completedCount(data, now, calendar), Insights::focusSeconds(data, now, calendar),
        Insights::streak(data, now, calendar) };
}

TodayStats todayStats(const ViewContext& context)
{
    if (context.services.store().isLoading())
        return TodayStats{ 0, 0, 0, true };
    return todayStats(context.services.store().data(), context.now(), context.currentCalendar());
}

QString focusTimeText(std::int64_t seconds)
{
    // Integer division drops leftover seconds: 3599 gives 59 and "59m", while 5400 gives 90 and
    // "1h 30m".
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

} // namespace halvex
