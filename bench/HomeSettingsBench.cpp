// Opening the Home and Settings tabs with 2,000 tasks in the document: the
// view is built, laid out and painted once, as when the tab is chosen. The
// goal is under 16 ms each.
#include "BenchApplication.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Home/HomeView.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace halvex;

namespace {

using bench::application;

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
    NotchViewModel vm{ prefs, scheduler };
    QWidget host;
    QImage frame{ 672, 360, QImage::Format_ARGB32_Premultiplied };

    Fixture(const Fixture&) = delete;

    explicit Fixture(int count)
    {
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(672, 360);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        services.store().mutate([&](AppData& data) {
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

    // Builds the tab's view, lays it out and paints it into an image.
    template <typename View>
    void open()
    {
        auto* view = new View(ViewContext(vm, services), &host);
        view->resize(host.size());
        view->show();
        QApplication::sendPostedEvents();
        view->render(&frame);
        delete view;
    }
};

void openHome(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        f.open<HomeView>();
}
BENCHMARK(openHome)->Arg(2000)->Unit(benchmark::kMillisecond);

void openSettings(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state)
        f.open<SettingsView>();
}
BENCHMARK(openSettings)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
