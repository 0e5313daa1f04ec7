// Speed of the task parser over 10,000 varied quick-add lines: plain titles, titles
// with day words, weekdays, dates, times, relative phrases and links.
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

using namespace halvex;

namespace {

constexpr int lineCount = 10'000;

// The same lines on every run: a fixed linear congruential sequence picks the parts.
QStringList makeLines()
{
    static constexpr std::array<const char16_t*, 16> subjects{ u"Call mom", u"Email Ann about the budget",
        u"Buy milk and eggs", u"Review pull request", u"Pay rent", u"Submit the quarterly report",
        u"Book dentist appointment", u"Water the plants", u"Prepare slides for Monday's meeting", u"Renew passport",
        u"Fix the login bug", u"Write blog post draft", u"Pick up dry cleaning", u"Plan the team offsite",
        u"Read chapter 3", u"Send invoice to Acme Corp" };
    // The repeated empty entries are weights: 5 of the 24 leave a title without a due phrase.
    static constexpr std::array<const char16_t*, 24> whens{ u"", u"", u"", u"", u"", u"tomorrow", u"tomorrow at 5pm",
        u"by friday", u"friday 3pm", u"on monday", u"next tue", u"this wed at noon", u"March 14", u"Mar 3rd at 10:30",
        u"3/14", u"2025-04-01", u"in 3 days", u"in 2 hours", u"tonight", u"tomorrow morning", u"at 9am", u"5:30 p.m.",
        u"due sat", u"— tomorrow," };
    static constexpr std::array<const char16_t*, 4> links{ u"https://example.com/docs/123",
        u"http://intranet.example.org/wiki/Page_(draft)", u"", u"" };

    QStringList lines;
    lines.reserve(lineCount);
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t bound) {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. The low bits of
        // such a sequence repeat after a few steps, so they are shifted out before the remainder
        // is taken. `bound` must not be zero.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int i = 0; i < lineCount; ++i) {
        QString line = QString::fromUtf16(subjects[next(subjects.size())]);
        const QString when = QString::fromUtf16(whens[next(whens.size())]);
        if (!when.isEmpty())
            line += u' ' + when;
        // One line in eight draws a link and half of the entries are empty, so about one line in
        // sixteen ends with one.
        if (next(8) == 0) {
            const QString link = QString::fromUtf16(links[next(links.size())]);
            if (!link.isEmpty())
                line = line + u' ' + link;
        }
        lines.push_back(line);
    }
    return lines;
}

void parseLines(benchmark::State& state)
{
    const QStringList lines = makeLines();
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    // A fixed Wednesday morning, so relative phrases such as "tomorrow" or "in 2 hours" are parsed
    // against the same moment on every run.
    const Date now = calendar.date(2025, 3, 5, 10, 0).value();
    std::int64_t withDue = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter holds the count for one pass over the lines, however
        // many iterations run.
        withDue = 0;
        for (const QString& line : lines) {
            ParsedTask parsed = TaskParser::parse(line, calendar, now);
            withDue += parsed.due ? 1 : 0;
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.counters["lines_with_due"] = static_cast<double>(withDue);
}
BENCHMARK(parseLines)->Unit(benchmark::kMillisecond);

} // namespace
