/*
 * Tests the tasks tab as a whole: the quick-add field with its date preview and waiting files, the
 * sectioned list, the footer that plans or wraps up the day, and the keyboard focus. Typed text
 * and footer clicks change the document in the store, and the view rebuilds its headers and rows
 * from it, so the tests compare store and view after the same action. Short-lived messages go to
 * the view model as a toast. Clock and scheduler are manual: advancing the scheduler is what
 * brings midnight or ends a toast. Focus tests need an active window, so they have a fixture of
 * their own.
 */
#include "Halvex/Views/Tasks/TasksView.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/TabTable.h"
#include "Halvex/Views/Tasks/Chip.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "support/Drawn.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class TasksViewTest : public test::TaskViewFixture {
protected:
    // The host owns the view, which takes the host's size because no layout does it. An empty
    // `busy` stands for having no calendar to ask.
    TasksView* makeView(BusyIntervalsSource busy = {})
    {
        auto* view = new TasksView(context(), std::move(busy), host.get());
        view->resize(host->size());
        return view;
    }

    // Keeps the footer's order, so a comparison checks the arrangement as well as the wording.
    static QStringList buttonTexts(const TasksView* view)
    {
        QStringList out;
        for (QAbstractButton* b : view->footerButtons())
            out << b->text();
        return out;
    }

    // Null when the footer has no button with that text. The footer changes its buttons when a
    // wrap-up starts or ends, so the tests look a button up right before using it instead of
    // keeping the pointer.
    static QAbstractButton* button(const TasksView* view, const QString& text)
    {
        for (QAbstractButton* b : view->footerButtons()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    // Titles in the order of the rows, running on across the sections.
    static QStringList titles(const TasksView* view)
    {
        QStringList out;
        for (const auto& [section, row] : view->rows())
            out << row->task().title;
        return out;
    }
};

TEST_F(TasksViewTest, QuickAddPreviewsTheDateAndAddsTheTask)
{
    TasksView* view = makeView();
    EXPECT_EQ(view->input()->placeholderText(), QStringLiteral("Add a task — try “Call mom tomorrow at 5pm”"));
    EXPECT_EQ(view->preview(), std::nullopt);

    // Typed key by key, as a user would, so the preview has to keep up with the growing text.
    QTest::keyClicks(view->input(), QStringLiteral("Call mom tomorrow at 5pm"));
    EXPECT_EQ(view->preview(), test::timeText("Tomorrow 5:00 PM"));

    QTest::keyClick(view->input(), Qt::Key_Return);
    ASSERT_EQ(store.data().tasks.size(), 1u);
    // A reference into the document, valid because nothing changes the task list for the rest of
    // the test.
    const TaskItem& task = store.data().tasks.front();
    // The words that gave the date are taken out of the title: "tomorrow at 5pm" becomes the due
    // date of the 14th at 17:00.
    EXPECT_EQ(task.title, QStringLiteral("Call mom"));
    EXPECT_EQ(task.due, at(1, 14, 17));
    EXPECT_TRUE(task.hasTime);
    EXPECT_TRUE(view->input()->text().isEmpty());
    EXPECT_EQ(view->preview(), std::nullopt);
    EXPECT_EQ(view->headers(), QStringList{ QStringLiteral("UPCOMING") });
    EXPECT_EQ(titles(view), QStringList{ QStringLiteral("Call mom") });
}

TEST_F(TasksViewTest, WhileTheDocumentIsReadTheListSaysSoAndAQuickAddJoinsIt)
{
    addTask(QStringLiteral("Existing"));
    // Puts the task on disk, where the second set of services, which shares this home, will read
    // it from.
    store.saveNow();

    test::HeldReading held;
    // The read waits in `held`, so the view can be examined for as long as needed in its loading
    // state.
    Services reading = servicesReadingLater(held);
    auto* view = new TasksView(ViewContext(vm, reading), {}, host.get());
    view->resize(host->size());
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyStateText(), QStringLiteral("Loading your tasks…"));
    ASSERT_TRUE(button(view, QStringLiteral("Wrap up")));
    // While the document is being read, its tasks are not known yet, so neither footer action may
    // run on it.
    EXPECT_FALSE(button(view, QStringLiteral("Wrap up"))->isEnabled());
    EXPECT_FALSE(button(view, QStringLiteral("Plan my day"))->isEnabled());

    // The quick add is taken at once and the field cleared, but the task does not show until the
    // document has arrived.
    QTest::keyClicks(view->input(), QStringLiteral("Water plants"));
    QTest::keyClick(view->input(), Qt::Key_Return);
    EXPECT_TRUE(view->input()->text().isEmpty());
    EXPECT_TRUE(titles(view).isEmpty());

    // Two steps: the first does the held read, the second runs what was posted to the scheduler
    // with its result.
    held.run();
    scheduler.runPosted();
    EXPECT_FALSE(view->showsEmptyState());
    // The stored task comes first and the one typed during the read is added behind it, so neither
    // replaces the other.
    EXPECT_EQ(titles(view), (QStringList{ QStringLiteral("Existing"), QStringLiteral("Water plants") }));
    EXPECT_TRUE(button(view, QStringLiteral("Wrap up"))->isEnabled());

    // With nothing in it, the list is empty, not loading.
    reading.store().mutate([](AppData& data) { data.tasks.clear(); });
    EXPECT_EQ(view->emptyStateText(), QStringLiteral("Nothing on your plate. Add a task above."));
}

// The notice the quick-add row shows beside the preview when a text was cut.
static const Chip* cutNotice(const TasksView* view)
{
    for (const Chip* chip : view->findChildren<Chip*>()) {
        // The chip is recognised by its symbol. A hidden one does not count, since a notice may
        // stay in the widget tree without being seen.
        if (chip->icon() == QStringLiteral("exclamationmark.triangle.fill") && !chip->isHidden())
            return chip;
    }
    return nullptr;
}

TEST_F(TasksViewTest, APasteLongerThanTheFieldSaysItWasCut)
{
    TasksView* view = makeView();
    QString links;
    // Each link takes 26 characters and its number, 178,890 in all, far beyond the field's limit
    // of 32,767.
    for (int i = 0; i < 6'000; ++i)
        links += QStringLiteral("https://example.com/page/%1 ").arg(i);
    struct Case {
        QString pasted;
        bool cut;
    };
    // The last case fills the field to exactly its maximum length. Nothing is lost there, so no
    // notice may appear: the limit itself is not a cut.
    const Case cases[] = {
        { QStringLiteral("Read https://example.com tomorrow"), false },
        { links, true },
        { QString(view->input()->maxLength(), u'x'), false },
    };
    for (const Case& c : cases) {
        // Each case starts from an empty field, because text left over would use up part of the
        // limit.
        view->input()->clear();
        QApplication::clipboard()->setText(c.pasted);
        // The paste goes through the keyboard shortcut because setText() would pass by the field's
        // handling of a paste.
        QTest::keyClick(view->input(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(view->input()->text().size(), std::min<qsizetype>(c.pasted.size(), view->input()->maxLength()));
        const Chip* notice = cutNotice(view);
        // Checks both ways: a notice where the text was cut, and none where it was not.
        ASSERT_EQ(notice != nullptr, c.cut) << c.pasted.size();
        if (notice) {
            EXPECT_EQ(notice->text(), QStringLiteral("Cut to 32,767 characters"));
        }
    }

    // The notice stays while the cut text does, and goes with it.
    view->input()->clear();
    QApplication::clipboard()->setText(links);
    QTest::keyClick(view->input(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(cutNotice(view), nullptr);
    // One deletion is enough: the text is no longer the one that was cut, so the notice goes
    // although the field is still nearly full.
    QTest::keyClick(view->input(), Qt::Key_Backspace);
    EXPECT_EQ(cutNotice(view), nullptr);
    QApplication::clipboard()->setText(links);
    QTest::keyClick(view->input(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(cutNotice(view), nullptr);
    // Submitting is the other way for the cut text to leave the field, and it takes the notice
    // along.
    QTest::keyClick(view->input(), Qt::Key_Return);
    ASSERT_EQ(store.data().tasks.size(), 1u);
    EXPECT_EQ(cutNotice(view), nullptr);
}

TEST_F(TasksViewTest, ThePreviewParsesTheTextAsTypedSpacesAndAll)
{
    TasksView* view = makeView();
    struct Case {
        const char* typed;
        std::optional<QString> chip;
    };
    // Spaces around the words do not hide a date, and spaces alone are no date. Now is Monday, so
    // "friday" is the 17th, which the chip shows by its weekday.
    const Case cases[] = {
        { "   ", std::nullopt },
        { "  tomorrow  ", QStringLiteral("Tomorrow") },
        { "\tpay rent friday ", QStringLiteral("Fri") },
        { "Buy milk", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        view->input()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(view->preview(), c.chip) << c.typed;
    }
}

// Return on blank text neither adds a task nor clears the field; the three spaces stay as they
// were typed.
TEST_F(TasksViewTest, ABlankFieldIsNotSubmitted)
{
    TasksView* view = makeView();
    QTest::keyClicks(view->input(), QStringLiteral("   "));
    QTest::keyClick(view->input(), Qt::Key_Return);
    EXPECT_TRUE(store.data().tasks.empty());
    EXPECT_EQ(view->input()->text(), QStringLiteral("   "));
    EXPECT_EQ(view->preview(), std::nullopt);
}

TEST_F(TasksViewTest, TextWithoutADateGoesToTheInboxTrimmed)
{
    TasksView* view = makeView();
    // U+2003 is an em space, so the trimming has to cover Unicode white space and not just the
    // ASCII space and tab.
    view->input()->setText(QStringLiteral("\u2003 Buy milk \t"));
    QTest::keyClick(view->input(), Qt::Key_Return);
    ASSERT_EQ(store.data().tasks.size(), 1u);
    EXPECT_EQ(store.data().tasks.front().title, QStringLiteral("Buy milk"));
    EXPECT_EQ(store.data().tasks.front().due, std::nullopt);
    EXPECT_EQ(view->headers(), QStringList{ QStringLiteral("INBOX") });
}

TEST_F(TasksViewTest, DroppedFilesWaitAsChipsAndGoToTheNextTask)
{
    TasksView* view = makeView();
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/home/me/a.pdf"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/home/me/b.png"));

    // The quick-add row is the drop target here, not the view around it or the text field inside
    // it.
    const auto [taken, accepted] = drop(view->quickAddRow(), { a, b });
    EXPECT_TRUE(taken);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(view->pendingFiles().empty()); // accepted before the files arrive
    processEvents();
    EXPECT_EQ(view->pendingFiles(), (std::vector<QUrl>{ a, b }));
    ASSERT_EQ(view->fileChips().size(), 2u);
    EXPECT_EQ(view->fileChips()[0]->text(), QStringLiteral("a.pdf"));
    EXPECT_EQ(view->fileChips()[0]->icon(), QStringLiteral("paperclip"));
    EXPECT_EQ(view->fileChips()[0]->toolTip(), QStringLiteral("Click to remove"));
    EXPECT_EQ(view->fileChips()[1]->text(), QStringLiteral("b.png"));

    // The same file again is listed twice; a click on a chip removes every copy.
    drop(view->quickAddRow(), { a });
    processEvents();
    EXPECT_EQ(view->pendingFiles(), (std::vector<QUrl>{ a, b, a }));
    QTest::mouseClick(view->fileChips()[0], Qt::LeftButton);
    // The click took out both copies of a, so [a, b, a] leaves just b.
    EXPECT_EQ(view->pendingFiles(), (std::vector<QUrl>{ b }));
    ASSERT_EQ(view->fileChips().size(), 1u);

    // The link in the text becomes an attachment too. It comes first and the waiting file after
    // it, and the submission then empties the waiting list.
    QTest::keyClicks(view->input(), QStringLiteral("Read https://example.com/x tomorrow"));
    QTest::keyClick(view->input(), Qt::Key_Return);
    ASSERT_EQ(store.data().tasks.size(), 1u);
    EXPECT_EQ(
        store.data().tasks.front().attachments, (QList<QUrl>{ QUrl(QStringLiteral("https://example.com/x")), b }));
    EXPECT_TRUE(view->pendingFiles().empty());
    EXPECT_TRUE(view->fileChips().empty());
}

// Unlike a drop on an existing task's row, where a file the task already has is not added again,
// the waiting files go to the new task with their duplicates.
TEST_F(TasksViewTest, TheSameFileDroppedTwiceIsAttachedTwice)
{
    TasksView* view = makeView();
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/home/me/a.pdf"));
    drop(view->quickAddRow(), { a, a });
    processEvents();
    view->input()->setText(QStringLiteral("File it"));
    QTest::keyClick(view->input(), Qt::Key_Return);
    ASSERT_EQ(store.data().tasks.size(), 1u);
    EXPECT_EQ(store.data().tasks.front().attachments, (QList<QUrl>{ a, a }));
}

// Waiting files alone do not make a task, so Return on an empty field must not lose them.
TEST_F(TasksViewTest, ABlankSubmissionKeepsTheWaitingFiles)
{
    TasksView* view = makeView();
    drop(view->quickAddRow(), { QUrl::fromLocalFile(QStringLiteral("/tmp/a")) });
    processEvents();
    QTest::keyClick(view->input(), Qt::Key_Return);
    EXPECT_EQ(view->pendingFiles().size(), 1u);
}

TEST_F(TasksViewTest, AnEmptyDocumentShowsTheEmptyStateAndNoHeaders)
{
    TasksView* view = makeView();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_TRUE(view->headers().isEmpty());

    addTask(QStringLiteral("Something"));
    EXPECT_FALSE(view->showsEmptyState());

    // A task completed yesterday is in no section.
    store.mutate([](AppData& data) { data.tasks.clear(); });
    // Done at 9:00 on the 12th, while the clock stands on the 13th. The document is not empty, yet
    // no section shows the task, so the empty state is right.
    addTask(QStringLiteral("Old"), std::nullopt, false, true, at(1, 12, 9));
    EXPECT_TRUE(view->showsEmptyState());
}

TEST_F(TasksViewTest, SectionsInOrderWithOnlyOverdueInRed)
{
    host->show();
    // Added in another order than the sections are shown in, so the result cannot come from the
    // order in the document.
    addTask(QStringLiteral("inbox task"));
    addTask(QStringLiteral("later"), at(1, 20));
    addTask(QStringLiteral("late"), at(1, 10));
    addTask(QStringLiteral("now"), at(1, 13, 15), true);
    // Due today and also done today: being done decides, and the task is listed under DONE TODAY.
    addTask(QStringLiteral("finished"), at(1, 13), false, true, at(1, 13, 9));
    TasksView* view = makeView();
    // The host was already visible when the view was made, and Qt leaves such a child hidden until
    // it is shown.
    view->show();

    EXPECT_EQ(view->headers(),
        (QStringList{ QStringLiteral("OVERDUE"), QStringLiteral("TODAY"), QStringLiteral("UPCOMING"),
            QStringLiteral("INBOX"), QStringLiteral("DONE TODAY") }));
    EXPECT_EQ(titles(view),
        (QStringList{ QStringLiteral("late"), QStringLiteral("now"), QStringLiteral("later"),
            QStringLiteral("inbox task"), QStringLiteral("finished") }));
    // The header uses the same problem colour as a late date in a row, but at strength 0.8 where
    // the row tests expect 0.85.
    EXPECT_EQ(view->headerColor(TaskSection::overdue), stateTextColor(Theme::all().front(), StateRole::problem, 0.8));
    for (TaskSection s : { TaskSection::today, TaskSection::upcoming, TaskSection::inbox, TaskSection::doneToday })
        EXPECT_EQ(view->headerColor(s), secondaryColor(Theme::all().front()));
}

TEST_F(TasksViewTest, ARowKeepsItsRenameWhileOtherTasksChange)
{
    host->show();
    addTask(QStringLiteral("first"));
    TasksView* view = makeView();
    // Kept to compare identities: after the other task is added, the first row must be the same
    // widget, or the rename under way would be lost.
    TaskRow* row = view->rows().front().second;
    row->startRename();
    addTask(QStringLiteral("second"));
    ASSERT_EQ(view->rows().size(), 2u);
    EXPECT_EQ(view->rows().front().second, row);
    EXPECT_TRUE(row->isEditing());

    // A task that changes section gets a row afresh, without the rename.
    QTest::mouseClick(row->checkButton(), Qt::LeftButton);
    // From here on the rows are asked for anew. The finished task has a new row in its new
    // section, so `row` is not used again.
    EXPECT_EQ(view->headers(), (QStringList{ QStringLiteral("INBOX"), QStringLiteral("DONE TODAY") }));
    EXPECT_TRUE(view->rows().back().second->task().done);
    EXPECT_FALSE(view->rows().back().second->isEditing());
}

TEST_F(TasksViewTest, WrapUpWithOneUnfinishedTask)
{
    const TaskItem task = addTask(QStringLiteral("Report"), at(1, 13, 17, 30), true);
    // A task without a date is not part of today's unfinished work, so the prompt below counts 1
    // and not 2.
    addTask(QStringLiteral("Inbox item"));
    TasksView* view = makeView();
    EXPECT_EQ(buttonTexts(view), (QStringList{ QStringLiteral("Plan my day"), QStringLiteral("Wrap up") }));
    EXPECT_EQ(button(view, QStringLiteral("Plan my day"))->toolTip(),
        QStringLiteral("Fit today’s untimed tasks into free calendar slots (9:00–18:00)"));
    EXPECT_EQ(button(view, QStringLiteral("Wrap up"))->toolTip(), QStringLiteral("Review today and move what’s left"));
    EXPECT_EQ(qobject_cast<PillButton*>(button(view, QStringLiteral("Plan my day")))->symbol(),
        QStringLiteral("wand.and.stars"));
    EXPECT_EQ(
        qobject_cast<PillButton*>(button(view, QStringLiteral("Wrap up")))->symbol(), QStringLiteral("moon.stars"));

    // The click moves nothing yet. It swaps the footer for a prompt with the choices, and the move
    // waits for one of them.
    QTest::mouseClick(button(view, QStringLiteral("Wrap up")), Qt::LeftButton);
    EXPECT_TRUE(view->isConfirmingWrapUp());
    EXPECT_EQ(view->wrapUpPrompt(), QStringLiteral("Move 1 unfinished to"));
    EXPECT_EQ(buttonTexts(view),
        (QStringList{ QStringLiteral("Tomorrow"), QStringLiteral("Inbox"), QStringLiteral("Cancel") }));

    // The task goes to the next day and keeps its 17:30. The footer then returns to its two usual
    // buttons.
    QTest::mouseClick(button(view, QStringLiteral("Tomorrow")), Qt::LeftButton);
    EXPECT_EQ(find(task.id)->due, at(1, 14, 17, 30));
    EXPECT_EQ(vm.toast(), QStringLiteral("Moved 1 task to tomorrow"));
    EXPECT_FALSE(view->isConfirmingWrapUp());
    EXPECT_EQ(buttonTexts(view), (QStringList{ QStringLiteral("Plan my day"), QStringLiteral("Wrap up") }));
}

TEST_F(TasksViewTest, WrapUpToTheInboxAndCancel)
{
    // Unfinished means overdue or due today: a from yesterday and b from today make 2.
    addTask(QStringLiteral("a"), at(1, 12));
    addTask(QStringLiteral("b"), at(1, 13));
    TasksView* view = makeView();
    QTest::mouseClick(button(view, QStringLiteral("Wrap up")), Qt::LeftButton);
    EXPECT_EQ(view->wrapUpPrompt(), QStringLiteral("Move 2 unfinished to"));
    // Cancelling leaves the tasks where they are and gives no toast.
    QTest::mouseClick(button(view, QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_FALSE(view->isConfirmingWrapUp());
    EXPECT_EQ(vm.toast(), std::nullopt);

    QTest::mouseClick(button(view, QStringLiteral("Wrap up")), Qt::LeftButton);
    // The prompt follows the document while it shows.
    addTask(QStringLiteral("c"), at(1, 13, 12), true);
    EXPECT_EQ(view->wrapUpPrompt(), QStringLiteral("Move 3 unfinished to"));
    QTest::mouseClick(button(view, QStringLiteral("Inbox")), Qt::LeftButton);
    // Counts the three tasks present at the click, including the one added while the prompt was
    // open.
    EXPECT_EQ(vm.toast(), QStringLiteral("Moved 3 tasks to inbox"));
    EXPECT_EQ(view->headers(), QStringList{ QStringLiteral("INBOX") });
}

TEST_F(TasksViewTest, WrapUpWithNothingUnfinished)
{
    // A task due next week does not belong to today, so nothing is left to move, and the footer
    // offers a single way out instead of the targets.
    addTask(QStringLiteral("next week"), at(1, 20));
    TasksView* view = makeView();
    QTest::mouseClick(button(view, QStringLiteral("Wrap up")), Qt::LeftButton);
    EXPECT_EQ(view->wrapUpPrompt(), QStringLiteral("All done for today 🎉"));
    EXPECT_EQ(buttonTexts(view), QStringList{ QStringLiteral("Close") });
    QTest::mouseClick(button(view, QStringLiteral("Close")), Qt::LeftButton);
    EXPECT_FALSE(view->isConfirmingWrapUp());
    EXPECT_EQ(vm.toast(), std::nullopt);
}

TEST_F(TasksViewTest, ToastTexts)
{
    // Planning nothing has a sentence of its own. Elsewhere the singular is used for 1 alone, so 0
    // reads "0 tasks".
    EXPECT_EQ(TasksToasts::planned(0), QStringLiteral("No untimed tasks for today to schedule"));
    EXPECT_EQ(TasksToasts::planned(1), QStringLiteral("Scheduled 1 task into free time"));
    EXPECT_EQ(TasksToasts::planned(3), QStringLiteral("Scheduled 3 tasks into free time"));
    EXPECT_EQ(TasksToasts::wrappedUp(1, WrapUpTarget::tomorrow), QStringLiteral("Moved 1 task to tomorrow"));
    EXPECT_EQ(TasksToasts::wrappedUp(4, WrapUpTarget::inbox), QStringLiteral("Moved 4 tasks to inbox"));
    EXPECT_EQ(TasksToasts::wrappedUp(0, WrapUpTarget::inbox), QStringLiteral("Moved 0 tasks to inbox"));
}

TEST_F(TasksViewTest, PlanMyDayFitsUntimedTasksAroundBusyTime)
{
    const TaskItem a = addTask(QStringLiteral("a"), at(1, 13));
    // Due yesterday and untimed: planning picks up such leftovers together with today's tasks.
    const TaskItem b = addTask(QStringLiteral("b"), at(1, 12));
    // This one already has a time, so it keeps its 16:00 and is not counted in the toast.
    addTask(QStringLiteral("timed"), at(1, 13, 16), true);
    int asked = 0;
    // The source counts its calls, to show that one press asks the calendar once and not once per
    // task.
    TasksView* view = makeView([&] {
        ++asked;
        return std::vector<DateInterval>{ { at(1, 13, 10), at(1, 13, 12, 3) } };
    });
    QTest::mouseClick(button(view, QStringLiteral("Plan my day")), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(vm.toast(), QStringLiteral("Scheduled 2 tasks into free time"));
    // The busy time ends at 12:03 and the first start is moved up to the next five minutes, 12:05.
    // The second task follows half an hour later, at 12:35. a goes first although b was due
    // earlier.
    EXPECT_EQ(find(a.id)->due, at(1, 13, 12, 5));
    EXPECT_EQ(find(b.id)->due, at(1, 13, 12, 35));
    EXPECT_TRUE(find(a.id)->hasTime);

    // Both tasks have a time after the first run, so a second press finds nothing to schedule and
    // does not move them again.
    QTest::mouseClick(button(view, QStringLiteral("Plan my day")), Qt::LeftButton);
    EXPECT_EQ(vm.toast(), QStringLiteral("No untimed tasks for today to schedule"));
}

TEST_F(TasksViewTest, PlanMyDayWithoutACalendarUsesTheWholeWorkingDay)
{
    const TaskItem a = addTask(QStringLiteral("a"), at(1, 13));
    TasksView* view = makeView();
    QTest::mouseClick(button(view, QStringLiteral("Plan my day")), Qt::LeftButton);
    EXPECT_EQ(vm.toast(), QStringLiteral("Scheduled 1 task into free time"));
    // Now is 10:00, inside the 9:00–18:00 working day, and with no busy time the first slot begins
    // right away.
    EXPECT_EQ(find(a.id)->due, at(1, 13, 10));
}

TEST_F(TasksViewTest, TheToastGoesAfterTwoAndAHalfSeconds)
{
    TasksView* view = makeView();
    // With an empty document the click still gives a toast, and that is all this test needs.
    QTest::mouseClick(button(view, QStringLiteral("Plan my day")), Qt::LeftButton);
    ASSERT_TRUE(vm.toast().has_value());
    // The scheduler is manual, so the two and a half seconds pass without waiting.
    scheduler.advance(2500ms);
    EXPECT_EQ(vm.toast(), std::nullopt);
}

// The focus belongs to the active window, so these tests need a host that is really shown and
// activated, unlike most of the list tests.
class TasksViewFocusTest : public TasksViewTest {
protected:
    // Returns void because ASSERT_TRUE needs that. The view is shown first, so that it appears
    // together with the window.
    void showAndActivate(TasksView* view)
    {
        view->show();
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
};

TEST_F(TasksViewFocusTest, TheHotKeyPutsTheCursorInTheField)
{
    // Raised before the view exists, as when the hot key itself opens the panel. The request has
    // to wait in the view model until the view is shown.
    vm.increaseFocusInputTick();
    TasksView* view = makeView();
    // Hidden explicitly, so that showing it again in the helper is what counts as opening.
    view->hide();
    showAndActivate(view);
    EXPECT_TRUE(view->input()->hasFocus());
}

TEST_F(TasksViewFocusTest, OpeningByHoverBeforeTheHotKeyLeavesTheFieldAlone)
{
    // Something else in the window that holds the focus when it opens.
    auto* elsewhere = new QLineEdit(host.get());
    // Made after `elsewhere`, which therefore comes first in the window's focus chain and gets the
    // focus when the window is activated.
    TasksView* view = makeView();
    view->hide();
    showAndActivate(view);
    ASSERT_TRUE(elsewhere->hasFocus());
    EXPECT_FALSE(view->input()->hasFocus());
    // With the view already open, the hot key has to act at once, without another show.
    vm.increaseFocusInputTick();
    EXPECT_TRUE(view->input()->hasFocus());
}

TEST_F(TasksViewFocusTest, TheRingGoesRoundTheWholeQuickAddFieldAndTheFooterButtons)
{
    FocusRing ring(host.get());
    TasksView* view = makeView();
    showAndActivate(view);
    const QColor color = focusRingColor(ViewEnvironment::theme(view));
    // Taken before the keyboard moves the focus. It serves as the baseline that has none of the
    // ring's colour around the button.
    const QImage plain = host->grab().toImage();
    QWidget* field = view->quickAddRow();
    QAbstractButton* plan = view->footerButtons().front();

    // Into the footer and back: the field has the focus from the keyboard.
    view->input()->setFocus(Qt::OtherFocusReason);
    // Tab moves the focus by keyboard, which is what calls for a ring.
    QTest::keyClick(view->input(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), plan);
    QImage drawn = host->grab().toImage();
    EXPECT_GT(test::ringPixelsAround(drawn, host.get(), plan, color), test::ringShowsAbove(plan));
    EXPECT_EQ(test::ringPixelsAround(plain, host.get(), plan, color), 0);

    QTest::keyClick(plan, Qt::Key_Backtab);
    ASSERT_TRUE(view->input()->hasFocus());
    // The text field inside has the focus, but the ring goes round the whole quick-add row.
    EXPECT_EQ(ring.target(), field);
    drawn = host->grab().toImage();
    EXPECT_GT(test::ringPixelsAround(drawn, host.get(), field, color), test::ringShowsAbove(field));
    // Outside the field (following its round corners), the symbol and the
    // first letter well inside it.
    const QRect at(field->mapTo(host.get(), QPoint(0, 0)), field->size());
    const int corner = static_cast<int>(Look::fieldRadius);
    // The ring follows the round corners and so enters the corner squares of the bounding
    // rectangle. The two strips, one cut at the sides and one at top and bottom, cover the field
    // without those squares, and there the ring's colour must not appear.
    EXPECT_EQ(test::pixelsNear(drawn, at.adjusted(corner, 0, -corner, 0), color), 0);
    EXPECT_EQ(test::pixelsNear(drawn, at.adjusted(0, corner, 0, -corner), color), 0);
}

TEST_F(TasksViewTest, TheListIsLaidOutAsSoonAsTheViewIsShown)
{
    // The snapshot mode renders right after showing, without running the event loop.
    addTask(QStringLiteral("Pay the bill"), at(1, 10));
    // The host goes through Qt's normal showing without a window appearing on the screen.
    host->setAttribute(Qt::WA_DontShowOnScreen);
    TasksView* view = makeView();
    host->show();
    // No events are processed between the show and these checks, so sizes that came from a queued
    // layout pass would still be missing.
    ASSERT_EQ(view->rows().size(), 1u);
    TaskRow* row = view->rows().front().second;
    EXPECT_GT(row->height(), 0);
    EXPECT_GT(row->title()->width(), 0);
    // An empty region has an invalid bounding rectangle, so this shows that the row lies within
    // the visible part of the list and not merely that it has a size.
    EXPECT_TRUE(row->visibleRegion().boundingRect().isValid());
}

// An open tab moves on at midnight: today's tasks are yesterday's, what was
// done yesterday is no longer "done today", and the due texts say so.
TEST_F(TasksViewTest, TheListMovesOnAtMidnight)
{
    host->show();
    addTask(QStringLiteral("water plants"), at(1, 13));
    addTask(QStringLiteral("call"), at(1, 13, 23, 30), true);
    // Done on the 13th at 9:00, so it counts as done today until midnight and is in no section
    // afterwards.
    addTask(QStringLiteral("report"), std::nullopt, false, true, at(1, 13, 9));
    addTask(QStringLiteral("tomorrow"), at(1, 14, 9), true);
    TasksView* view = makeView();
    view->show();
    EXPECT_EQ(view->headers(),
        (QStringList{ QStringLiteral("TODAY"), QStringLiteral("UPCOMING"), QStringLiteral("DONE TODAY") }));

    // Now is Monday 10:00; at 00:00:20 on Tuesday:
    scheduler.advance(14h + 20s);
    // 14 hours and 20 seconds after 10:00 it is Tuesday the 14th. Both of Monday's tasks are now
    // overdue, and the one due on the 14th moves from UPCOMING to TODAY.
    EXPECT_EQ(view->headers(), (QStringList{ QStringLiteral("OVERDUE"), QStringLiteral("TODAY") }));
    QStringList dues;
    for (const auto& [section, row] : view->rows())
        dues << row->task().title + QStringLiteral(": ") + row->dueLabel()->text();
    // A timed task from yesterday is shown by its day without the 23:30, while one due today is
    // shown by its time alone.
    EXPECT_EQ(dues,
        (QStringList{ QStringLiteral("water plants: Yesterday"), QStringLiteral("call: Yesterday"),
            QStringLiteral("tomorrow: ") + test::timeText("9:00 AM") }));

    // And again the next night.
    scheduler.advance(24h);
    // By Wednesday the task due on the 14th at 9:00 is late as well. A view that updated itself
    // for the first midnight alone would fail here.
    EXPECT_EQ(view->headers(), QStringList{ QStringLiteral("OVERDUE") });
}

TEST_F(TasksViewTest, TheTabPageBuildsAFreshViewEachTime)
{
    const TabDescriptor& page = NotchTabs::descriptor(NotchTab::tasks);
    ASSERT_TRUE(page.build);
    // Built through the tab table, the way the page is made by its descriptor, rather than with
    // the constructor.
    QWidget* first = page.build(context(), host.get());
    auto* view = qobject_cast<TasksView*>(first);
    ASSERT_NE(view, nullptr);
    view->input()->setText(QStringLiteral("half typed"));
    auto* second = qobject_cast<TasksView*>(page.build(context(), host.get()));
    ASSERT_NE(second, nullptr);
    // Both views exist at once under the same host. The text half typed in the first must not turn
    // up in the second, so a draft is not carried over by anything the two share.
    EXPECT_NE(second, view);
    EXPECT_TRUE(second->input()->text().isEmpty());
}

} // namespace
} // namespace halvex
