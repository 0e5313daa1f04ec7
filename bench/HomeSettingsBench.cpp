// Opening the Home and Settings tabs with 2,000 tasks in the document: the
// view is built, laid out and painted once, as when the tab is chosen. The
// clipboard history holds its full 50 entries. The goal is under 16 ms each.
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Views/Home/HomeView.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "ViewBench.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

using namespace halvex;

namespace {

struct Fixture : bench::ViewBench {
    QImage frame{ 672, 360, QImage::Format_ARGB32_Premultiplied };

    explicit Fixture(int count) : ViewBench(QSize(672, 360))
    {
        addTasks(count);
        std::vector<ClipboardItem> copies;
        for (int i = 0; i < ClipboardRules::maxItems; ++i)
            copies.push_back({ QUuid::createUuid(), QStringLiteral("Copied text number %1\nwith a second line").arg(i),
                clock.now() - std::chrono::minutes(i), QStringLiteral("Editor") });
        services.clipboard().showSamples(std::move(copies));
    }

    // Builds the tab's view, lays it out and paints it into an image.
    template <typename View>
    void open()
    {
        auto* view = new View(context(), &host);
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
