// A second of a running focus session: with the panel collapsed (only the
// timer's tick and the live-activity announcement) and with the Focus tab
// open (the tick, the repaint it causes and nothing else). The counters say
// how many wake-ups a second costs and how much of the tab is repainted.
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Views/Focus/FocusView.h"
#include "ViewBench.h"

#include <QPaintEvent>

#include <benchmark/benchmark.h>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

struct Fixture : bench::ViewBench {
    FocusTimer& focus = services.focus();

    // A stopwatch: it never ends by itself, however long the benchmark runs.
    Fixture() : ViewBench(QSize(660, 340))
    {
        focus.setMode(FocusTimer::Mode::stopwatch);
        focus.start();
    }
};

// Counts the timer's ticks and the notch's announcements, as the wiring
// announces every change of the timer.
void collapsedSecond(benchmark::State& state)
{
    Fixture f;
    LiveActivity activity;
    QObject::connect(&f.focus, &FocusTimer::changed, &activity, &LiveActivity::announce);
    std::int64_t ticks = 0;
    std::int64_t announcements = 0;
    QObject::connect(&f.focus, &FocusTimer::tickChanged, [&] { ++ticks; });
    QObject::connect(&activity, &LiveActivity::changed, [&] { ++announcements; });
    std::int64_t seconds = 0;
    for (auto _ : state) {
        f.scheduler.advance(1s);
        ++seconds;
    }
    state.counters["ticks_per_second"] = static_cast<double>(ticks) / static_cast<double>(seconds);
    state.counters["announcements_per_second"] = static_cast<double>(announcements) / static_cast<double>(seconds);
}
BENCHMARK(collapsedSecond)->Iterations(3600);

// Records what the tab repaints, in its own coordinates: a widget that does not
// paint all of itself has the widgets under it repaint the same area, which is
// counted once.
class PaintArea final : public QObject {
public:
    explicit PaintArea(QWidget* root) : m_root(root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    // The area repainted since the last call, in pixels.
    std::int64_t take()
    {
        std::int64_t pixels = 0;
        for (const QRect& rect : m_region)
            pixels += static_cast<std::int64_t>(rect.width()) * rect.height();
        m_region = QRegion();
        return pixels;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            m_region += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_root, QPoint(0, 0)));
        }
        return false;
    }

private:
    QWidget* m_root;
    QRegion m_region;
};

void openTabSecond(benchmark::State& state)
{
    Fixture f;
    auto* view = new FocusView(f.context(), FocusView::standardPresets, &f.host);
    view->resize(f.host.size());
    view->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    PaintArea area(view);
    std::int64_t seconds = 0;
    std::int64_t pixels = 0;
    for (auto _ : state) {
        f.scheduler.advance(1s);
        QApplication::processEvents();
        ++seconds;
        state.PauseTiming();
        pixels += area.take();
        state.ResumeTiming();
    }
    const double viewPixels = static_cast<double>(view->width()) * view->height();
    state.counters["repainted_share_of_tab"] = static_cast<double>(pixels) / static_cast<double>(seconds) / viewPixels;
    state.counters["dial_share_of_tab"] = 190.0 * 190.0 / viewPixels;
}
BENCHMARK(openTabSecond)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
