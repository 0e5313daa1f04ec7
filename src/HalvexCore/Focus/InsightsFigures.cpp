/*
 * Computes chart scales, totals and selections from lists of daily statistics, without changing
 * them or keeping state. Empty lists are handled throughout, and lastWeek() relies on the input
 * running from oldest to newest.
 */
#include "HalvexCore/Focus/InsightsFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvex::InsightsFigures {

Scale scale(const std::vector<double>& values)
{
    if (values.empty())
        return {};
    const double largest = *std::max_element(values.begin(), values.end());
    // A largest value of 10 gives ceil(2.5) = 3, so the axis ends at 12.
    const double step = largest <= 4 ? 1.0 : std::max(1.0, std::ceil(0.25 * largest));
    return { step, 4 * step };
}

std::optional<DayStat> bestDay(const std::vector<DayStat>& stats)
{
    if (stats.empty())
        return std::nullopt;
    DayStat best = stats.front();
    for (const DayStat& day : stats) {
        if (day.completed > best.completed || (day.completed == best.completed && day.focusSeconds > best.focusSeconds))
            best = day;
    }
    return best;
}

std::vector<DayStat> lastWeek(const std::vector<DayStat>& stats)
{
    // Testing the size first keeps the unsigned subtraction from wrapping on short lists; ten days
    // start at index 3.
    const std::size_t from = stats.size() > 7 ? stats.size() - 7 : 0;
    return { stats.begin() + static_cast<std::ptrdiff_t>(from), stats.end() };
}

std::int64_t doneIn(const std::vector<DayStat>& stats)
{
    std::int64_t sum = 0;
    for (const DayStat& day : stats)
        sum += day.completed;
    return sum;
}

std::int64_t focusSecondsIn(const std::vector<DayStat>& stats)
{
    std::int64_t sum = 0;
    for (const DayStat& day : stats) {
        // A sum can only overflow in the direction of the value being added, so that value's sign
        // picks the limit to return.
        if (__builtin_add_overflow(sum, day.focusSeconds, &sum))
            return day.focusSeconds > 0 ? std::numeric_limits<std::int64_t>::max()
                                        : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

int dayLabelStride(std::size_t days)
{
    if (days < 8)
        return 1;
    return days <= 14 ? 2 : 7;
}

} // namespace halvex::InsightsFigures
