// Opening the Tasks tab and changing one task while the tab is open, with
// lists of different lengths; the tab is built anew every time it is selected.
#include "Halvex/Views/Tasks/TasksView.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "ViewBench.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace halvex;

namespace {

// A store of `count` open tasks in the tab's host.
struct Fixture : bench::ViewBench {
    explicit Fixture(int count) : ViewBench(QSize(700, 400)) { addTasks(count); }
};

void openTab(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto* view = new TasksView(f.context(), {}, &f.host);
        view->resize(f.host.size());
        view->show();
        QApplication::processEvents();
        delete view;
    }
}
BENCHMARK(openTab)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void toggleOne(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    auto* view = new TasksView(f.context(), {}, &f.host);
    view->resize(f.host.size());
    view->show();
    QApplication::processEvents();
    const QUuid id = f.services.store().data().tasks.front().id;
    for (auto _ : state) {
        f.services.store().mutate([&](AppData& data) { data.tasks.front().done = !data.tasks.front().done; });
        QApplication::processEvents();
    }
    benchmark::DoNotOptimize(id);
}
BENCHMARK(toggleOne)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
