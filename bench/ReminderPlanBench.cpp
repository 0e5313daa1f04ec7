// Planning a push of 1,000 changed tasks and a pull over 1,000 links, with the
// task lists answering from memory: the part of a sync that runs on the main thread.
#include "HalvexCore/Calendar/ReminderLinks.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace halvex;

namespace {

// Times the two planning calls on one in-memory fixture of 1,000 tasks, each joined to its
// reminder by a link. Each benchmark builds its own fixture before the timed loop, then plans
// again and again from that data through a lookup that searches a map. The fixed time zone keeps
// due times independent of the machine's settings.
const Calendar berlin = Calendar::make("Europe/Berlin", "en_US");

struct Fixture {
    AppData data;
    ReminderLinks links;
    std::map<QString, RemoteReminder> reminders;

    Fixture()
    {
        const Date monday = *berlin.date(2025, 3, 3, 8, 0);
        for (int i = 0; i < 1000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Task number %1 with a title of usual length").arg(i);
            // Due times run hourly from Monday 08:00 and wrap after 300 tasks: task 299 falls on
            // 15 March at 19:00, task 300 on Monday 08:00 again.
            t.due = monday + std::chrono::hours(i % 300);
            t.hasTime = true;
            t.remind = i % 2 == 0;
            if (i % 5 == 0)
                t.attachments.push_back(QUrl(QStringLiteral("https://example.com/%1").arg(i)));
            data.tasks.push_back(t);
            const QString key = Reminders::taskKey(t.id);
            const QString identifier = QStringLiteral("reminder-%1").arg(i);
            links.map[key] = identifier;
            links.pushed[key] = 0; // every task changed since
            reminders[identifier] = RemoteReminder{ identifier, t.title, false, QStringLiteral("orvane") };
        }
    }
    // The returned function holds `this`, so the fixture must outlive it. An unknown identifier
    // gives nullopt; a known one gives a copy.
    ReminderLookup lookup() const
    {
        return [this](const QString& identifier) -> std::optional<RemoteReminder> {
            const auto found = reminders.find(identifier);
            return found == reminders.end() ? std::nullopt : std::optional<RemoteReminder>(found->second);
        };
    }
};

void BM_PlanPushThousandChanged(benchmark::State& state)
{
    Fixture f;
    int n = 0;
    for (auto _ : state) {
        // `n` lives outside the loop, so generated identifiers never repeat between iterations.
        const PushPlan plan = Reminders::planPush(
            f.data, false, f.links, f.lookup(), berlin, [&n] { return QStringLiteral("new-%1").arg(++n); },
            Reminders::fingerprintSeed());
        benchmark::DoNotOptimize(plan.writes.size());
    }
}
BENCHMARK(BM_PlanPushThousandChanged)->Unit(benchmark::kMillisecond);

void BM_PlanPullThousandLinks(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        const PullPlan plan = Reminders::planPull(f.links, f.data, f.lookup());
        // Using the size keeps the compiler from dropping the plan as unused.
        benchmark::DoNotOptimize(plan.adoptions.size());
    }
}
BENCHMARK(BM_PlanPullThousandLinks)->Unit(benchmark::kMillisecond);

} // namespace
