/*
 * Drives the Home tab's cards as a user would, with clicks, keys and enter and leave events, and
 * then reads back their texts, rows, colours and focus. Tasks go into the fixture's store, the
 * cards pick them up from there, and what is done on a card comes back as a change of the store or
 * of the tab held by the view model. The expected texts take January 13 as today, so due dates are
 * read against that day. Cards made on the heap belong to the host widget; those made on the stack
 * go before it.
 */
#include "Halvex/Views/Home/HomeView.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/Home/HomeTasksCard.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"

#include <QEnterEvent>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>

namespace halvex {
namespace {

class HomeViewTest : public test::TaskViewFixture {
protected:
    // The host owns the card through Qt's parent link, so tests need not delete it. The card is
    // not shown here, which is why tests ask isHidden(), the widget's own flag, and not
    // isVisible(), which also depends on its parents.
    HomeTasksCard* makeCard()
    {
        auto* card = new HomeTasksCard(context(), host.get());
        card->resize(340, 200);
        return card;
    }

    // Takes the titles in row order, so comparing the list checks the sorting and the cut-off as
    // well as the content.
    static QStringList titles(const HomeTasksCard* card)
    {
        QStringList out;
        for (const TaskRow* row : card->rows())
            out << row->task().title;
        return out;
    }

    // Sends the event straight to the widget and returns once it is handled, so neither a real
    // pointer nor a window under it is needed.
    static void hover(QWidget* widget, bool inside)
    {
        if (inside) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
        }
    }
};

TEST_F(HomeViewTest, CardHeaderShowsCapitalsOpensItsTabAndTintsUnderThePointer)
{
    HomeCard card(
        QStringLiteral("Up next"), QStringLiteral("calendar"), [this] { vm.setTab(NotchTab::calendar); }, host.get());
    HomeCardHeader* header = card.header();
    EXPECT_EQ(header->shownTitle(), QStringLiteral("UP NEXT"));
    EXPECT_EQ(header->toolTip(), QStringLiteral("Open Up next"));
    EXPECT_EQ(header->detail(), std::nullopt);

    // The expected colours come from the first theme of the list, so these checks hold only while
    // the host carries that theme.
    const Theme theme = Theme::all().front();
    EXPECT_EQ(header->labelColor(), secondaryColor(theme));
    EXPECT_DOUBLE_EQ(header->arrowOpacity(), 0.4);
    hover(header, true);
    EXPECT_EQ(header->labelColor(), theme.accent);
    EXPECT_DOUBLE_EQ(header->arrowOpacity(), 1.0);
    hover(header, false);
    EXPECT_EQ(header->labelColor(), secondaryColor(theme));

    // A click anywhere on the line, the gap before the arrow included, opens the tab.
    card.resize(300, 120);
    card.show();
    // Starts from another tab, so the last check can pass only if this click ran the callback.
    vm.setTab(NotchTab::home);
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 30, header->height() / 2));
    EXPECT_EQ(vm.tab(), NotchTab::calendar);
}

TEST_F(HomeViewTest, CardBackingIsSixPercentOfTheForeground)
{
    for (const Theme& theme : Theme::all()) {
        // The theme is set on the host before the card is built under it. The card lives for one
        // round of the loop, so each theme gets a new one.
        ViewEnvironment::setTheme(host.get(), theme);
        HomeCard card(QStringLiteral("Focus"), QStringLiteral("timer"), {}, host.get());
        const QColor expected = theme.isLight ? QColor(0, 0, 0) : QColor(255, 255, 255);
        // rgb() leaves out the alpha, which is checked on its own below. The tolerance leaves room
        // for rounding to 8 bits: 0.06 becomes 15/255, about 0.0588.
        EXPECT_EQ(card.backingColor().rgb(), expected.rgb()) << theme.id.toStdString();
        EXPECT_NEAR(card.backingColor().alphaF(), 0.06, 0.004);
    }
}

TEST_F(HomeViewTest, TodayCountsOverdueAndTodayAndShowsTheFirstThree)
{
    // Added out of order on purpose. Five are open and due by today: Late 1, Late 2, Today 2
    // without an hour, Today 1 at 15:00 and Today 3 at 18:00. Tomorrow's, the undated and the
    // completed one must not count.
    addTask(QStringLiteral("Late 1"), at(1, 10));
    addTask(QStringLiteral("Today 1"), at(1, 13, 15), true);
    addTask(QStringLiteral("Late 2"), at(1, 11));
    addTask(QStringLiteral("Today 2"), at(1, 13));
    addTask(QStringLiteral("Today 3"), at(1, 13, 18), true);
    addTask(QStringLiteral("Tomorrow"), at(1, 14));
    addTask(QStringLiteral("Inbox"));
    addTask(QStringLiteral("Done"), at(1, 13), false, true, at(1, 13, 9));

    HomeTasksCard* card = makeCard();
    EXPECT_EQ(card->header()->detail(), QStringLiteral("5 left"));
    // Today 2 comes before Today 1 although it was added later, since a day without an hour sorts
    // at its start. Three of five are shown, which leaves "+2 more".
    EXPECT_EQ(
        titles(card), (QStringList{ QStringLiteral("Late 1"), QStringLiteral("Late 2"), QStringLiteral("Today 2") }));
    EXPECT_FALSE(card->moreButton()->isHidden());
    EXPECT_EQ(card->moreButton()->text(), QStringLiteral("+2 more"));
    EXPECT_FALSE(card->showsEmptyState());
    card->moreButton()->click();
    EXPECT_EQ(vm.tab(), NotchTab::tasks);

    // Completing one from the card's own row updates the count and pulls the next one up.
    card->rows().front()->checkButton()->click();
    EXPECT_EQ(card->header()->detail(), QStringLiteral("4 left"));
    EXPECT_EQ(
        titles(card), (QStringList{ QStringLiteral("Late 2"), QStringLiteral("Today 2"), QStringLiteral("Today 1") }));
    EXPECT_EQ(card->moreButton()->text(), QStringLiteral("+1 more"));
}

TEST_F(HomeViewTest, ExactlyThreeOpenTasksShowNoMoreLink)
{
    // The boundary of the cut-off: three open tasks fill the three rows, nothing is left over, and
    // the link must go instead of reading "+0 more".
    addTasks(3, QStringLiteral("T"), at(1, 13));
    HomeTasksCard* card = makeCard();
    EXPECT_EQ(card->rows().size(), 3u);
    EXPECT_TRUE(card->moreButton()->isHidden());
    EXPECT_EQ(card->header()->detail(), QStringLiteral("3 left"));
}

// Whether the text engine finds a glyph for every character (the missing glyph is glyph 0).
bool everyGlyphDrawn(const QString& text, const QFont& font)
{
    // Laying the text out uses the same font fallback as drawing it, so a character missing from
    // the font itself still passes if a substitute face has it. An empty text has no glyph runs
    // and passes.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                return false;
        }
    }
    return true;
}

TEST(MissingGlyphs, CharactersNoFontDrawsAreLeftOut)
{
    const QFont font = scaledFont(12, 1.0);
    struct Case {
        QString text;
        QString shown;
    };
    // Only the character is taken out, not the spaces around it: "a ? b" keeps both and shows two
    // in a row. A space left at the end is trimmed, and a text of nothing else becomes empty.
    const Case cases[] = {
        { QStringLiteral("Plain words"), QStringLiteral("Plain words") },
        { QStringLiteral("Caf\u00e9 \u2014 done \u2713"), QStringLiteral("Caf\u00e9 \u2014 done \u2713") },
        // A private-use character of the last plane: no face has it.
        { QStringLiteral("Nothing \U0010FFFD"), QStringLiteral("Nothing") },
        { QStringLiteral("a \U0010FFFD b"), QStringLiteral("a  b") },
        { QStringLiteral("\U0010FFFD"), QString() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutMissingGlyphs(c.text, font), c.shown) << c.text.toStdString();
}

TEST_F(HomeViewTest, NothingOpenShowsTheCentredMessageAndTheInboxOnlyWhenItHoldsTasks)
{
    // A task due tomorrow is open but not due today, so the card still counts as empty, and the
    // header has no detail instead of "0 left".
    addTask(QStringLiteral("Tomorrow"), at(1, 14));
    HomeTasksCard* card = makeCard();
    EXPECT_TRUE(card->showsEmptyState());
    EXPECT_EQ(card->header()->detail(), std::nullopt);
    EXPECT_TRUE(card->rows().empty());
    // The sparkle shows where a font has it (an emoji font), never as a box.
    const QFont font = card->emptyText()->font();
    // The expected text depends on the fonts of the machine, so it is worked out with the label's
    // own font.
    EXPECT_EQ(card->emptyText()->text(),
        everyGlyphDrawn(QStringLiteral("✨"), font) ? QStringLiteral("Nothing due today ✨")
                                                   : QStringLiteral("Nothing due today"));
    EXPECT_TRUE(everyGlyphDrawn(card->emptyText()->text(), font));
    EXPECT_TRUE(card->inboxText()->isHidden());

    // Added after the card was built, so the card has to follow the store by itself. Three tasks
    // are open now, but the dated one is not part of the inbox count.
    addTask(QStringLiteral("Someday"));
    addTask(QStringLiteral("Someday too"));
    EXPECT_FALSE(card->inboxText()->isHidden());
    EXPECT_EQ(card->inboxText()->text(), QStringLiteral("2 in your inbox"));
}

TEST_F(HomeViewTest, WhileTheDocumentIsReadTheCardSaysSoAndAQuickAddJoinsIt)
{
    addTask(QStringLiteral("Due today"), at(1, 13, 15), true);
    // Writes the task to disk, because the second set of services below starts by reading the
    // document and knows nothing of this store's memory.
    store.saveNow();
    test::HeldReading held;
    Services reading = servicesReadingLater(held);
    auto* card = new HomeTasksCard(ViewContext(vm, reading), host.get());
    card->resize(340, 200);
    EXPECT_TRUE(card->showsEmptyState());
    EXPECT_EQ(card->emptyText()->text(), QStringLiteral("Loading your tasks…"));

    // Typed while the reading is still held back: no row may appear yet, and the text must not be
    // lost when the document arrives.
    QTest::keyClicks(card->input(), QStringLiteral("Water plants"));
    QTest::keyClick(card->input(), Qt::Key_Return);
    EXPECT_TRUE(card->rows().empty());

    // The held reading runs first, then the work posted to the main loop; the card is checked
    // after both.
    held.run();
    scheduler.runPosted();
    EXPECT_FALSE(card->showsEmptyState());
    // The quick add is due at the start of today, before the task at 3 PM.
    EXPECT_EQ(titles(card), (QStringList{ QStringLiteral("Water plants"), QStringLiteral("Due today") }));
}

TEST_F(HomeViewTest, QuickAddDefaultsToTodayAndNamesOnlyALaterDay)
{
    HomeTasksCard* card = makeCard();
    struct Case {
        const char* typed;
        const char* title;
        std::optional<Date> due;
        std::optional<QString> toast;
    };
    // With Monday the 13th as today, "friday" is the 17th. A toast is expected only where the due
    // day is later than today, as the user would not see that task on the card.
    const Case cases[] = {
        { "Buy milk", "Buy milk", at(1, 13), std::nullopt },
        { "Call Sam at 3pm", "Call Sam", at(1, 13, 15), std::nullopt },
        { "Dentist friday", "Dentist", at(1, 17), QStringLiteral("Added for Fri, Jan 17") },
        { "Pay rent tomorrow 9am", "Pay rent", at(1, 14, 9), QStringLiteral("Added for Tue, Jan 14") },
    };
    for (const Case& c : cases) {
        // A marker toast tells "no toast shown" from "toast shown": where none is expected, the
        // marker must still stand.
        vm.showToast(QStringLiteral("-"));
        const size_t before = store.data().tasks.size();
        card->input()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(card->input(), Qt::Key_Return);
        // Stops the test if nothing was added, since back() below would otherwise read an older
        // task or an empty list.
        ASSERT_EQ(store.data().tasks.size(), before + 1) << c.typed;
        const TaskItem& task = store.data().tasks.back();
        EXPECT_EQ(task.title, QString::fromUtf8(c.title));
        EXPECT_EQ(task.due, c.due) << c.typed;
        EXPECT_EQ(vm.toast(), c.toast.value_or(QStringLiteral("-"))) << c.typed;
        EXPECT_TRUE(card->input()->text().isEmpty());
    }
}

TEST_F(HomeViewTest, BlankQuickAddKeepsItsTextAndAddsNothing)
{
    HomeTasksCard* card = makeCard();
    // Unlike a successful add, which clears the field, a blank one leaves it as typed.
    card->input()->setText(QStringLiteral(" \t "));
    QTest::keyClick(card->input(), Qt::Key_Return);
    EXPECT_TRUE(store.data().tasks.empty());
    EXPECT_EQ(card->input()->text(), QStringLiteral(" \t "));
    EXPECT_EQ(vm.toast(), std::nullopt);
}

TEST_F(HomeViewTest, TheHotKeyFocusesTheQuickAddField)
{
    host->show();
    HomeTasksCard* first = makeCard();
    first->show();
    // Makes sure the field does not have the focus already, or the check after the hot key would
    // prove nothing.
    EXPECT_NE(first->window()->focusWidget(), first->input());
    vm.increaseFocusInputTick();
    EXPECT_EQ(first->window()->focusWidget(), first->input());
    delete first;

    // Once the hot key has been used, coming back to Home focuses the field at once.
    HomeTasksCard* again = makeCard();
    // The view model keeps the tick after the first card is gone, so the new card takes the focus
    // when shown without another press.
    again->show();
    EXPECT_EQ(again->window()->focusWidget(), again->input());
}

TEST_F(HomeViewTest, HomeTabBuildsTheDashboard)
{
    addTask(QStringLiteral("Today"), at(1, 13));
    HomeView view(context(), host.get());
    ASSERT_NE(view.tasksCard(), nullptr);
    EXPECT_EQ(view.tasksCard()->rows().size(), 1u);
}

} // namespace
} // namespace halvex
