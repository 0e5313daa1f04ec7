// The main thread's scheduler with many items pending, as under a load of MCP connections (each holds a lifetime
// item) while the store moves its save: scheduling, moving and cancelling must cost the same with 100,000 pending
// items as with none. Goal: each operation at or under 1 µs with 100,000 pending.
#include "HalvexCore/Foundation/Scheduler.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// Fills the main scheduler with `count` items far in the future, spread over an hour.
std::vector<WorkItemPtr> pending(int count)
{
    std::vector<WorkItemPtr> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        items.push_back(Scheduler::main().schedule(std::chrono::milliseconds(600'000 + (i * 37) % 3'600'000), [] {}));
    return items;
}

void cancelAll(std::vector<WorkItemPtr>& items)
{
    for (auto& item : items)
        item->cancel();
}

// One connection's life as the MCP service has it: a lifetime item scheduled, the store's save moved, the
// lifetime item cancelled when the reply is out.
void scheduleRescheduleCancel(benchmark::State& state)
{
    bench::application();
    auto items = pending(static_cast<int>(state.range(0)));
    const WorkItemPtr save = Scheduler::main().schedule(500ms, [] {});
    for (auto _ : state) {
        const WorkItemPtr lifetime = Scheduler::main().schedule(15'000ms, [] {});
        Scheduler::main().reschedule(save, 500ms);
        lifetime->cancel();
    }
    state.SetItemsProcessed(state.iterations() * 3);
    save->cancel();
    cancelAll(items);
}
BENCHMARK(scheduleRescheduleCancel)->Arg(0)->Arg(1'000)->Arg(100'000);

// Moving an item from the middle of a full queue.
void rescheduleAmongMany(benchmark::State& state)
{
    bench::application();
    auto items = pending(static_cast<int>(state.range(0)));
    std::size_t next = 0;
    for (auto _ : state) {
        Scheduler::main().reschedule(items[next], std::chrono::milliseconds(600'000 + static_cast<int>(next % 1000)));
        next = (next + 7919) % items.size();
    }
    state.SetItemsProcessed(state.iterations());
    cancelAll(items);
}
BENCHMARK(rescheduleAmongMany)->Arg(1'000)->Arg(100'000);

} // namespace
