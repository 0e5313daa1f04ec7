#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/Tasks/TaskListView.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "Halvex/Views/Tasks/TasksView.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>

namespace halvex {
namespace {

// A page as the panel shows it: the tab's room in a Regular panel.
constexpr QSize pageSize{ 644, 364 };

class ScrollIndicatorTest : public test::TaskViewFixture {
protected:
    // How many rows of the top and of the bottom fifth of the area's last
    // points, as drawn, show anything over the background (which its very last
    // column shows): the sign that there is more.
    struct Drawn {
        int top = 0;
        int bottom = 0;
    };
    static Drawn drawnAtTheEdge(QWidget* page, const QAbstractScrollArea* area)
    {
        QApplication::processEvents();
        const QImage image = page->grab().toImage();
        const QRect view(area->viewport()->mapTo(page, QPoint(0, 0)), area->viewport()->size());
        const auto shows = [&](int y) { return image.pixel(view.right() - 2, y) != image.pixel(view.right(), y); };
        const int fifth = view.height() / 5;
        Drawn drawn;
        for (int y = view.top(); y < view.top() + fifth; ++y)
            drawn.top += shows(y) ? 1 : 0;
        for (int y = view.bottom() - fifth; y <= view.bottom(); ++y)
            drawn.bottom += shows(y) ? 1 : 0;
        return drawn;
    }

    static void scrollTo(const QAbstractScrollArea* area, bool end)
    {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(end ? bar->maximum() : bar->minimum());
    }
};

// Settings is longer than the panel at every text size: a bar at its edge
// says so, at the top while the top shows and at the bottom once scrolled there.
TEST_F(ScrollIndicatorTest, SettingsShowsThereIsMoreAtEveryTextSize)
{
    for (const double scale : { 0.9, 1.0, 1.15 }) {
        SCOPED_TRACE(scale);
        ViewEnvironment::setTextScale(host.get(), scale);
        SettingsView view(context(), host.get());
        view.resize(pageSize);
        view.show();
        QApplication::processEvents();
        const QScrollArea* area = view.scrollArea();
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "longer than the panel";
        Drawn drawn = drawnAtTheEdge(&view, area);
        EXPECT_GT(drawn.top, 10);
        EXPECT_EQ(drawn.bottom, 0);
        scrollTo(area, true);
        drawn = drawnAtTheEdge(&view, area);
        EXPECT_EQ(drawn.top, 0);
        EXPECT_GT(drawn.bottom, 10);
    }
}

// Thirty tasks run past the panel and show the bar; three fit and show none.
TEST_F(ScrollIndicatorTest, TasksShowTheBarOnlyWhenTheyRunPastThePanel)
{
    addTasks(3, QStringLiteral("task "));
    TasksView view(context(), {}, host.get());
    view.resize(pageSize);
    view.show();
    Drawn drawn = drawnAtTheEdge(&view, view.list());
    EXPECT_EQ(drawn.top + drawn.bottom, 0) << "all of it shows";

    addTasks(27, QStringLiteral("more "));
    drawn = drawnAtTheEdge(&view, view.list());
    EXPECT_GT(drawn.top, 10);
    EXPECT_EQ(drawn.bottom, 0);
    scrollTo(view.list(), true);
    drawn = drawnAtTheEdge(&view, view.list());
    EXPECT_GT(drawn.bottom, 10);
}

// The bar stands out from every surface of every theme as a state does.
TEST_F(ScrollIndicatorTest, TheBarReadsOnEveryTheme)
{
    for (const Theme& theme : Theme::all()) {
        ViewEnvironment::setTheme(host.get(), theme);
        TasksView view(context(), {}, host.get());
        const auto* bar = view.list()->findChild<ScrollIndicator*>();
        ASSERT_NE(bar, nullptr);
        for (const QColor& surface : surfaceColors(theme))
            EXPECT_GE(contrastRatio(bar->barColor(), surface), Look::stateContrast) << theme.id.toStdString();
    }
}

} // namespace
} // namespace halvex
