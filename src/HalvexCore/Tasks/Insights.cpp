#include "HalvexCore/Tasks/Insights.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace halvex::Insights {

namespace {

// Focus seconds come from the document file as they are, so a sum could leave the
// 64-bit range; it stops at the limit instead.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

bool countsAsCompleted(const TaskItem& task)
{
    return task.done && task.completedAt.has_value();
}

// The start of the calendar day `days` days from the day that starts at `dayStart`;
// none at the edge of the calendar's range.
std::optional<Date> dayAfter(Date dayStart, int days, const Calendar& calendar)
{
    const std::optional<Date> moved = calendar.addingDays(days, dayStart);
    if (!moved)
        return std::nullopt;
    const Date start = calendar.startOfDay(*moved);
    // A step that does not move the day would never end a walk over the days.
    if (days < 0 ? start >= dayStart : start <= dayStart)
        return std::nullopt;
    return start;
}

std::set<Date> activeDays(const AppData& data, const Calendar& calendar)
{
    std::set<Date> days;
    for (const TaskItem& task : data.tasks) {
        if (countsAsCompleted(task))
            days.insert(calendar.startOfDay(*task.completedAt));
    }
    for (const FocusSession& session : data.focusSessions)
        days.insert(calendar.startOfDay(session.start));
    return days;
}

} // namespace

std::int64_t completedCount(const AppData& data, Date day, const Calendar& calendar)
{
    std::int64_t count = 0;
    for (const TaskItem& task : data.tasks) {
        if (countsAsCompleted(task) && calendar.isSameDay(*task.completedAt, day))
            ++count;
    }
    return count;
}

std::int64_t focusSeconds(const AppData& data, Date day, const Calendar& calendar)
{
    std::int64_t total = 0;
    for (const FocusSession& session : data.focusSessions) {
        if (calendar.isSameDay(session.start, day))
            total = saturatingAdd(total, session.seconds);
    }
    return total;
}

int streak(const AppData& data, Date now, const Calendar& calendar)
{
    const std::set<Date> active = activeDays(data, calendar);
    std::optional<Date> day = calendar.startOfDay(now);
    // Today not being active yet does not break the run: count from yesterday.
    if (!active.contains(*day))
        day = dayAfter(*day, -1, calendar);
    int count = 0;
    while (day && active.contains(*day)) {
        ++count;
        day = dayAfter(*day, -1, calendar);
    }
    return count;
}

int longestStreak(const AppData& data, const Calendar& calendar)
{
    const std::set<Date> active = activeDays(data, calendar);
    int best = 0;
    for (const Date& first : active) {
        const std::optional<Date> before = dayAfter(first, -1, calendar);
        if (before && active.contains(*before))
            continue; // not the start of a run
        int run = 1;
        for (std::optional<Date> next = dayAfter(first, 1, calendar); next && active.contains(*next);
             next = dayAfter(*next, 1, calendar))
            ++run;
        best = std::max(best, run);
    }
    return best;
}

std::vector<DayStat> dailyStats(const AppData& data, int days, Date now, const Calendar& calendar)
{
    std::vector<DayStat> stats;
    if (days < 1)
        return stats;
    const Date today = calendar.startOfDay(now);

    std::map<Date, std::int64_t> completions;
    for (const TaskItem& task : data.tasks) {
        if (countsAsCompleted(task))
            ++completions[calendar.startOfDay(*task.completedAt)];
    }
    std::map<Date, std::int64_t> focus;
    for (const FocusSession& session : data.focusSessions) {
        std::int64_t& sum = focus[calendar.startOfDay(session.start)];
        sum = saturatingAdd(sum, session.seconds);
    }

    stats.reserve(static_cast<std::size_t>(days));
    for (int offset = 1 - days; offset <= 0; ++offset) {
        const std::optional<Date> day = offset == 0 ? today : dayAfter(today, offset, calendar);
        if (!day)
            continue; // before the calendar's first day
        const auto c = completions.find(*day);
        const auto f = focus.find(*day);
        stats.push_back(DayStat{ *day, c == completions.end() ? 0 : c->second, f == focus.end() ? 0 : f->second });
    }
    return stats;
}

} // namespace halvex::Insights
