/*
 * Tests the clips, clipboard, peek and mirror views directly against services built on fakes,
 * without the container or the tab table. The fixture owns the fakes and the host widget, while
 * each test calls the build step once its preferences and files are as it wants them. Listings and
 * camera work wait on manual queues, and time moves when a test advances the clock or the
 * scheduler, so each intermediate state can be checked. Views are read back through their
 * accessors, or grabbed as images where the drawing itself matters.
 */
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/CameraMirror.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Clips/ClipboardView.h"
#include "Halvex/Views/Clips/ClipsPages.h"
#include "Halvex/Views/Clips/ClipsView.h"
#include "Halvex/Views/Clips/MirrorView.h"
#include "Halvex/Views/Clips/ScreenshotPeekView.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "support/TestFonts.h"
#include "support/fakes/FakeCamera.h"
#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeFileDates.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakeThumbnails.h"
#include "support/fakes/FakeUrlOpener.h"
#include "support/fakes/ManualQueue.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "support/Processes.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// The warnings Qt writes while it lives.
class CapturedWarnings {
public:
    // Installing returns the handler that was active, which is kept so that the destructor can put
    // it back. Instances must therefore end in the reverse order of their creation.
    CapturedWarnings() { m_previous = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings() { qInstallMessageHandler(m_previous); }
    // Qt's message handler is a plain function pointer and carries no object, so the list has to
    // be static. It is shared by all instances and outlives them: a test clears it first and can
    // still read it once the capture has ended.
    static QStringList& all()
    {
        static QStringList list;
        return list;
    }

private:
    // The message type is ignored, so debug and info messages are collected along with warnings.
    // Nothing is passed on to the previous handler while the capture lasts.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category pointer may be null, and an empty string then takes its place. A message
        // "m" in category "c" is stored as "c: m".
        all() << QString::fromUtf8(context.category ? context.category : "") + QStringLiteral(": ") + message;
    }
    QtMessageHandler m_previous = nullptr;
};

class ClipsViewsTest : public ::testing::Test {
protected:
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    QString folder = QString::fromStdString((home.path() / "shots").string());
    ManualClock clock{ dateFromUnixSeconds(1'750'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeFileDates dates;
    FakeClipboard clipboard;
    FakeActiveApplication active;
    FakeThumbnails thumbnails;
    FakeUrlOpener urls;
    FakeFileManager files;
    std::unique_ptr<ClipsService> clips;
    // Points into the queue that the clips service owns. It is null until build() has run and
    // valid as long as that service lives, so listed() and scan() need build() first.
    ManualQueue* lister = nullptr;
    std::unique_ptr<ClipboardHistory> history;
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<ClipsViewContext> context;
    // Declared last and so destroyed first: views still parented to it go while the context, the
    // histories and the fakes they refer to are there.
    QWidget host;

    ClipsViewsTest()
    {
        QDir().mkpath(folder);
        prefs.setString(QStringLiteral("screenshotFolder"), folder);
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(600, 360);
        // The host counts as shown without a window appearing, so child views get their show and
        // hide events and can answer questions about visibility.
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
    }

    // Kept out of the constructor so that a test can store preferences and write files before the
    // services exist, as the grid tests do with "clipsEnabled".
    void build()
    {
        auto queue = std::make_unique<ManualQueue>();
        // The raw pointer is taken before the move below, after which the local unique_ptr is
        // empty.
        lister = queue.get();
        clips = std::make_unique<ClipsService>(prefs, dates, clipboard, clock, scheduler, std::move(queue));
        history = std::make_unique<ClipboardHistory>(clipboard, active, prefs, clock, scheduler);
        context = std::make_unique<ClipsViewContext>(
            ClipsViewContext{ *clips, *history, thumbnails, urls, files, prefs, clock });
    }

    // Runs the listings asked for and takes their results in.
    void listed()
    {
        lister->runAll();
        scheduler.runPosted();
    }

    void scan()
    {
        clips->scan();
        listed();
    }

    // Saves a real 64 by 40 PNG, so that there is a picture to load and to copy, but takes its age
    // from the fake dates, not from the disk. An age of 20s gives a date 20 seconds before the
    // manual clock, which makes the order of the files independent of how fast they were written.
    QString shot(const QString& name, std::chrono::seconds age)
    {
        const QString path = QDir(folder).filePath(name);
        QImage image(64, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "PNG");
        dates.dates.insert(path, clock.now() - age);
        return path;
    }

    // Gives the view the host's size, shows it and delivers the events posted so far, so that
    // pending layout work is done before anything is measured. The same pointer comes back with
    // its own type, and the view stays owned by its parent.
    template <typename View>
    View* show(View* view)
    {
        view->resize(host.size());
        view->show();
        QCoreApplication::sendPostedEvents();
        return view;
    }
};

TEST_F(ClipsViewsTest, SectionFollowsThePreference)
{
    build();
    // An unknown stored value is not an error: the view falls back to the screenshots section.
    prefs.setString(QStringLiteral("clipsSection"), QStringLiteral("something else"));
    auto* view = show(new ClipsView(*context, vm, &host));
    EXPECT_EQ(view->section(), QStringLiteral("screenshots"));
    EXPECT_TRUE(view->screenshots());
    EXPECT_FALSE(view->clipboard());

    // Choosing by index goes through to the preference and swaps the page, so one of the two page
    // accessors is set and the other is empty.
    view->sectionSwitch()->choose(1);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("clipsSection")), QStringLiteral("clipboard"));
    EXPECT_TRUE(view->clipboard());
    EXPECT_FALSE(view->screenshots());
}

TEST_F(ClipsViewsTest, ScreenshotsTurnOnThenGridThenEmpty)
{
    shot(QStringLiteral("Screenshot a.png"), 60s);
    build();
    scan(); // choosing the tab scans, also while the view is off
    auto* view = show(new ScreenshotsView(*context, &host));
    EXPECT_EQ(view->face(), ScreenshotsView::Face::turnOn);
    EXPECT_EQ(view->watchesText(), QStringLiteral("Watches ") + folder);
    // The line about the folder follows the preference on an existing view, and the missing folder
    // is noticed because "/later" is never created. The real folder is put back below, or turning
    // on would watch the wrong place.
    prefs.setString(QStringLiteral("screenshotFolder"), folder + QStringLiteral("/later"));
    EXPECT_EQ(view->watchesText(), QStringLiteral("Watches %1/later, which does not exist yet").arg(folder));
    prefs.setString(QStringLiteral("screenshotFolder"), folder);

    view->turnOnButton()->click();
    listed();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("clipsEnabled")), true);
    EXPECT_TRUE(clips->isWatching());
    ASSERT_EQ(view->face(), ScreenshotsView::Face::grid);
    ASSERT_EQ(view->tiles().size(), 1u);

    ClipThumb* tile = view->tiles().front();
    EXPECT_FALSE(tile->image().isNull());
    EXPECT_EQ(tile->toolTip(), QStringLiteral("Screenshot a.png\nDrag to use \u00b7 double-click to open"));
    // Without a parent the menu belongs to the test, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(tile->makeMenu(nullptr));
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles,
        (QStringList{ QStringLiteral("Open"), QStringLiteral("Show in Files"), QStringLiteral("Copy"),
            QStringLiteral("-"), QStringLiteral("Move to Trash") }));

    // Actions are triggered by index without opening the menu. The separator takes index 3, so
    // Move to Trash is 4.
    menu->actions()[0]->trigger();
    EXPECT_EQ(urls.opened.back(), tile->clip().url);
    menu->actions()[1]->trigger();
    EXPECT_EQ(QString::fromStdString(files.revealed.back().string()), tile->clip().url.toLocalFile());
    menu->actions()[2]->trigger(); // the file alone, no picture
    EXPECT_EQ(clipboard.files, QList<QUrl>{ tile->clip().url });
    EXPECT_TRUE(clipboard.image.isNull());

    menu->actions()[4]->trigger();
    listed();
    // Deferred deletions are not delivered by a plain flush outside an event loop, so they are
    // asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->face(), ScreenshotsView::Face::empty);
}

TEST_F(ClipsViewsTest, FacesWithoutASymbolLookNoIconUp)
{
    build();
    // The list may hold messages from an earlier capture, so it is emptied before this one begins.
    CapturedWarnings::all().clear();
    {
        // The inner block ends the capture before the expectation, so what counts is the messages
        // from creating and painting the two views. The grabs are needed because an icon may be
        // looked up as late as the first paint.
        CapturedWarnings warnings;
        auto* screenshots = show(new ScreenshotsView(*context, &host));
        ASSERT_EQ(screenshots->face(), ScreenshotsView::Face::turnOn);
        screenshots->grab();
        auto* clipboardView = show(new ClipboardView(*history, vm, clock, &host));
        clipboardView->grab();
    }
    EXPECT_TRUE(CapturedWarnings::all().isEmpty()) << CapturedWarnings::all().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ClipsViewsTest, GridHoldsNewestFirstAndFillsWiderPanels)
{
    prefs.setBool(QStringLiteral("clipsEnabled"), true);
    // Ages run from 100 s for number 0 to 123 s for number 23, so the number is also the expected
    // place in the grid.
    for (int i = 0; i < 24; ++i)
        shot(QStringLiteral("Screenshot %1.png").arg(i), std::chrono::seconds(100 + i));
    build();
    clips->startWatching(); // as start-up does when the tab is on
    listed();
    auto* view = show(new ScreenshotsView(*context, &host));
    ASSERT_EQ(view->tiles().size(), 24u);
    EXPECT_EQ(view->tiles().front()->clip().url.fileName(), QStringLiteral("Screenshot 0.png"));
    EXPECT_EQ(view->tiles().back()->clip().url.fileName(), QStringLiteral("Screenshot 23.png"));
    const int narrow = view->columns();
    view->resize(900, 360);
    // A wider panel gets more columns, not wider tiles. At 112 a tile, even without gaps, 600 has
    // room for at most 5 and 900 for at most 8.
    EXPECT_GT(view->columns(), narrow);
    EXPECT_EQ(view->tiles().front()->width(), 112);
}

// The grid follows the list change by change: a new screenshot gets a tile
// of its own, a removed one takes its tile along, and the others keep theirs
// (and their thumbnails, made once).
TEST_F(ClipsViewsTest, TheGridMovesOnlyTheTilesThatChanged)
{
    prefs.setBool(QStringLiteral("clipsEnabled"), true);
    shot(QStringLiteral("Screenshot a.png"), 30s);
    const QString b = shot(QStringLiteral("Screenshot b.png"), 20s);
    shot(QStringLiteral("Screenshot c.png"), 10s);
    build();
    scan();
    auto* view = show(new ScreenshotsView(*context, &host));
    // Newest first, so the places are c (10 s), b (20 s) and a (30 s), and before[1] is b.
    const std::vector<ClipThumb*> before = view->tiles();
    ASSERT_EQ(before.size(), 3u);
    // A QPointer turns null when its object is destroyed, so it can tell later whether the tile
    // really went.
    const QPointer<ClipThumb> gone(before[1]);
    const QPoint second = before[1]->pos();
    const QPoint third = before[2]->pos();
    const int loads = thumbnails.loads;

    // One removal and one addition reach the view in the same scan. The list goes from c, b, a to
    // d, c, a: the count stays 3, c moves from the first place to the second and a keeps the
    // third. The count alone would therefore not show that anything had changed.
    QFile::remove(b);
    shot(QStringLiteral("Screenshot d.png"), 5s);
    scan();
    const std::vector<ClipThumb*> after = view->tiles();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0]->clip().url.fileName(), QStringLiteral("Screenshot d.png"));
    EXPECT_EQ(after[1], before[0]); // c, the same tile, one place on
    EXPECT_EQ(after[2], before[2]); // a, where it was
    EXPECT_EQ(after[1]->pos(), second);
    EXPECT_EQ(after[2]->pos(), third);
    EXPECT_EQ(thumbnails.loads, loads + 1); // only the new tile's
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_EQ(view->face(), ScreenshotsView::Face::grid);
}

TEST_F(ClipsViewsTest, ClipboardViewOffThenSearchAndCopy)
{
    build();
    auto* view = show(new ClipboardView(*history, vm, clock, &host));
    ASSERT_TRUE(view->showsTurnOn());
    view->turnOnButton()->click();
    // The prompt is replaced by way of a deferred deletion, which has to be delivered before the
    // view is looked at again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(view->showsTurnOn());
    EXPECT_TRUE(history->enabled());
    EXPECT_EQ(view->emptyText(), QStringLiteral("Copy some text (Ctrl+C) and it shows up here."));
    EXPECT_FALSE(view->clearButton()->isVisibleTo(view));

    // The name of the active application is noted with the entry when the copy is taken in. The
    // second copy is made with no active application, so its detail line is the time alone.
    active.current = QStringLiteral("Editor");
    clipboard.copyText(QStringLiteral("\n\n  first line\nsecond line\nthird line with Needle"));
    scheduler.runDue();
    // Moves the clock between the two copies, so the first is 2 minutes old when the second is
    // "now". The newer entry is row 0.
    clock.advance(2min);
    active.current.reset();
    clipboard.copyText(QStringLiteral("other"));
    scheduler.runDue();
    ASSERT_EQ(view->rows().size(), 2u);
    // Leading blank lines and the indent are dropped for display, while the stored text keeps
    // them, as the copy back further down shows.
    EXPECT_EQ(view->rows()[1]->shownText(), QStringLiteral("first line\nsecond line\nthird line with Needle"));
    EXPECT_EQ(view->rows()[1]->detailText(), QStringLiteral("Editor \u00b7 2 minutes ago"));
    EXPECT_EQ(view->rows()[0]->detailText(), QStringLiteral("now"));

    // The search ignores case and reaches past the first lines: "needle" finds "Needle" on the
    // third line of text.
    view->searchField()->setText(QStringLiteral("needle"));
    ASSERT_EQ(view->rows().size(), 1u);
    view->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(view->emptyText(), QStringLiteral("No matches."));
    // Clear depends on the history holding something, not on the search finding something, so it
    // stays visible with no matches, though it was hidden while the history was empty.
    EXPECT_TRUE(view->clearButton()->isVisibleTo(view));
    view->searchField()->clear();

    view->rows()[1]->click(); // copies the untrimmed text back and moves it up
    EXPECT_EQ(clipboard.text(), QStringLiteral("\n\n  first line\nsecond line\nthird line with Needle"));
    EXPECT_EQ(vm.toast(), QStringLiteral("Copied \u2014 paste with Ctrl+V"));
    ASSERT_EQ(view->rows().size(), 2u);
    // The entry keeps its source when it moves up, and the count stays 2, so copying back does not
    // add a duplicate.
    EXPECT_EQ(view->rows()[0]->item().sourceApp, QStringLiteral("Editor"));

    // A marker toast replaces the one from copying. If removing a row raised a toast of its own,
    // the marker would be gone.
    vm.showToast(QStringLiteral("-"));
    view->rows()[0]->remove();
    EXPECT_EQ(history->items().size(), 1u);
    EXPECT_EQ(vm.toast(), QStringLiteral("-")); // no toast for a removal

    // Clearing empties the list but leaves recording on, unlike switching it off below.
    view->clearButton()->click();
    EXPECT_TRUE(history->items().empty());
    EXPECT_TRUE(history->enabled());

    history->setEnabled(false); // from Settings: back to the prompt at once
    EXPECT_TRUE(view->showsTurnOn());
}

// Entries of the longest recorded size: a row lays out only the lines it
// shows, while the search still looks at every character.
TEST_F(ClipsViewsTest, LongEntriesLayOutOnlyTheirFirstLines)
{
    build();
    QString paragraph;
    // Fills up to six characters short of the limit, cuts the overshoot and adds the six letters
    // of "Needle". The entry has exactly the maximum length, and the word can be found only by
    // reading to its end.
    while (paragraph.size() < ClipboardRules::maxCharacters - 6)
        paragraph += QStringLiteral("lorem ipsum dolor ");
    paragraph.truncate(ClipboardRules::maxCharacters - 6);
    paragraph += QStringLiteral("Needle");
    QString lines = QStringLiteral("\n  first\n\n");
    while (lines.size() < ClipboardRules::maxCharacters)
        lines += QStringLiteral("line %1\n").arg(lines.size());
    history->showSamples(
        { { QUuid::createUuid(), paragraph, clock.now(), {} }, { QUuid::createUuid(), lines, clock.now(), {} },
            { QUuid::createUuid(), QStringLiteral("a\n\nb"), clock.now(), {} } });
    auto* view = show(new ClipboardView(*history, vm, clock, &host));
    view->grab();
    ASSERT_EQ(view->rows().size(), 3u);

    const ClipboardRow* single = view->rows()[0];
    const QStringList shown = single->shownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("lorem ipsum dolor")));
    // A single paragraph wraps into the two lines shown, and the second ends in an ellipsis
    // because text is left over.
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("\u2026")));
    // The bound is on the characters given to layout, not on those shown. It fails if a row hands
    // over its whole text, which would make long entries slow to draw.
    EXPECT_LT(single->laidOutCharacters(), 10'000);

    const ClipboardRow* many = view->rows()[1];
    ASSERT_EQ(many->shownLines().size(), 2);
    EXPECT_EQ(many->shownLines()[0], QStringLiteral("first"));
    EXPECT_EQ(many->shownLines()[1], QStringLiteral("\u2026")); // a blank line with more below
    EXPECT_LT(many->laidOutCharacters(), 10'000);
    // The same rule on a tiny text: "a", a blank line and "b" give "a" and a lone ellipsis.
    EXPECT_EQ(view->rows()[2]->shownLines(), QStringList({ QStringLiteral("a"), QStringLiteral("\u2026") }));

    view->searchField()->setText(QStringLiteral("nEEDLE")); // the last characters of the first entry
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows()[0]->item().text, paragraph);
    view->searchField()->setText(QStringLiteral("line 99"));
    ASSERT_EQ(view->rows().size(), 1u);
    EXPECT_EQ(view->rows()[0]->item().text, lines);
}

TEST_F(ClipsViewsTest, PeekTitlesCopyAndHold)
{
    build();
    const QString png = shot(QStringLiteral("Screenshot new.png"), 1s);
    scan();
    // Clears whatever peek the scan may have raised, so that the one checked further down comes
    // from the later screenshot.
    clips->dismissPeek();
    const Clip clip{ QUrl::fromLocalFile(png), clock.now() };
    auto* view = show(new ScreenshotPeekView(clip, *context, 32, &host));
    EXPECT_EQ(view->title(), QStringLiteral("Screenshot saved"));
    EXPECT_EQ(view->hint(), QStringLiteral("Click to open \u00b7 drag to share"));
    EXPECT_EQ(view->revealButton()->toolTip(), QStringLiteral("Show in Files"));
    EXPECT_FALSE(view->thumbnail().isNull());

    // The title and the check mark change with the click itself, before the clipboard has been
    // filled.
    view->copyButton()->click();
    EXPECT_EQ(view->title(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(view->copyButton()->symbol(), QStringLiteral("checkmark"));
    // The picture is read off the main thread: the clipboard has it a moment later.
    ASSERT_TRUE(test::waitUntil([&] { return !clipboard.files.isEmpty(); }));
    EXPECT_EQ(clipboard.files, QList<QUrl>{ clip.url });
    // Here Copy puts the picture on the clipboard along with the file, unlike Copy in the grid's
    // menu, which leaves the picture out.
    EXPECT_FALSE(clipboard.image.isNull()); // the picture and the file

    // Another clip resets the copied state, so the title and the symbol go back. No such .mov is
    // written to the folder, so the recording title cannot depend on the contents of the file.
    view->setClip(Clip{ QUrl::fromLocalFile(folder + QStringLiteral("/Screen Recording.mov")), clock.now() });
    EXPECT_EQ(view->title(), QStringLiteral("Recording saved"));
    EXPECT_EQ(view->copyButton()->symbol(), QStringLiteral("doc.on.doc"));

    // Hover holds the peek; leaving lets it go 5 s later.
    shot(QStringLiteral("Screenshot newer.png"), 0s);
    scan();
    ASSERT_TRUE(clips->peek());
    // The events are sent straight to the view, so the test does not depend on where the pointer
    // is.
    QEnterEvent enter(QPointF(5, 40), QPointF(5, 40), QPointF(5, 40));
    QCoreApplication::sendEvent(view, &enter);
    // Waits 20 s, well past the usual 5 s, to show that the pointer stops the dismissal and does
    // not merely delay it a little. The 5 s are counted from the leave event.
    scheduler.advance(20s);
    EXPECT_TRUE(clips->peek());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    scheduler.advance(5s);
    EXPECT_FALSE(clips->peek());

    shot(QStringLiteral("Screenshot newest.png"), 0s);
    scan();
    view->open();
    // The view opens its own clip, still the recording set above, and not the newest screenshot
    // the service is peeking at. Opening also ends the service's peek.
    EXPECT_EQ(urls.opened.back(), QUrl::fromLocalFile(folder + QStringLiteral("/Screen Recording.mov")));
    EXPECT_FALSE(clips->peek());
}

// The strip is drawn once and copied on every frame of its coming: what changes
// in it (the title after Copy, another clip) is drawn again.
TEST_F(ClipsViewsTest, ThePeekRedrawsWhatChanges)
{
    build();
    const Clip clip{ QUrl::fromLocalFile(shot(QStringLiteral("Screenshot face.png"), 1s)), clock.now() };
    auto* view = show(new ScreenshotPeekView(clip, *context, 32, &host));
    // The size is 388 by 98: 400 less 6 on each side, and 66 below a notch of 32.
    view->resize(400 - 2 * 6, 32 + 66);
    // Rounds outwards, so no edge of the text is cut off. Comparing this part alone keeps changes
    // elsewhere in the strip from passing for a new title.
    const QRect text = view->textRect().toAlignedRect();
    const QImage saved = view->grab(text).toImage();
    // The control for the two checks below: if an unchanged strip were drawn differently each
    // time, their inequality would mean nothing.
    EXPECT_EQ(view->grab(text).toImage(), saved) << "drawn alike twice";

    view->copyButton()->click();
    const QImage copied = view->grab(text).toImage();
    EXPECT_NE(copied, saved) << "Copied to clipboard";
    view->setClip(Clip{ QUrl::fromLocalFile(folder + QStringLiteral("/Screen Recording.mov")), clock.now() });
    EXPECT_NE(view->grab(text).toImage(), copied) << "Recording saved";
}

// The strip as the collapsed notch shows it: 400 wide less the notch's ears, 66 under a notch of 32.
TEST_F(ClipsViewsTest, ThePeekHintIsNeverCutAtTheStripsSize)
{
    build();
    const Clip clip{ QUrl::fromLocalFile(shot(QStringLiteral("Screenshot hint.png"), 1s)), clock.now() };
    auto* view = show(new ScreenshotPeekView(clip, *context, 32, &host));
    view->resize(400 - 2 * 6, 32 + 66);
    // Qt silently substitutes another face when the wanted one is missing, and widths measured
    // with that would say nothing about this one.
    ASSERT_EQ(QFontInfo(ScreenshotPeekView::hintFont()).family().toStdString(), test::fontUnderTest())
        << "the face under test is not installed";
    const QStringList lines = view->hintLines();
    // Joining the lines with spaces has to give back the full hint, so a word lost or replaced by
    // an ellipsis at the break fails here.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), view->hint());
    const QFontMetricsF metrics(ScreenshotPeekView::hintFont());
    for (const QString& line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(line), view->textRect().width()) << line.toStdString();
        // Two lines come out even: neither holds a word or two alone.
        if (lines.size() == 2) {
            EXPECT_GE(test::wordCount(line), 3) << lines.join(QLatin1Char('|')).toStdString();
        }
    }
    // Title and hint stay within the thumbnail's height.
    const double block
        = QFontMetricsF(scaledFont(12, 1.0, QFont::DemiBold)).height() + 2 + lines.size() * metrics.height();
    // The height is one title line, a gap of 2 and the hint lines, so a hint of two lines counts
    // its line height twice.
    EXPECT_LE(block, view->textRect().height());
}

TEST_F(ClipsViewsTest, MirrorRunsOnlyWhileShown)
{
    auto device = std::make_unique<FakeCamera>();
    // The mirror takes ownership of the device and the queue, so raw pointers are kept for driving
    // them afterwards.
    FakeCamera* camera = device.get();
    auto work = std::make_unique<ManualQueue>();
    ManualQueue* queue = work.get();
    CameraMirror mirror(std::move(device), std::move(work), scheduler);

    auto* view = new MirrorView(mirror, &host);
    // Creating the view does not touch the device; showing it does.
    EXPECT_EQ(camera->configurations, 0);
    show(view);
    queue->runAll();
    scheduler.runPosted();
    EXPECT_TRUE(mirror.running());
    EXPECT_EQ(view->face(), MirrorView::Face::preview);
    EXPECT_FALSE(view->showsSpinner());

    // The picture is mirrored: what the camera sees on its left shows on the right.
    QImage frame(400, 200, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    // Paints the left half red over blue. Mirrored, the point a quarter across must be blue and
    // the one at three quarters red, and both lie well away from the seam in the middle.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            frame.setPixel(x, y, qRgb(255, 0, 0));
    camera->frameHandler(frame);
    // The frame reaches the view through the scheduler, so a grab before this step would not
    // contain it.
    scheduler.runPosted();
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 4, shown.height() / 2), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(shown.width() * 3 / 4, shown.height() / 2), QColor(Qt::red));

    view->hide(); // another tab, or the notch closed
    // The mirror reports itself stopped at once, while the device is stopped by work that still
    // waits on the queue.
    EXPECT_FALSE(mirror.running());
    queue->runAll();
    EXPECT_FALSE(camera->running);

    camera->hasCamera = false;
    auto device2 = std::make_unique<FakeCamera>();
    device2->hasCamera = false;
    auto work2 = std::make_unique<ManualQueue>();
    ManualQueue* queue2 = work2.get();
    CameraMirror none(std::move(device2), std::move(work2), scheduler);
    auto* noneView = show(new MirrorView(none, &host));
    // Until the queue has run it is not known whether there is a camera, and the spinner covers
    // that time.
    EXPECT_TRUE(noneView->showsSpinner());
    queue2->runAll();
    scheduler.runPosted();
    EXPECT_EQ(noneView->face(), MirrorView::Face::noCamera);
    EXPECT_EQ(noneView->message(), QStringLiteral("No camera found."));

    auto device3 = std::make_unique<FakeCamera>();
    device3->permissionNow = CameraDevice::Permission::denied;
    CameraMirror refused(std::move(device3), std::make_unique<ManualQueue>(), scheduler);
    auto* refusedView = show(new MirrorView(refused, &host));
    // A refusal is known without any queued work: the message is there right after showing, though
    // this mirror's queue is never run.
    EXPECT_EQ(refusedView->message(), QStringLiteral("Camera access is off for Orvane."));
    // These views refer to mirrors that are locals of the test, so they are deleted here and not
    // left to the host, which outlives those locals.
    delete refusedView;
    delete noneView;
}

TEST_F(ClipsViewsTest, PeekUnderTheCollapsedNotchOrToastWhenExpanded)
{
    build();
    followPeek(*clips, vm);
    // The empty folder is listed first, so the screenshot that follows arrives as an addition to a
    // known list.
    scan();
    shot(QStringLiteral("Screenshot 1.png"), 2s);
    scan();
    ASSERT_TRUE(vm.peek());
    EXPECT_EQ(vm.peek()->url.fileName(), QStringLiteral("Screenshot 1.png"));
    // The two steps add up to exactly 5,000 ms and pin the limit from both sides: still there at
    // 4,999, gone at 5,000.
    scheduler.advance(4'999ms);
    EXPECT_TRUE(vm.peek());
    scheduler.advance(1ms);
    EXPECT_FALSE(vm.peek()); // the 5 s dismissal reaches the notch

    vm.setExpanded(true);
    shot(QStringLiteral("Screenshot 2.png"), 1s);
    scan();
    EXPECT_FALSE(vm.peek()); // never over the open panel
    EXPECT_FALSE(clips->peek());
    EXPECT_EQ(vm.toast(), QStringLiteral("Screenshot saved"));
    // A second pending entry would mean that the peek had started its dismissal timer although it
    // was turned into a toast.
    EXPECT_EQ(scheduler.pendingCount(), 1); // only the toast's own 2.5 s
}

} // namespace
} // namespace halvex
