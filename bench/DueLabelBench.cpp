// Speed of the due label, which runs for every visible dated task row on every
// render and on every keystroke of the quick-add field (with the parser).
#include "HalvexCore/Tasks/DueLabel.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <benchmark/benchmark.h>

#include <unicode/locid.h>

using namespace halvex;

namespace {

void label(benchmark::State& state, int month, int day, int hour, bool hasTime)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const icu::Locale locale("en_US");
    const Date now = *calendar.date(2025, 1, 13, 10, 0);
    const Date due = *calendar.date(2025, month, day, hour, 0);
    for (auto _ : state) {
        QString text = DueLabel::text(due, hasTime, now, calendar, locale);
        benchmark::DoNotOptimize(text);
    }
}

void timeToday(benchmark::State& state)
{
    label(state, 1, 13, 17, true);
}
BENCHMARK(timeToday);

void weekdayWithTime(benchmark::State& state)
{
    label(state, 1, 16, 14, true);
}
BENCHMARK(weekdayWithTime);

void monthAndDay(benchmark::State& state)
{
    label(state, 3, 2, 0, false);
}
BENCHMARK(monthAndDay);

// One keystroke of quick add: parse the field and label the date found.
void quickAddPreview(benchmark::State& state)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const Date now = *calendar.date(2025, 1, 13, 10, 0);
    const QString typed = QStringLiteral("Call mom tomorrow at 5pm");
    for (auto _ : state) {
        const ParsedTask parsed = TaskParser::parse(typed, calendar, now);
        QString text = DueLabel::text(*parsed.due, parsed.hasTime, now, calendar, calendar.locale());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(quickAddPreview);

} // namespace
