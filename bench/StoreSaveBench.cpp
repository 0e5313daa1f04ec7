// How long the main thread waits for a save of a large document: from the
// moment the delayed save runs until control comes back to the main loop.
// The store hands a copy to its saver's thread; for comparison, the old way
// (encoding and writing on the main thread) is measured beside it in the same
// run. Goal: the longest wait per save at most 16 ms at 10,000 and at 120,000
// tasks. The counter "longest_ms" is the longest single save of the run.
#include "BenchTempFolder.h"
#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/DocumentCoding.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace halvex;

namespace {

// A document of `taskCount` tasks in the mix a long-used list has: half done,
// two thirds with a due date, a fifth timed, a quarter with a file attached,
// and 2,000 focus sessions.
AppData documentOf(int taskCount)
{
    const Date base = dateFromUnixSeconds(1'700'000'000);
    const auto hoursLater = [&](int n) { return base + std::chrono::hours(n % 9'600); };
    AppData d;
    d.tasks.resize(static_cast<std::size_t>(taskCount));
    for (int n = 0; n < taskCount; ++n) {
        TaskItem& task = d.tasks[static_cast<std::size_t>(n)];
        task.id = QUuid::createUuid();
        task.title = QStringLiteral("Task %1: follow up with the team about the quarterly report").arg(n);
        task.createdAt = hoursLater(n * 7);
        task.due = n % 3 == 0 ? std::nullopt : std::optional<Date>(hoursLater(n * 13));
        task.hasTime = task.remind = n % 5 == 0;
        task.done = n % 2 == 0;
        task.completedAt = task.done ? std::optional<Date>(hoursLater(n * 11)) : std::nullopt;
        if (n % 4 == 0)
            task.attachments = { QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/file %1.pdf").arg(n)) };
    }
    for (int n = 0; n < 2'000; ++n)
        d.focusSessions.push_back({ hoursLater(n * 5), 1500 + n, QStringLiteral("Deep work %1").arg(n % 20) });
    return d;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The store's way: the delayed save runs on the main thread and hands a copy over.
void StoreSaveMainThreadWait(benchmark::State& state)
{
    bench::TempFolder folder;
    FileIO::writeAtomically(folder.path() / "data.json", *encodeDocument(documentOf(static_cast<int>(state.range(0)))));
    ManualClock clock(dateFromUnixSeconds(1'741'946'400));
    ManualScheduler scheduler(&clock);
    AppStore store(
        clock, scheduler, [] { return Calendar::make("UTC"); }, folder.path());
    double longest = 0;
    int change = 0;
    for (auto _ : state) {
        store.logFocus({ clock.now(), ++change, QString() });
        const auto start = Clock::now();
        scheduler.advance(AppStore::saveDelay);
        const double waited = millisecondsSince(start);
        state.SetIterationTime(waited / 1000);
        longest = std::max(longest, waited);
        // Outside the measure: the write itself, on the saver's thread.
        store.waitForSaves();
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(StoreSaveMainThreadWait)->Arg(10'000)->Arg(120'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The old way, for comparison: encoding and the atomic write on the main thread.
void EncodeAndWriteOnMainThread(benchmark::State& state)
{
    bench::TempFolder folder;
    AppData data = documentOf(static_cast<int>(state.range(0)));
    double longest = 0;
    int change = 0;
    for (auto _ : state) {
        data.focusSessions.push_back({ Date{}, ++change, QString() });
        const auto start = Clock::now();
        const auto bytes = encodeDocument(data);
        benchmark::DoNotOptimize(FileIO::writeAtomically(folder.path() / "data.json", *bytes));
        const double waited = millisecondsSince(start);
        state.SetIterationTime(waited / 1000);
        longest = std::max(longest, waited);
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(EncodeAndWriteOnMainThread)->Arg(10'000)->Arg(120'000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
