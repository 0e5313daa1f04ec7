// How long the main thread waits for a save of a large document: from the
// moment the delayed save runs until control comes back to the main loop.
// The store hands a copy to its saver's thread; for comparison, the old way
// (encoding and writing on the main thread) is measured beside it in the same
// run. Goal: the longest wait per save at most 16 ms at 10,000 and at 120,000
// tasks. The counter "longest_ms" is the longest single save of the run.
// The copy handed over, and the part of it that is not the task list (notes,
// focus sessions, memo records, copied whole), are measured on their own.
// The same wait in the running program is bench/ProgramSaveBench's.
#include "BenchTempFolder.h"
#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "LargeDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace halvex;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The store's way: the delayed save runs on the main thread and hands a copy over.
void StoreSaveMainThreadWait(benchmark::State& state)
{
    bench::TempFolder folder;
    FileIO::writeAtomically(
        folder.path() / "data.json", *encodeDocument(bench::largeDocument(static_cast<int>(state.range(0)))));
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
    AppData data = bench::largeDocument(static_cast<int>(state.range(0)));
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

// What a save's copy of the document costs the main thread: the whole
// document, and everything but the tasks.
void copyEach(benchmark::State& state, const AppData& data)
{
    for (auto _ : state) {
        AppData copy = data;
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        copy = {};
        state.ResumeTiming();
    }
}

void DocumentCopy(benchmark::State& state)
{
    copyEach(state, bench::largeDocument(static_cast<int>(state.range(0))));
}
BENCHMARK(DocumentCopy)->Arg(10'000)->Arg(120'000)->Unit(benchmark::kMicrosecond);

void DocumentCopyWithoutTasks(benchmark::State& state)
{
    copyEach(state, bench::largeDocument(0));
}
BENCHMARK(DocumentCopyWithoutTasks)->Unit(benchmark::kMicrosecond);

} // namespace
