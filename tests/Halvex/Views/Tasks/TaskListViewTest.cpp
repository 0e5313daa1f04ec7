/*
 * Drives the task list with real key, wheel and mouse events and checks which rows exist, which
 * one is current or ringed, and what reaches the store. Tests put tasks in the fixture's store,
 * show a view inside the shared host window and then act on the list. The window has to be active
 * first, because keyboard focus is part of nearly every check. Rows are widgets that the list uses
 * again for other tasks, so a test that follows a task keeps its id and not its row.
 */
#include "Halvex/Views/Tasks/TaskListView.h"

#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Home/HomeClipboardCard.h"
#include "Halvex/Views/Home/HomeTasksCard.h"
#include "Halvex/Views/Home/HomeView.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "Halvex/Views/Tasks/TasksView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class TaskListViewTest : public test::TaskViewFixture {
protected:
    // The host is the parent and so owns the view. The wait matters because hasFocus() holds only
    // in an active window. It uses EXPECT because ASSERT can't leave a function that returns a
    // value.
    TasksView* showView()
    {
        auto* view = new TasksView(context(), {}, host.get());
        view->resize(host->size());
        view->show();
        host->show();
        host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        return view;
    }

    // A positive count scrolls down: Qt reports one notch as 120, and a negative delta moves
    // towards the end, so 1 gives -120. The event goes to the viewport, where a scroll area
    // receives its wheel events.
    static void wheel(TaskListView* list, int notches)
    {
        const QPointF at = list->viewport()->rect().center();
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &event);
    }

    static QStringList titles(const TaskListView* list)
    {
        QStringList out;
        for (const auto& [section, row] : list->rows())
            out << row->task().title;
        return out;
    }

    // Counts the rows that exist below the view, also those hidden or out of sight, so it shows
    // how many widgets the list has made and still keeps.
    static int rowWidgets(const QWidget* view) { return static_cast<int>(view->findChildren<TaskRow*>().size()); }

    // The rows a user sees: in view, top to bottom.
    static std::vector<TaskRow*> rowsInView(const TaskListView* list)
    {
        std::vector<TaskRow*> out;
        for (const auto& [section, row] : list->rows()) {
            // A row cut by an edge counts too. The order is that of rows(), which callers rely on
            // for front() and back().
            if (row->geometry().intersects(list->viewport()->rect()))
                out.push_back(row);
        }
        return out;
    }

    static QStringList texts(std::initializer_list<const char*> items)
    {
        QStringList out;
        for (const char* item : items)
            out << QString::fromUtf8(item);
        return out;
    }

    // Separators are kept as "-", so a position in this list is also the index into actions().
    static QStringList menuTexts(const QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    // Returns the first visible menu or null. A test closes one menu before it opens the next, or
    // the old one could be found again.
    static QMenu* openMenu()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    // Tabs into `list` the way a user does, so that its current row is ringed.
    static void tabInto(QWidget* from)
    {
        // Only the Tab key that follows is a keyboard move; setting the focus here must not count
        // as one.
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, Qt::Key_Tab);
    }
};

TEST_F(TaskListViewTest, OnlyTheRowsInViewAreBuiltAtAnyDepth)
{
    addTasks(10'000, QStringLiteral("task "));
    TasksView* view = showView();
    TaskListView* list = view->list();
    EXPECT_EQ(list->taskCount(), 10'000);
    // The rows in view and three beyond each edge: at most that many are ever made.
    const int mostRows = list->viewport()->height() / (list->rowHeight() + 1) + 2 + 2 * 3;
    // With a viewport of 400 and rows of 39, for example, the bound is 400 / 40 + 2 + 6 = 18. The
    // 1 added to the height is the gap between rows, and the 2 allows for rows cut at the edges.
    EXPECT_LE(rowWidgets(view), mostRows);
    EXPECT_EQ(rowsInView(list).front()->task().title, QStringLiteral("task 0"));

    // Down the whole list with the wheel, three lines a step: past the first
    // screen the same rows are used again and no more are made.
    for (int step = 0; step < 10; ++step)
        wheel(list, 1);
    // Counted only after some scrolling: at the very top there are no rows above the view to
    // build, so the number can still grow during the first steps.
    const int made = rowWidgets(view);
    EXPECT_LE(made, mostRows);
    // The step limit ends the loop even if the bar stops moving; the check after it tells whether
    // the end was reached.
    for (int step = 0; step < 10'000 && list->verticalScrollBar()->value() < list->verticalScrollBar()->maximum();
         ++step)
        wheel(list, 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_EQ(rowWidgets(view), made);
    EXPECT_EQ(rowsInView(list).back()->task().title, QStringLiteral("task 9999"));

    // Row 9,000 is where its place in the column says, as tall as every row.
    const int top = list->headerHeight() + 1 + 9'000 * (list->rowHeight() + 1);
    // The scroll bar counts pixels. With a header of 20 and rows of 39, for example, the value is
    // 20 + 1 + 9,000 * 40 = 360,021, which puts the top of that row at y 0 of the viewport.
    list->verticalScrollBar()->setValue(top);
    const std::vector<TaskRow*> shown = rowsInView(list);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front()->task().title, QStringLiteral("task 9000"));
    EXPECT_EQ(shown.front()->y(), 0);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->y() - shown[i - 1]->y(), list->rowHeight() + 1);
        EXPECT_EQ(shown[i]->height(), list->rowHeight());
        EXPECT_EQ(shown[i]->task().title, QStringLiteral("task %1").arg(9'000 + static_cast<int>(i)));
    }
    // A long jump must use the existing rows again, just as small steps do.
    EXPECT_EQ(rowWidgets(view), made);
}

TEST_F(TaskListViewTest, EveryKindOfRowIsAsTallAsTheListLaysItOut)
{
    // The list places rows without building them, at one height for all.
    const TaskItem timed = addTask(QStringLiteral("timed"), at(1, 13, 15), true);
    addTask(QStringLiteral("done"), at(1, 13), false, true, at(1, 13, 9));
    addTask(QStringLiteral("overdue"), at(1, 10));
    // A title far wider than the view must not wrap and make its row taller.
    addTask(QString(300, u'w'));
    store.attach(
        timed.id, { QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")), QUrl(QStringLiteral("https://x.org")) });
    // The scale is set before the view is built, and each pass builds a view of its own.
    for (double scale : { 1.0, 1.15 }) {
        ViewEnvironment::setTextScale(host.get(), scale);
        TasksView* view = showView();
        // All four rows must be there, or the loop would pass without having measured every kind.
        ASSERT_EQ(view->rows().size(), 4u);
        for (const auto& [section, row] : view->rows()) {
            // The hint is the height the content wants and height() is what the list gave it.
            // Checking only the second would miss content that is cut off.
            EXPECT_EQ(row->sizeHint().height(), view->list()->rowHeight())
                << row->task().title.left(10).toStdString() << scale;
            EXPECT_EQ(row->height(), view->list()->rowHeight());
        }
        for (const auto& [section, header] : view->list()->headers())
            EXPECT_EQ(header->sizeHint().height(), view->list()->headerHeight());
        delete view;
    }
}

TEST_F(TaskListViewTest, ARenameInProgressStaysWithItsTaskOutOfView)
{
    addTasks(400, QStringLiteral("inbox "));
    TasksView* view = showView();
    TaskListView* list = view->list();
    // Numbering starts at 0, so the third row is "inbox 2". The pointer stays in use below, which
    // works only because the list does not give a row being edited to another task.
    TaskRow* renamed = rowsInView(list)[2];
    const QUuid id = renamed->task().id;
    renamed->startRename();
    QTest::keyClicks(renamed->renameField(), QStringLiteral(" and more"));

    // Far away, and tasks added above it meanwhile: the row keeps the task and the text.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // Tasks due today are listed above the inbox, so the renamed task moves down by 30 places. A
    // row tied to its position instead of its task would now show another one.
    addTasks(30, QStringLiteral("today "), at(1, 13, 17));
    EXPECT_EQ(renamed->task().id, id);
    EXPECT_TRUE(renamed->isEditing());
    EXPECT_EQ(renamed->renameField()->text(), QStringLiteral("inbox 2 and more"));
    EXPECT_FALSE(renamed->geometry().intersects(list->viewport()->rect()));
    list->verticalScrollBar()->setValue(0);
    // Making the task current has to scroll to it and show the same widget again, with its
    // unfinished text, instead of building a second row.
    list->setCurrentTask(id);
    EXPECT_TRUE(renamed->geometry().intersects(list->viewport()->rect()));
    QTest::keyClick(renamed->renameField(), Qt::Key_Return);
    EXPECT_EQ(find(id)->title, QStringLiteral("inbox 2 and more"));
    EXPECT_FALSE(renamed->isEditing());
    // The keyboard is back on the list.
    EXPECT_TRUE(list->hasFocus());
}

TEST_F(TaskListViewTest, TheKeysActOnTheCurrentRow)
{
    addTasks(60, QStringLiteral("task "));
    TasksView* view = showView();
    TaskListView* list = view->list();
    tabInto(view->input());
    ASSERT_TRUE(list->hasFocus());
    ASSERT_TRUE(list->showsCurrent());
    ASSERT_NE(list->currentRow(), nullptr);
    EXPECT_EQ(list->currentRow()->task().title, QStringLiteral("task 0"));
    // Collects every ringed row, not just the current one, so that a ring left behind on the
    // previous row is noticed.
    const auto ringed = [&] {
        QStringList out;
        for (const auto& [section, row] : list->rows()) {
            if (row->isRinged())
                out << row->task().title;
        }
        return out;
    };
    EXPECT_EQ(ringed(), QStringList{ QStringLiteral("task 0") });

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* current;
    };
    // The moves run in order, each from where the last one ended. Up on the first row and Down on
    // the last stay put instead of wrapping round.
    const Step moves[] = {
        { Qt::Key_Up, Qt::NoModifier, "task 0" },
        { Qt::Key_Down, Qt::NoModifier, "task 1" },
        { Qt::Key_Down, Qt::NoModifier, "task 2" },
        { Qt::Key_End, Qt::NoModifier, "task 59" },
        { Qt::Key_Down, Qt::NoModifier, "task 59" },
        { Qt::Key_Home, Qt::NoModifier, "task 0" },
        { Qt::Key_PageDown, Qt::NoModifier, nullptr },
        { Qt::Key_Down, Qt::NoModifier, nullptr },
        { Qt::Key_Up, Qt::NoModifier, nullptr },
        { Qt::Key_Home, Qt::NoModifier, "task 0" },
        { Qt::Key_Down, Qt::NoModifier, "task 1" },
    };
    for (const Step& step : moves) {
        QTest::keyClick(list, step.key, step.modifiers);
        ASSERT_NE(list->currentRow(), nullptr) << step.key;
        // No title is given where the result depends on how many rows fit on a page; the two
        // checks below still apply.
        if (step.current) {
            EXPECT_EQ(list->currentRow()->task().title, QString::fromUtf8(step.current)) << step.key;
        }
        // Always in view, and the only ringed row.
        EXPECT_TRUE(list->viewport()->rect().contains(list->currentRow()->geometry())) << step.key;
        EXPECT_EQ(ringed(), QStringList{ list->currentRow()->task().title }) << step.key;
    }

    // Space completes the task; the row now in its place is current.
    const QUuid first = list->currentRow()->task().id;
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(find(first)->done);
    EXPECT_EQ(list->currentRow()->task().title, QStringLiteral("task 2"));

    // F2 and Return rename; Escape cancels and gives the keyboard back.
    for (Qt::Key key : { Qt::Key_F2, Qt::Key_Return }) {
        // The second pass works only if Escape gave the focus back in the first, since Return in
        // the field would commit the name.
        QTest::keyClick(list, key);
        ASSERT_TRUE(list->currentRow()->isEditing()) << key;
        EXPECT_TRUE(list->currentRow()->renameField()->hasFocus());
        QTest::keyClick(list->currentRow()->renameField(), Qt::Key_Escape);
        EXPECT_FALSE(list->currentRow()->isEditing());
        EXPECT_TRUE(list->hasFocus());
    }

    // Delete deletes it; the next one is current.
    const QUuid deleted = list->currentRow()->task().id;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(find(deleted), nullptr);
    EXPECT_EQ(list->currentRow()->task().title, QStringLiteral("task 3"));
    // Of the 60 tasks only the deleted one is gone; the completed one stays in the store.
    EXPECT_EQ(store.data().tasks.size(), 59u);
}

TEST_F(TaskListViewTest, TheMenuKeyOpensTheCurrentRowsOwnMenu)
{
    const TaskItem timed = addTask(QStringLiteral("call"), at(1, 13, 15), true);
    store.attach(timed.id, { QUrl::fromLocalFile(QStringLiteral("/tmp/notes.pdf")) });
    addTask(QStringLiteral("plain"));
    TasksView* view = showView();
    TaskListView* list = view->list();
    // The first row becomes current, and that is the timed task, whose section stands above the
    // inbox.
    tabInto(view->input());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : { Case{ Qt::Key_Menu, Qt::NoModifier }, Case{ Qt::Key_F10, Qt::ShiftModifier } }) {
        QTest::keyClick(list, c.key, c.modifiers);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr) << c.key;
        EXPECT_EQ(menuTexts(menu),
            texts({ "Today", "Tomorrow", "Next Week", "Inbox", "-", "Rename", "Delete", "-", "Turn Reminder Off",
                "notes.pdf" }));
        // Below the current row, not where the pointer is.
        const TaskRow* row = list->currentRow();
        // Only the height on the screen is compared: the menu starts at the lower edge of the
        // title.
        EXPECT_EQ(menu->pos().y(), row->mapToGlobal(QPoint(0, row->title()->y() + row->title()->height())).y());
        menu->close();
    }

    // The reminder and the attachment are reached from there.
    QTest::keyClick(list, Qt::Key_Menu);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Separators count: 0 to 3 are the dates, 4 a separator, 5 and 6 Rename and Delete, 7 a
    // separator, 8 the reminder and 9 the attachment. The menu is used again after the store has
    // changed, so updating the row must not destroy it.
    menu->actions()[8]->trigger();
    EXPECT_FALSE(find(timed.id)->remind);
    QMenu* attachment = menu->actions()[9]->menu();
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(menuTexts(attachment), texts({ "Open", "Remove Attachment" }));
    attachment->actions()[0]->trigger();
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{ QUrl::fromLocalFile(QStringLiteral("/tmp/notes.pdf")) }));
    attachment->actions()[1]->trigger();
    EXPECT_TRUE(find(timed.id)->attachments.isEmpty());
    menu->close();

    // The row's menu under the pointer stays as it was.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), list->currentRow()->mapToGlobal(QPoint(5, 5)));
    // The pointer's menu ends at Delete, without the reminder and attachment entries that the
    // keyboard's menu adds.
    QApplication::sendEvent(list->currentRow(), &click);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(menu), texts({ "Today", "Tomorrow", "Next Week", "Inbox", "-", "Rename", "Delete" }));
    menu->close();
}

TEST_F(TaskListViewTest, TheCurrentRowIsRingedOnlyAfterTheKeyboard)
{
    addTasks(3, QStringLiteral("task "));
    TasksView* view = showView();
    TaskListView* list = view->list();
    TaskRow* row = rowsInView(list)[0];
    // Taken before any input, as the image that later ones are compared with pixel for pixel.
    const QImage plain = row->grab().toImage();

    // A click makes the row current without a ring.
    QTest::mouseClick(row->title(), Qt::LeftButton);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentRow(), row);
    EXPECT_FALSE(row->isRinged());
    EXPECT_EQ(row->grab().toImage(), plain);

    // From the keyboard, the row draws the theme's ring.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_TRUE(row->isRinged());
    const QImage ringed = row->grab().toImage();
    EXPECT_NE(ringed, plain);
    const QColor accent = ViewEnvironment::theme(row).accent;
    // The middle of the top edge, one pixel in, where the ring runs. The tolerance of 40 a channel
    // leaves room for blending with the ground.
    const QColor edge = ringed.pixelColor(ringed.width() / 2, 1);
    EXPECT_NEAR(edge.red(), accent.red(), 40);
    EXPECT_NEAR(edge.green(), accent.green(), 40);
    EXPECT_NEAR(edge.blue(), accent.blue(), 40);
    // Shows that the colour comes from the ring. A pixel within 40 of the accent in both red and
    // green is at most 80 away in sum, so the plain row, being further off, could not have passed
    // the checks above.
    EXPECT_GT(std::abs(plain.pixelColor(plain.width() / 2, 1).red() - accent.red())
            + std::abs(plain.pixelColor(plain.width() / 2, 1).green() - accent.green()),
        80);

    // The list itself is not ringed by the panel's ring.
    FocusRing ring(host.get());
    view->input()->setFocus();
    QTest::keyClick(view->input(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(ring.target(), nullptr);
    EXPECT_TRUE(list->currentRow()->isRinged());
}

TEST_F(TaskListViewTest, TabGoesFromTheFieldToTheListToTheFooter)
{
    addTasks(3, QStringLiteral("task "));
    TasksView* view = showView();
    tabInto(view->input());
    EXPECT_TRUE(view->list()->hasFocus());
    // One Tab leaves the list although it has three rows: moving between rows is left to the arrow
    // keys.
    QTest::keyClick(view->list(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->footerButtons().front());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(view->list()->hasFocus());
}

TEST_F(TaskListViewTest, OnHomeTabFromTheFieldReachesTheTaskRowsBeforeTheClipboard)
{
    addTask(QStringLiteral("due today"), at(1, 13));
    addTask(QStringLiteral("late"), at(1, 10));
    auto* home = new HomeView(context(), host.get());
    home->resize(host->size());
    host->show();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    HomeTasksCard* card = home->tasksCard();
    // The rows changed after the card was built: they are still where the card is.
    addTask(QStringLiteral("later today"), at(1, 13, 18), true);
    // The third task came in after the card was built, so the card must have followed the store.
    ASSERT_EQ(card->rows().size(), 3u);

    tabInto(card->input());
    ASSERT_TRUE(card->list()->hasFocus());
    EXPECT_TRUE(card->list()->currentRow()->isRinged());
    // The overdue task comes first although it was added second.
    EXPECT_EQ(card->list()->currentRow()->task().title, QStringLiteral("late"));
    QTest::keyClick(card->list(), Qt::Key_Down);
    EXPECT_EQ(card->list()->currentRow()->task().title, QStringLiteral("due today"));
    QTest::keyClick(card->list(), Qt::Key_Space);
    // Looked up by title in the store, since the id was not kept when the task was added.
    EXPECT_TRUE(std::any_of(store.data().tasks.begin(), store.data().tasks.end(),
        [](const TaskItem& t) { return t.title == QStringLiteral("due today") && t.done; }));

    QTest::keyClick(card->list(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    // Any control inside the clipboard card will do; the class name in the message tells where the
    // focus went instead.
    EXPECT_TRUE(home->findChild<HomeClipboardCard*>()->isAncestorOf(next)) << next->metaObject()->className();
}

} // namespace
} // namespace halvex
