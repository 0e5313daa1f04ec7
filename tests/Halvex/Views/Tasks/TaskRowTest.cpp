/*
 * Tests a task row by building one on a host widget, driving it with synthetic clicks, keys, drags
 * and menu actions, and checking both the stored task and what the row shows. A user action goes
 * from the row to the shared store; the store's dataChanged signal then hands the changed task
 * back to the row, so a test sees the full round trip without refreshing anything itself. The
 * clock is set by hand, so lateness and day names do not depend on the real date. Dropped files
 * reach the store through the event loop, so those tests process events before they look at the
 * attachments.
 */
#include "Halvex/Views/Tasks/TaskRow.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "support/Drawn.h"

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class TaskRowTest : public test::TaskViewFixture {
protected:
    // A row for the task as the document holds it now, kept current like a host does.
    TaskRow* rowFor(const TaskItem& task)
    {
        // The host owns the row. The fixture declares the host after the store and the view model,
        // so it is destroyed before them and takes its rows along.
        auto* row = new TaskRow(task, context(), host.get());
        // The row is the connection's context object, so deleting the row also ends the
        // connection.
        QObject::connect(&store, &AppStore::dataChanged, row, [this, row] {
            // Once its task is deleted nothing is found here, and the row keeps the last task it
            // was given.
            if (const TaskItem* t = find(row->task().id))
                row->setTask(*t);
        });
        // No layout manages the row here, so it needs a size of its own before it is drawn,
        // clicked or dropped on.
        row->resize(600, row->sizeHint().height());
        return row;
    }

    // The late date's red, made legible on the theme.
    static QColor red85() { return stateTextColor(Theme::all().front(), StateRole::problem, 0.85); }

    // Separators are written as "-", so a comparison also pins down where the menu is divided.
    static QStringList actionTexts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    // Matches the whole label and gives null when no action has it.
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

TEST_F(TaskRowTest, RedDateRule)
{
    // Now is Monday 13 January 10:00.
    struct Case {
        const char* name;
        Date due;
        bool hasTime;
        bool red;
    };
    // An untimed date counts by its day: today's is stored as 00:00, ten hours before now, and is
    // still not late. A timed one counts by its instant and must lie strictly before now, so 10:00
    // at 10:00 is quiet while 08:00 is red.
    const Case cases[] = {
        { "untimed today", at(1, 13), false, false },
        { "timed today, passed", at(1, 13, 8), true, true },
        { "timed today, to come", at(1, 13, 17), true, false },
        { "timed today, this very moment", at(1, 13, 10), true, false },
        { "untimed yesterday", at(1, 12), false, true },
        { "timed yesterday", at(1, 12, 23), true, true },
        { "untimed tomorrow", at(1, 14), false, false },
        { "untimed a week ago", at(1, 6), false, true },
    };
    const QColor secondary = secondaryColor(Theme::all().front());
    for (const Case& c : cases) {
        // The rule is asked directly first, then through a real row, to show that the widget
        // applies the same rule.
        EXPECT_EQ(TaskRow::looksOverdue(c.due, c.hasTime, clock.now(), calendar), c.red) << c.name;
        TaskRow* row = rowFor(addTask(QString::fromUtf8(c.name), c.due, c.hasTime));
        EXPECT_EQ(row->dueColor(), c.red ? red85() : secondary) << c.name;
        // The label paints with its palette, so this catches a colour that is worked out but not
        // applied.
        EXPECT_EQ(row->dueLabel()->palette().color(QPalette::WindowText), row->dueColor()) << c.name;
    }
}

TEST_F(TaskRowTest, TheBellAndTheAttachmentsReadOnEverySurfaceOfEveryTheme)
{
    const TaskItem task = addTask(QStringLiteral("Stand-up"), at(1, 13, 17), true);
    store.attach(task.id, { QUrl(QStringLiteral("https://example.org")) });
    store.setRemind(task.id, true);
    for (const Theme& theme : Theme::all()) {
        ViewEnvironment::setTheme(host.get(), theme);
        // `task` is the copy made before the attachment was added, so the row is built from the
        // stored one. The host already carries the new theme at this point, so the row starts out
        // in it.
        TaskRow* row = rowFor(*find(task.id));
        // A bell that is off has another symbol and colour, so without this the contrast check
        // could measure the wrong icon state.
        ASSERT_TRUE(row->task().remind);
        row->show();
        ASSERT_EQ(row->attachmentButtons().size(), 1u);
        const std::pair<const char*, QWidget*> icons[]
            = { { "bell", row->bellButton() }, { "attachment", row->attachmentButtons().front() } };
        for (const QColor& surface : surfaceColors(theme)) {
            const QImage drawn = test::drawnOn(row, surface);
            for (const auto& [name, icon] : icons) {
                // The image covers the whole row, so the icon's rectangle is translated into the
                // row's coordinates.
                const QRect area(icon->mapTo(row, QPoint(0, 0)), icon->size());
                EXPECT_GE(test::strongestContrast(drawn, area, surface), Look::stateContrast)
                    << name << " in " << theme.id.toStdString() << " on " << surface.name().toStdString();
            }
        }
        // The next theme gets a row of its own; deleting this one keeps rows from gathering on the
        // host.
        delete row;
    }
}

TEST_F(TaskRowTest, AnUntimedTaskDueTodayStaysQuietAllDay)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Water plants"), at(1, 13)));
    EXPECT_EQ(row->dueLabel()->text(), QStringLiteral("Today"));
    // Setting the same task again makes the row work out its colour at 23:59. The date is stored
    // as 00:00, so a rule that compared instants would turn it red.
    clock.set(at(1, 13, 23, 59));
    row->setTask(row->task());
    EXPECT_EQ(row->dueColor(), secondaryColor(Theme::all().front()));
}

TEST_F(TaskRowTest, ATimedTaskDueTodayShowsItsTimeAndTheBell)
{
    // 9:30 is half an hour before the clock's 10:00, hence the red. addTask turns the reminder on
    // for a timed task, hence the filled bell.
    TaskRow* row = rowFor(addTask(QStringLiteral("Stand-up"), at(1, 13, 9, 30), true));
    EXPECT_EQ(row->dueLabel()->text(), test::timeText("9:30 AM"));
    EXPECT_EQ(row->dueColor(), red85());
    EXPECT_FALSE(row->bellButton()->isHidden());
    EXPECT_EQ(row->bellButton()->symbol(), QStringLiteral("bell.fill"));
    EXPECT_EQ(row->bellButton()->color(), NamedColor::yellow());
    EXPECT_EQ(row->bellButton()->toolTip(), QStringLiteral("Reminder on"));

    // The click changes the store, and the new symbol comes back to the row by way of dataChanged.
    QTest::mouseClick(row->bellButton(), Qt::LeftButton);
    EXPECT_FALSE(find(row->task().id)->remind);
    EXPECT_EQ(row->bellButton()->symbol(), QStringLiteral("bell.slash"));
    EXPECT_EQ(row->bellButton()->color(), secondaryColor(Theme::all().front()));
    EXPECT_EQ(row->bellButton()->toolTip(), QStringLiteral("Reminder off"));
}

TEST_F(TaskRowTest, ADoneTaskIsCheckedStruckAndQuiet)
{
    // While open, this task would show a red time and a bell, since it was due an hour ago with a
    // reminder; being done must hide both.
    TaskRow* row = rowFor(addTask(QStringLiteral("Ship it"), at(1, 13, 9), true));
    QTest::mouseClick(row->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(find(row->task().id)->done);
    // The manual clock stands still, so the completion time can be compared exactly.
    EXPECT_EQ(find(row->task().id)->completedAt, clock.now());

    EXPECT_EQ(row->checkButton()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(row->checkButton()->color(), Theme::all().front().accent);
    EXPECT_TRUE(row->title()->isStruckThrough());
    EXPECT_EQ(row->title()->color(), secondaryColor(Theme::all().front()));
    EXPECT_TRUE(row->dueLabel()->isHidden());
    EXPECT_TRUE(row->bellButton()->isHidden());

    // The button toggles: a second click reopens the task and takes the strike away.
    QTest::mouseClick(row->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(find(row->task().id)->done);
    EXPECT_EQ(row->checkButton()->symbol(), QStringLiteral("circle"));
    EXPECT_FALSE(row->title()->isStruckThrough());
}

TEST_F(TaskRowTest, AnUndatedTaskHasNoDueTextNoBellAndTheCrossOnlyUnderThePointer)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Someday")));
    // The row was made before the host is shown, so it appears with it. Qt leaves a child made
    // under an already visible parent hidden until it is shown itself.
    host->show();
    EXPECT_TRUE(row->dueLabel()->isHidden());
    EXPECT_TRUE(row->bellButton()->isHidden());
    EXPECT_TRUE(row->deleteButton()->isHidden());

    // The event is sent straight to the row, so the result does not hang on where the real pointer
    // is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovering());
    EXPECT_FALSE(row->deleteButton()->isHidden());
    EXPECT_EQ(row->deleteButton()->toolTip(), QStringLiteral("Delete"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_TRUE(row->deleteButton()->isHidden());

    // The leave hid the cross, so the pointer has to enter again before the click.
    QApplication::sendEvent(row, &enter);
    // Copied before the click, which removes the task from the store.
    const QUuid id = row->task().id;
    QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(find(id), nullptr);
}

TEST_F(TaskRowTest, RenameInPlaceReturnSavesEscapeCancels)
{
    host->show();
    TaskRow* row = rowFor(addTask(QStringLiteral("Call mum")));
    const QUuid id = row->task().id;

    QTest::mouseDClick(row->title(), Qt::LeftButton);
    ASSERT_TRUE(row->isEditing());
    EXPECT_FALSE(row->renameField()->isHidden());
    EXPECT_TRUE(row->title()->isHidden());
    EXPECT_EQ(row->renameField()->text(), QStringLiteral("Call mum"));

    // Selecting the old name lets the typed text replace it. The spaces around the new name are
    // there to show that the title is stored trimmed.
    row->renameField()->selectAll();
    QTest::keyClicks(row->renameField(), QStringLiteral("  Call mom "));
    QTest::keyClick(row->renameField(), Qt::Key_Return);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(find(id)->title, QStringLiteral("Call mom"));
    EXPECT_EQ(row->title()->text(), QStringLiteral("Call mom"));

    // Escape has to drop the typed text on both sides: the store keeps the old title and the label
    // shows it again.
    row->startRename();
    row->renameField()->selectAll();
    QTest::keyClicks(row->renameField(), QStringLiteral("Something else"));
    QTest::keyClick(row->renameField(), Qt::Key_Escape);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(find(id)->title, QStringLiteral("Call mom"));
    EXPECT_EQ(row->title()->text(), QStringLiteral("Call mom"));

    // A blank name changes nothing, but the field closes all the same.
    row->startRename();
    row->renameField()->setText(QStringLiteral("   "));
    QTest::keyClick(row->renameField(), Qt::Key_Return);
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(find(id)->title, QStringLiteral("Call mom"));
}

// The title keeps an invisible formatting character; the row shows it as an
// escape, so that the title reads as what is stored.
TEST_F(TaskRowTest, InvisibleFormattingInTheTitleShowsAsAnEscape)
{
    host->show();
    const QString stored = QStringLiteral("Pay invoice_\u202Efdp.exe");
    TaskRow* row = rowFor(addTask(stored));
    EXPECT_EQ(row->task().title, stored);
    EXPECT_EQ(row->title()->text(), QStringLiteral("Pay invoice_\\u202Efdp.exe"));
    // The field gets the raw title. With the escaped one, saving an untouched name would store the
    // backslash text instead of the character.
    row->startRename();
    EXPECT_EQ(row->renameField()->text(), stored);
}

TEST_F(TaskRowTest, LeavingTheRenameFieldKeepsEditing)
{
    host->show();
    TaskRow* row = rowFor(addTask(QStringLiteral("Call mum")));
    row->startRename();
    // A Qt line edit reports that editing has finished when it loses the focus as well as on
    // Return, so a rename that ended on that signal alone would fail here.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(row->renameField(), &out);
    EXPECT_TRUE(row->isEditing());
}

TEST_F(TaskRowTest, ContextMenuMovesRenamesAndDeletes)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Dentist"), at(1, 13, 17, 30), true));
    const QUuid id = row->task().id;

    // Made without a parent, the menu belongs to the test. A new one is built for each action
    // below, after the previous action has changed the task.
    std::unique_ptr<QMenu> menu(row->makeContextMenu(nullptr));
    EXPECT_EQ(actionTexts(menu.get()),
        (QStringList{ QStringLiteral("Today"), QStringLiteral("Tomorrow"), QStringLiteral("Next Week"),
            QStringLiteral("Inbox"), QStringLiteral("-"), QStringLiteral("Rename"), QStringLiteral("Delete") }));

    // Moving to another day changes the date and leaves the 17:30 and its time flag alone.
    action(menu.get(), QStringLiteral("Tomorrow"))->trigger();
    EXPECT_EQ(find(id)->due, at(1, 14, 17, 30));
    EXPECT_TRUE(find(id)->hasTime);

    menu.reset(row->makeContextMenu(nullptr));
    action(menu.get(), QStringLiteral("Next Week"))->trigger();
    // Counted from the clock's Monday the 13th. Seven days on from the due date, by now the 14th,
    // would give the 21st.
    EXPECT_EQ(find(id)->due, at(1, 20, 17, 30));

    menu.reset(row->makeContextMenu(nullptr));
    action(menu.get(), QStringLiteral("Today"))->trigger();
    EXPECT_EQ(find(id)->due, at(1, 13, 17, 30));

    menu.reset(row->makeContextMenu(nullptr));
    // The inbox holds tasks without a date, so the time flag and the reminder go together with the
    // due date.
    action(menu.get(), QStringLiteral("Inbox"))->trigger();
    EXPECT_EQ(find(id)->due, std::nullopt);
    EXPECT_FALSE(find(id)->hasTime);
    EXPECT_FALSE(find(id)->remind);
    EXPECT_TRUE(row->bellButton()->isHidden());
    EXPECT_TRUE(row->dueLabel()->isHidden());

    menu.reset(row->makeContextMenu(nullptr));
    action(menu.get(), QStringLiteral("Rename"))->trigger();
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(row->renameField()->text(), QStringLiteral("Dentist"));

    menu.reset(row->makeContextMenu(nullptr));
    action(menu.get(), QStringLiteral("Delete"))->trigger();
    EXPECT_EQ(find(id), nullptr);
}

// The row's menus open in the panel's dark colours, not the desktop's light ones.
TEST_F(TaskRowTest, TheMenusAreDrawnInTheThemesColours)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/me/report.pdf"));
    TaskItem task = addTask(QStringLiteral("Review"));
    store.attach(task.id, { file });
    TaskRow* row = rowFor(*find(task.id));
    const QColor backdrop = Theme::all().front().bottom;
    // Both menus are made before the first pass of the loop; each is then owned and freed in its
    // own pass.
    for (QMenu* made : { row->makeContextMenu(nullptr), row->makeAttachmentMenu(file, nullptr) }) {
        const std::unique_ptr<QMenu> menu(made);
        // The menu is not popped up, so it is sized by hand before it is grabbed.
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, 2), backdrop);
    }
}

TEST_F(TaskRowTest, TheMenuCountsDaysFromTodayWhenItIsBuilt)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Laundry")));
    const QUuid id = row->task().id;
    // Built on the 15th, the menu's "Tomorrow" means the 16th. By the time it is triggered the
    // 16th has come, and the task must still go there and not to the 17th.
    clock.set(at(1, 15, 22));
    std::unique_ptr<QMenu> menu(row->makeContextMenu(nullptr));
    clock.set(at(1, 16, 9));
    action(menu.get(), QStringLiteral("Tomorrow"))->trigger();
    EXPECT_EQ(find(id)->due, at(1, 16));
    EXPECT_FALSE(find(id)->hasTime);
}

TEST_F(TaskRowTest, AttachmentsOpenThroughTheDesktopAndCanBeRemoved)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/me/Documents/report.pdf"));
    const QUrl link(QStringLiteral("https://example.com/a/page?q=1"));
    TaskItem task = addTask(QStringLiteral("Review"));
    store.attach(task.id, { file, link });
    // Pushed into the document directly, so the duplicate is there whatever attach() does with a
    // link the task already has.
    store.mutate([&](AppData& data) { data.tasks.front().attachments.push_back(file); }); // a second copy
    TaskRow* row = rowFor(*find(task.id));

    const auto buttons = row->attachmentButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->symbol(), QStringLiteral("paperclip"));
    // A file is named by the last part of its path, a web link by its whole address.
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("report.pdf"));
    EXPECT_EQ(buttons[0]->color(), NamedColor::blue());
    EXPECT_EQ(buttons[1]->symbol(), QStringLiteral("link"));
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("https://example.com/a/page?q=1"));

    // The second button is clicked first, so the opener's record also shows that each button opens
    // its own link.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(opener.opened, (std::vector<QUrl>{ link, file }));

    std::unique_ptr<QMenu> menu(row->makeAttachmentMenu(file, nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Remove Attachment"));
    // Removal goes by address, not by position: [file, link, file] becomes [link].
    menu->actions().front()->trigger();
    EXPECT_EQ(find(task.id)->attachments, (QList<QUrl>{ link }));
    // Fetched again, because `buttons` still holds the three from before the removal.
    ASSERT_EQ(row->attachmentButtons().size(), 1u);
    EXPECT_EQ(row->attachmentButtons().front()->symbol(), QStringLiteral("link"));
}

TEST_F(TaskRowTest, ADropOfTwoFilesAttachesEachByItself)
{
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"));
    TaskItem task = addTask(QStringLiteral("Collect"));
    store.attach(task.id, { b });
    TaskRow* row = rowFor(*find(task.id));

    // Made after b is attached, so it counts the changes of the drop alone.
    QSignalSpy changes(&store, &AppStore::dataChanged);
    const auto [taken, accepted] = drop(row, { a, b });
    EXPECT_TRUE(taken);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(changes.count(), 0); // the drop is accepted before any file arrives
    EXPECT_FALSE(row->isDropTargeted());
    processEvents();
    // One attach per file; the one the task already had is not added twice.
    EXPECT_EQ(changes.count(), 2);
    // b keeps its place at the front and a is added after it, although the drop lists a first.
    EXPECT_EQ(find(task.id)->attachments, (QList<QUrl>{ b, a }));
}

TEST_F(TaskRowTest, DragsWithoutFilesAreRefused)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Read")));
    // A web address is not a local file, so the row turns the drag down as it enters, and the
    // fixture then sends no drop event.
    const auto [taken, accepted] = drop(row, { QUrl(QStringLiteral("https://example.com/")) });
    EXPECT_FALSE(taken);
    EXPECT_FALSE(row->isDropTargeted());
    // Gives a delivery queued by mistake the chance to arrive before the attachments are checked.
    processEvents();
    EXPECT_TRUE(find(row->task().id)->attachments.empty());
}

TEST_F(TaskRowTest, ADragOverTheRowHighlightsIt)
{
    TaskRow* row = rowFor(addTask(QStringLiteral("Read")));
    // The drag event holds a plain pointer to this data, so the data must outlive the event.
    const auto mime = mimeWith({ QUrl::fromLocalFile(QStringLiteral("/tmp/x")) });
    QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isDropTargeted());
    // A drag can end without a drop, so leaving has to clear the highlight by itself.
    QDragLeaveEvent leave;
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isDropTargeted());
}

} // namespace
} // namespace halvex
