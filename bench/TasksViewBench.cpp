// Opening the Tasks tab and changing one task while the tab is open, with
// lists of different lengths; the tab is built anew every time it is selected.
#include "BenchApplication.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Tasks/TasksView.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace halvex;

namespace {

using bench::application;

// A store of `count` open tasks spread over the sections, in a temporary folder.
struct Fixture {
    QApplication& app = application();
    QTemporaryDir folder;
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ std::filesystem::path(folder.path().toStdString()) / "prefs.json" };
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
        std::filesystem::path(folder.path().toStdString()) / "data", nullptr, UrlOpener::desktop(), std::nullopt,
        QStringLiteral("bench"), PlatformProviders::inert() } };
    AppStore& store = services.store();
    NotchViewModel vm{ prefs, scheduler };
    QWidget host;

    Fixture(const Fixture&) = delete;

    explicit Fixture(int count)
    {
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(700, 400);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        store.mutate([&](AppData& data) {
            for (int i = 0; i < count; ++i) {
                TaskItem t;
                t.id = QUuid::createUuid();
                t.title = QStringLiteral("Task number %1 with a title of usual length").arg(i);
                if (i % 4 != 0)
                    t.due = *calendar.date(2025, 1, 10 + i % 10, 9 + i % 8, 0);
                t.hasTime = i % 2 == 0;
                t.createdAt = clock.now();
                data.tasks.push_back(t);
            }
        });
    }

    ViewContext context() { return ViewContext(vm, services); }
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
    const QUuid id = f.store.data().tasks.front().id;
    for (auto _ : state) {
        f.store.mutate([&](AppData& data) { data.tasks.front().done = !data.tasks.front().done; });
        QApplication::processEvents();
    }
    benchmark::DoNotOptimize(id);
}
BENCHMARK(toggleOne)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
