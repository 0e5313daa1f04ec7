#pragma once

#include "HalvexCore/Tasks/Insights.h"

#include <optional>
#include <vector>

namespace halvex {

// The figures of the Insights tab beyond the document's own statistics.
namespace InsightsFigures {

// A bar chart's value axis: always four equal steps from 0 to top.
struct Scale {
    double step = 1;
    double top = 4;
    friend bool operator==(const Scale&, const Scale&) = default;
};
// The step is 1 up to a largest value of 4, else the smallest whole number
// not below a quarter of it.
Scale scale(const std::vector<double>& values);

// The day with the most tasks done, then the most focus time; the earliest of
// equals; none for no days.
std::optional<DayStat> bestDay(const std::vector<DayStat>& stats);

// The last seven days of `stats` (all of them when there are fewer).
std::vector<DayStat> lastWeek(const std::vector<DayStat>& stats);
std::int64_t doneIn(const std::vector<DayStat>& stats);
std::int64_t focusSecondsIn(const std::vector<DayStat>& stats);

// Which days carry a label on the day axis: every day for fewer than 8 days,
// every 2nd for up to 14, else every 7th.
int dayLabelStride(std::size_t days);

} // namespace InsightsFigures

} // namespace halvex
