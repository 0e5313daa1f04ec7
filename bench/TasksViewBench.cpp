// Opening the Tasks tab and changing one task while the tab is open, with
// lists of different lengths; the tab is built anew every time it is selected.
//
// Scrolling a list of 10,000 tasks with the wheel, at row 0 and at row 9,000:
// the cost of one step (three lines: the wheel event, laying out the rows in
// view and painting them), beside the list that built rows as they scrolled in
// and kept them (`growingListStep`, rebuilt here as it was: every row a widget
// in one column). Counters: rows (row widgets that exist), rss_mb.
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Tasks/TaskListView.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TasksView.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "ViewBench.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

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
BENCHMARK(openTab)->Arg(50)->Arg(500)->Arg(2000)->Arg(10'000)->Unit(benchmark::kMillisecond);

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

// ---- Scrolling ----

constexpr int listLength = 10'000;

double rssMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// One step of the wheel (three lines) over `viewport`, down or up.
void wheel(QWidget* viewport, bool down)
{
    const QPointF at = viewport->rect().center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
    // The rows moved or bound are laid out and painted.
    QApplication::processEvents();
}

// A shown (offscreen) host, so that every step is painted.
struct ScrollFixture : bench::ViewBench {
    ScrollFixture() : ViewBench(QSize(700, 420))
    {
        host.hide();
        host.setAttribute(Qt::WA_DontShowOnScreen, false);
        host.show();
        addTasks(listLength);
    }
};

// Steps down and up in turn, so the list stays at its depth (second argument
// 0), or only down, 300 of them, as a user reading on does (1): the list that
// kept its rows then also builds more of them.
template <typename Step>
void steps(benchmark::State& state, Step step)
{
    const bool onward = state.range(1) != 0;
    bool down = true;
    for (auto _ : state) {
        step(down);
        down = onward || !down;
    }
}

void taskListStep(benchmark::State& state)
{
    ScrollFixture f;
    auto* view = new TasksView(f.context(), {}, &f.host);
    view->resize(f.host.size());
    view->show();
    QApplication::processEvents();
    TaskListView* list = view->list();
    const int row = static_cast<int>(state.range(0));
    // Scrolled there with the wheel, as the user does.
    while (list->verticalScrollBar()->value() < row * (list->rowHeight() + 1))
        wheel(list->viewport(), true);
    steps(state, [&](bool down) { wheel(list->viewport(), down); });
    state.counters["rows"] = static_cast<double>(view->findChildren<TaskRow*>().size());
    state.counters["rss_mb"] = rssMegabytes();
    delete view;
}
BENCHMARK(taskListStep)
    ->Args({ 0, 0 })
    ->Args({ 9'000, 0 })
    ->Args({ 0, 1 })
    ->Args({ 9'000, 1 })
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// The list as it was: headers and rows in one column inside a scroll area, 40
// more rows built (and the column laid out anew) whenever its end comes
// within a screen of the view, none ever let go.
class GrowingList {
public:
    GrowingList(const ViewContext& context, QWidget* parent) : m_context(context)
    {
        m_scroll = new QScrollArea(parent);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(m_scroll);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        auto* list = new QWidget(content);
        m_layout = new QVBoxLayout(list);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(1);
        contentLayout->addWidget(list);
        contentLayout->addStretch(1);
        m_scroll->setWidget(content);
        QObject::connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_scroll, [this] { buildMore(); });
        m_scroll->resize(parent->size());
        m_scroll->show();
        QApplication::processEvents();
        refresh();
        buildMore();
    }

    QScrollArea* scroll() const { return m_scroll; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

private:
    void refresh()
    {
        const Calendar calendar = m_context.currentCalendar();
        const std::vector<TaskGroup> groups
            = TaskLogic::sections(m_context.services.store().data(), m_context.now(), calendar);
        while (m_layout->count() > 0)
            delete m_layout->takeAt(0);
        for (QLabel* header : m_headers)
            delete header;
        m_headers.clear();
        QWidget* list = m_layout->parentWidget();
        std::size_t built = 0;
        for (const TaskGroup& group : groups) {
            if (built >= m_limit)
                break;
            auto* header = new QLabel(displayName(group.section).toUpper(), list);
            header->setFont(scaledFont(list, 10, QFont::DemiBold));
            header->setContentsMargins(6, 8, 0, 0);
            m_layout->addWidget(header);
            header->show();
            m_headers.push_back(header);
            for (const TaskItem& task : group.tasks) {
                if (built >= m_limit)
                    break;
                if (built < m_rows.size()) {
                    m_rows[built]->setTask(task);
                } else {
                    m_rows.push_back(new TaskRow(task, m_context, list));
                }
                m_layout->addWidget(m_rows[built]);
                m_rows[built]->show();
                ++built;
            }
        }
    }

    void buildMore()
    {
        if (m_refreshing)
            return;
        m_refreshing = true;
        while (m_rows.size() < static_cast<std::size_t>(listLength)) {
            const int visible = m_scroll->viewport()->height();
            const int below
                = m_scroll->widget()->sizeHint().height() - m_scroll->verticalScrollBar()->value() - visible;
            if (below > visible)
                break;
            m_limit = m_rows.size() + 40;
            refresh();
        }
        m_refreshing = false;
    }

    ViewContext m_context;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_layout = nullptr;
    std::vector<QLabel*> m_headers;
    std::vector<TaskRow*> m_rows;
    std::size_t m_limit = 40;
    bool m_refreshing = false;
};

void growingListStep(benchmark::State& state)
{
    ScrollFixture f;
    auto* host = new QWidget(&f.host);
    host->resize(QSize(700, 340));
    host->show();
    GrowingList list(f.context(), host);
    const int row = static_cast<int>(state.range(0));
    QScrollBar* bar = list.scroll()->verticalScrollBar();
    QApplication::processEvents();
    for (int still = 0; bar->value() < row * 29 && still < 50;) {
        const int before = bar->value();
        wheel(list.scroll()->viewport(), true);
        still = bar->value() == before ? still + 1 : 0;
    }
    state.counters["row"] = bar->value() / 29;
    steps(state, [&](bool down) { wheel(list.scroll()->viewport(), down); });
    state.counters["rows"] = list.rowCount();
    state.counters["rss_mb"] = rssMegabytes();
    delete host;
}
// Row 9,000 takes this list minutes to reach; row 3,000 shows the trend.
BENCHMARK(growingListStep)
    ->Args({ 0, 0 })
    ->Args({ 3'000, 0 })
    ->Args({ 0, 1 })
    ->Args({ 3'000, 1 })
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

} // namespace
