// The due alerts planned afresh for every task, as start-up does once the
// document is in and as switching the reminders sync on or off does: 120,000
// tasks, of which `pending` have a reminder in the future. The notifier's one
// pass (syncAll) beside the task-by-task sync it replaced, which armed the
// timer (a search of every pending alert) once per task.
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Services/Notifier.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

class SilentServer final : public NotificationServer {
public:
    void show(const QString&, const QString&) override { }
    void probe(std::function<void(bool, QString)> done) override { done(true, {}); }
};

TaskList tasksWith(int pending, Date now)
{
    TaskList tasks;
    for (int i = 0; i < 120'000; ++i) {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Task %1").arg(i);
        t.hasTime = true;
        t.remind = true;
        // The first `pending` are ahead of now, the others long done.
        t.due = i < pending ? now + std::chrono::minutes(10 + i) : now - std::chrono::hours(24 + i);
        t.done = i >= pending;
        tasks.push_back(t);
    }
    return tasks;
}

void resync(benchmark::State& state, bool onePass)
{
    const Date now = Calendar::make("UTC").date(2026, 3, 10, 9, 0).value();
    ManualClock clock{ now };
    ManualScheduler scheduler{ &clock };
    SilentServer server;
    Notifier notifier(&server, clock, scheduler, [] { return Calendar::make("UTC"); });
    const TaskList tasks = tasksWith(static_cast<int>(state.range(0)), now);
    for (auto _ : state) {
        if (onePass) {
            notifier.syncAll(tasks);
        } else {
            for (const TaskItem& t : tasks)
                notifier.sync(t);
        }
    }
    state.counters["pendingAlerts"] = static_cast<double>(notifier.pendingCount());
}

void resyncInOnePass(benchmark::State& state)
{
    resync(state, true);
}
BENCHMARK(resyncInOnePass)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void resyncTaskByTask(benchmark::State& state)
{
    resync(state, false);
}
BENCHMARK(resyncTaskByTask)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
