/*
 * Tests the cards of the home view, alone or laid out together in a HomeView, over real services
 * and fake platform parts. A test first sets stored preferences and fake data, then asks for a
 * card, which builds the services through context(). After that it changes the fakes, the clock or
 * the services, or clicks in the card, and reads back both what the card shows and what reached
 * the services. Work that waits for time or for the scheduler happens only when a test calls
 * runDue or advance.
 */
#include "Halvex/Views/Home/HomeClipboardCard.h"
#include "Halvex/Views/Home/HomeEventsCard.h"
#include "Halvex/Views/Home/HomeFocusCard.h"
#include "Halvex/Views/Home/HomeMusicCard.h"
#include "Halvex/Views/Home/HomeTasksCard.h"
#include "Halvex/Views/Home/HomeView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Calendar/EventRow.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Media/Artwork.h"
#include "Halvex/Views/Notes/VoiceControls.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/TextLines.h"
#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakePlayerApps.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Serves both for writing the dates in the tests and as the calendar of the services, so the two
// agree on where a day begins.
const Calendar newYork = Calendar::make("America/New_York", "en_US");

// Wednesday 5 March 2025 in New York.
Date at(int day, int hour = 0, int minute = 0)
{
    // Calling value() throws if the calendar has no such date, so a mistyped date cannot pass
    // unnoticed.
    return newYork.date(2025, 3, day, hour, minute).value();
}

// The title is also the item's id, so events with different titles are different items.
StoreEvent storeEvent(const char* title, Date start, Date end, bool allDay = false)
{
    StoreEvent e;
    e.itemID = QString::fromUtf8(title);
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    return e;
}

const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// Builds the properties of an MPRIS player with one track. The art address in it is what leads to
// the cover request that the music test completes.
QVariantMap playing(const QString& title, const QString& status = QStringLiteral("Playing"))
{
    const QVariantMap metadata{ { QStringLiteral("xesam:title"), title },
        { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("Artist") } },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/t/1") },
        { QStringLiteral("mpris:artUrl"), QStringLiteral("https://covers.example/1.jpg") } };
    return { { QStringLiteral("PlaybackStatus"), status }, { QStringLiteral("Metadata"), metadata } };
}

// The real services over their fakes at 10:00 on Wednesday 5 March 2025 in
// New York. The container is built at the first card, so that a test sets the
// stored consent and the calendar's events first.
class HomeCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(700, 400);
    }

    // Creates the services once and moves the providers into them, so the providers member is
    // spent after the first call and later cards share the same container.
    ViewContext context()
    {
        if (!services) {
            services = std::make_unique<Services>(ServiceEnvironment{ prefs, clock, scheduler, [] { return newYork; },
                home.path() / "data", nullptr, urls, std::nullopt, QStringLiteral("1.0"), std::move(providers) });
        }
        return ViewContext(vm, *services);
    }

    // Makes the context before the card, so the services pointer is valid from the first card on;
    // before that it is null. The card is a child of the host but owned by the test, and goes away
    // at the end of the test's scope, before the host.
    template <typename Card>
    std::unique_ptr<Card> card()
    {
        auto made = std::make_unique<Card>(context(), &host);
        made->resize(340, 200);
        made->show();
        return made;
    }

    static QStringList titles(const HomeEventsCard& card)
    {
        QStringList out;
        for (const EventRow* row : card.rows())
            out << row->event().title;
        return out;
    }

    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ at(5, 10) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    test::FakePlatform fakes;
    PlatformProviders providers = fakes.providers();
    // These references point at the fakes themselves and not at the providers member, so they stay
    // usable after that member is moved from.
    FakeEventStore& events = *fakes.calendarEvents;
    FakeMprisBus& bus = *fakes.mprisBus;
    FakeArtworkLoader& covers = *fakes.artwork;
    FakePlayerApps& apps = *fakes.playerApps;
    FakeClipboard& pasteboard = *fakes.clipboard;
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<Services> services;
    // Declared after the services, so any widget still inside it is destroyed before them.
    QWidget host;
};

// ---- Up next ----

TEST_F(HomeCardsTest, WithoutAccessUpNextOffersToConnectAndConnectingListsTheEvents)
{
    // Never asked, and refused: both offer "Connect Calendar" and never an error.
    events.openError = QStringLiteral("The calendar store could not be reached");
    auto upNext = card<HomeEventsCard>();
    EXPECT_EQ(upNext->state(), HomeEventsCard::State::noAccess);
    EXPECT_EQ(upNext->messageText()->text(), QStringLiteral("See your next meetings here."));
    ASSERT_FALSE(upNext->connectButton()->isHidden());
    EXPECT_EQ(upNext->connectButton()->text(), QStringLiteral("Connect Calendar"));
    // The click tries to open the store, which fails with the error set above. The card must stay
    // with its offer and not show that error.
    upNext->connectButton()->click();
    EXPECT_EQ(upNext->state(), HomeEventsCard::State::noAccess);
    EXPECT_EQ(upNext->messageText()->text(), QStringLiteral("See your next meetings here."));

    // With the error gone, the same button on the same card succeeds, so a refusal is not final.
    events.openError.reset();
    events.storeEvents = { storeEvent("Standup", at(5, 11), at(5, 11, 15)) };
    upNext->connectButton()->click();
    EXPECT_EQ(services->calendar().status(), CalendarAccess::fullAccess);
    EXPECT_EQ(upNext->state(), HomeEventsCard::State::events);
    EXPECT_EQ(titles(*upNext), QStringList{ QStringLiteral("Standup") });
    EXPECT_TRUE(upNext->connectButton()->isHidden());
    EXPECT_TRUE(upNext->messageText()->isHidden());

    // A click on the header opens the tab that belongs to the card.
    upNext->header()->click();
    EXPECT_EQ(vm.tab(), NotchTab::calendar);
}

TEST_F(HomeCardsTest, UpNextListsTheNextThreeTimedEventsWithTheDayWhenNotToday)
{
    // With the consent stored before the services are built, the card lists events without a click
    // on connect.
    prefs.setBool(CalendarService::consentKey, true);
    // At 10:00 on the 5th, Holiday drops out because it lasts all day and Breakfast because it
    // ended at 9:00. Under way began at 9:30 but ends at 10:30, so it still counts. Later would be
    // the fourth and finds no room.
    events.storeEvents = {
        storeEvent("Holiday", at(5), at(6), true),
        storeEvent("Breakfast", at(5, 8), at(5, 9)),
        storeEvent("Under way", at(5, 9, 30), at(5, 10, 30)),
        storeEvent("Lunch", at(5, 12), at(5, 13)),
        storeEvent("Review", at(7, 15), at(7, 16)),
        storeEvent("Later", at(8, 9), at(8, 10)),
    };
    auto upNext = card<HomeEventsCard>();
    ASSERT_EQ(upNext->state(), HomeEventsCard::State::events);
    EXPECT_EQ(titles(*upNext),
        (QStringList{ QStringLiteral("Under way"), QStringLiteral("Lunch"), QStringLiteral("Review") }));
    std::vector<bool> days;
    for (const EventRow* row : upNext->rows())
        days.push_back(row->showDay());
    // Under way and Lunch are today; only Review, on the 7th, needs its day.
    EXPECT_EQ(days, (std::vector<bool>{ false, false, true }));

    // Once they are over, the card reads on; a change of the store reloads it.
    clock.set(at(7, 16));
    // Removes indexes 1 to 4, Breakfast to Review, since the end of the range is not included.
    // Holiday and Later remain.
    events.storeEvents.erase(events.storeEvents.begin() + 1, events.storeEvents.begin() + 5);
    // Editing the fake's list tells no one; this announcement is what makes the card read it
    // again.
    events.announceChange();
    EXPECT_EQ(titles(*upNext), QStringList{ QStringLiteral("Later") });
}

TEST_F(HomeCardsTest, OnlyAllDayOrFinishedEventsLeftReadNoMoreEvents)
{
    prefs.setBool(CalendarService::consentKey, true);
    // Holiday is still to come but lasts all day, and Done ended an hour before the clock's 10:00,
    // so neither can be listed.
    events.storeEvents = { storeEvent("Holiday", at(6), at(7), true), storeEvent("Done", at(5, 8), at(5, 9)) };
    auto upNext = card<HomeEventsCard>();
    EXPECT_EQ(upNext->state(), HomeEventsCard::State::noEvents);
    EXPECT_TRUE(upNext->rows().empty());
    EXPECT_EQ(upNext->messageText()->text(), QStringLiteral("No more events in the next two weeks."));
    EXPECT_FALSE(upNext->messageText()->isHidden());
    EXPECT_TRUE(upNext->connectButton()->isHidden());
}

// ---- Focus ----

TEST_F(HomeCardsTest, FocusStartsPausesResumesAndStopsTheTimerAndCountsLive)
{
    using namespace std::chrono_literals;
    auto focusCard = card<HomeFocusCard>();
    FocusTimer& focus = services->focus();
    // Names the visible buttons in a fixed order, using the tooltip for a button without text, so
    // one comparison checks both which are shown and which are hidden.
    const auto shown = [&] {
        QStringList out;
        for (PillButton* b :
            { focusCard->startButton(), focusCard->pauseButton(), focusCard->resumeButton(), focusCard->stopButton() })
            if (!b->isHidden())
                out << (b->text().isEmpty() ? b->toolTip() : b->text());
        return out;
    };

    // Idle, a 25-minute countdown: its length in the plain foreground, and Start only.
    EXPECT_EQ(focusCard->readout()->text(), QStringLiteral("25:00"));
    EXPECT_EQ(focusCard->readout()->tone(), TextTone::primary);
    EXPECT_EQ(shown(), QStringList{ QStringLiteral("Start") });
    EXPECT_EQ(focusCard->startButton()->symbol(), QStringLiteral("play.fill"));

    focusCard->startButton()->click();
    EXPECT_EQ(focus.state(), FocusTimer::State::running);
    EXPECT_EQ(focusCard->readout()->tone(), TextTone::accent);
    EXPECT_EQ(shown(), (QStringList{ QStringLiteral("Pause"), QStringLiteral("Stop") }));
    scheduler.advance(10s); // moves the clock with it
    // Ten seconds off 25:00. The card has to update by itself, since nothing else touches it.
    EXPECT_EQ(focusCard->readout()->text(), QStringLiteral("24:50"));

    focusCard->pauseButton()->click();
    EXPECT_EQ(focus.state(), FocusTimer::State::paused);
    EXPECT_EQ(focusCard->readout()->tone(), TextTone::accent);
    EXPECT_EQ(shown(), (QStringList{ QStringLiteral("Resume"), QStringLiteral("Stop") }));
    EXPECT_EQ(focusCard->resumeButton()->symbol(), QStringLiteral("play.fill"));
    focusCard->resumeButton()->click();
    EXPECT_EQ(focus.state(), FocusTimer::State::running);

    focusCard->stopButton()->click();
    EXPECT_EQ(focus.state(), FocusTimer::State::idle);
    // Stopping returns to the full length and not to the 24:50 where the countdown stood.
    EXPECT_EQ(focusCard->readout()->text(), QStringLiteral("25:00"));
    EXPECT_EQ(shown(), QStringList{ QStringLiteral("Start") });
    EXPECT_EQ(focus.targetMinutes(), 25) << "the card never changes the length";

    // An idle stopwatch reads 00:00.
    focus.setMode(FocusTimer::Mode::stopwatch);
    EXPECT_EQ(focusCard->readout()->text(), QStringLiteral("00:00"));
    focusCard->header()->click();
    EXPECT_EQ(vm.tab(), NotchTab::focus);
}

// ---- Music ----

TEST_F(HomeCardsTest, NothingPlayingOffersTheFirstInstalledPlayerOrNothing)
{
    {
        // This card lives only inside the block. The one after it is built once players are
        // installed and has to find them.
        auto music = card<HomeMusicCard>();
        EXPECT_FALSE(music->showsTrack());
        EXPECT_EQ(music->nothingPlaying()->text(), QStringLiteral("Nothing playing"));
        EXPECT_TRUE(music->openButton()->isHidden()) << "no player installed";
    }
    // Rhythmbox stands first in this list, yet Spotify is offered: the order of the list does not
    // decide.
    apps.installed
        = { { MediaSource::music, QStringLiteral("Rhythmbox") }, { MediaSource::spotify, QStringLiteral("Spotify") } };
    auto music = card<HomeMusicCard>();
    ASSERT_FALSE(music->openButton()->isHidden());
    EXPECT_EQ(music->openButton()->text(), QStringLiteral("Open Spotify"));
    music->openButton()->click();
    EXPECT_EQ(apps.opened, std::vector{ MediaSource::spotify });
    music->header()->click();
    EXPECT_EQ(vm.tab(), NotchTab::music);
}

TEST_F(HomeCardsTest, APlayingTrackShowsItsCoverTitlesAndControlsThatDriveThePlayer)
{
    // Made before any player appears, so the card has to take up the track while it is open.
    auto music = card<HomeMusicCard>();
    bus.appear(spotify);
    bus.answer(playing(QStringLiteral("Song")));
    ASSERT_TRUE(music->showsTrack());
    EXPECT_EQ(music->titleLabel()->text(), QStringLiteral("Song"));
    EXPECT_EQ(music->artistLabel()->text(), QStringLiteral("Artist"));
    EXPECT_EQ(music->playPauseButton()->symbol(), QStringLiteral("pause.fill"));
    EXPECT_DOUBLE_EQ(music->artwork()->side(), 34);
    EXPECT_TRUE(music->artwork()->image().isNull()) << "the placeholder until the cover arrives";
    // The loader holds the request until the test completes it by its index, which is why the
    // placeholder can be seen first.
    ASSERT_EQ(covers.requests.size(), 1u);
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::red);
    covers.complete(0, cover);
    EXPECT_EQ(music->artwork()->image().pixelColor(0, 0), QColor(Qt::red));

    // Pause flips the symbol at once; previous and next go to the player.
    music->playPauseButton()->click();
    // The bus has not finished the command yet, so the symbol changes ahead of the player's reply.
    EXPECT_EQ(music->playPauseButton()->symbol(), QStringLiteral("play.fill"));
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::playPause);
    // Each command is finished before the next click, so the count grows by one per click and the
    // last entry belongs to that click.
    bus.finishCommand();
    music->nextButton()->click();
    ASSERT_EQ(bus.sent.size(), 2u);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::next);
    bus.finishCommand();
    music->previousButton()->click();
    ASSERT_EQ(bus.sent.size(), 3u);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::previous);

    // The player going away leaves "Nothing playing".
    bus.vanish(spotify);
    EXPECT_FALSE(music->showsTrack());
}

// ---- Clipboard ----

TEST_F(HomeCardsTest, ClipboardOffOffersToTurnOnAndThenWaitsForTheNextCopy)
{
    auto clip = card<HomeClipboardCard>();
    ClipboardHistory& history = services->clipboard();
    EXPECT_EQ(clip->header()->shownTitle(), QStringLiteral("CLIPBOARD"));
    EXPECT_EQ(clip->header()->icon(), QStringLiteral("doc.on.clipboard"));
    // isHidden looks only at the widget's own flag. isVisibleTo also takes in the parents up to
    // the card, so it notices when a container around the text is hidden, and it works without the
    // host on screen.
    ASSERT_TRUE(clip->offText()->isVisibleTo(clip.get()));
    EXPECT_EQ(clip->offText()->text(), QStringLiteral("Keep recent copies one click away (memory only)."));
    EXPECT_EQ(clip->turnOnButton()->text(), QStringLiteral("Turn on"));
    EXPECT_TRUE(clip->emptyText()->isHidden());
    EXPECT_TRUE(clip->rows().empty());

    // What is on the clipboard when it is turned on is not recorded.
    pasteboard.copyText(QStringLiteral("copied before"));
    // Due work runs both before and after the history is turned on, so if either run recorded the
    // old copy, it would show in the rows below.
    scheduler.runDue();
    clip->turnOnButton()->click();
    scheduler.runDue();
    EXPECT_TRUE(history.enabled());
    // The choice is also written to the preferences, under the key that later tests set in
    // advance.
    EXPECT_EQ(prefs.boolValue(QStringLiteral("clipboardEnabled")), true);
    EXPECT_FALSE(clip->offText()->isVisibleTo(clip.get()));
    ASSERT_FALSE(clip->emptyText()->isHidden());
    EXPECT_EQ(clip->emptyText()->text(), QStringLiteral("Copy some text (Ctrl+C) and it shows up here."));
    EXPECT_TRUE(clip->rows().empty());

    pasteboard.copyText(QStringLiteral("copied after"));
    scheduler.runDue();
    ASSERT_EQ(clip->rows().size(), 1u);
    EXPECT_EQ(clip->rows()[0]->shownText(), QStringLiteral("copied after"));
    EXPECT_TRUE(clip->emptyText()->isHidden());

    // Turned off elsewhere (Settings): back to the offer, the entries forgotten.
    history.setEnabled(false);
    // The change is made on the service and not in the card, so the card has to follow it.
    EXPECT_TRUE(clip->rows().empty());
    EXPECT_TRUE(clip->offText()->isVisibleTo(clip.get()));
}

// The offer takes the card's whole width, at every text size, and a second
// line it needs is as long as the first.
TEST_F(HomeCardsTest, ClipboardOfferWrapsAtTheCardsEdgeInEvenLines)
{
    HomeView view(context(), &host);
    host.show();
    view.resize(644, 360);
    for (const double scale : { 0.9, 1.0, 1.15 }) {
        SCOPED_TRACE(scale);
        ViewEnvironment::setTextScale(&host, scale);
        // A new text scale leads to a new layout through posted events; measuring before they run
        // would give the old sizes.
        QApplication::processEvents();
        const HomeClipboardCard* card = view.clipboardCard();
        const ScaledText* offer = card->offText();
        ASSERT_TRUE(offer->isVisibleTo(&host));
        EXPECT_EQ(offer->width(), card->content()->width());
        const QStringList lines = offer->shownLines();
        // The lines joined by spaces must give back the whole text, so nothing was cut off in
        // wrapping.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), offer->text());
        // Three words at least on each line rules out a single word left over on the last one.
        for (const QString& line : lines)
            EXPECT_GE(test::wordCount(line), 3) << lines.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(HomeCardsTest, ClipboardListsTheThreeNewestOnOneLineAndCopiesOneBack)
{
    using namespace std::chrono_literals;
    prefs.setBool(QStringLiteral("clipboardEnabled"), true);
    auto clip = card<HomeClipboardCard>();
    // Records the text at the present time and only then moves the clock, so the second argument
    // is the gap before the next copy and not the age of this one.
    const auto copied = [&](const QString& text, std::chrono::milliseconds later) {
        pasteboard.copyText(text);
        scheduler.runDue();
        scheduler.advance(later);
    };
    copied(QStringLiteral("oldest"), 1min);
    copied(QStringLiteral("\n\n  first line\nsecond line \n"), 5min);
    copied(QStringLiteral("middle"), 1h);
    copied(QStringLiteral("newest"), 30s);
    const auto shown = [&] {
        QStringList out;
        for (const HomeClipRow* row : clip->rows())
            out << row->shownText();
        return out;
    };
    // The row shows its text trimmed, with the line breaks folded into single spaces. Oldest is
    // the fourth entry and is not shown, though it stays in the history.
    EXPECT_EQ(shown(),
        (QStringList{ QStringLiteral("newest"), QStringLiteral("middle"), QStringLiteral("first line second line") }));
    // Ages add up from the end: newest is 30 seconds old, middle 1 h 30 s and the two-line text 1
    // h 5 min 30 s. Only the largest unit is shown, so the last two both read 1h ago.
    EXPECT_EQ(clip->rows()[0]->ageText(), QStringLiteral("30s ago"));
    EXPECT_EQ(clip->rows()[1]->ageText(), QStringLiteral("1h ago"));
    EXPECT_EQ(clip->rows()[2]->ageText(), QStringLiteral("1h ago"));
    EXPECT_EQ(clip->rows()[2]->toolTip(), QStringLiteral("Click to copy"));

    // A click puts the untrimmed text back, moves it to the top and shows the toast.
    QTest::mouseClick(clip->rows()[2], Qt::LeftButton);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("\n\n  first line\nsecond line \n"));
    EXPECT_EQ(vm.toast(), QStringLiteral("Copied \u2014 paste with Ctrl+V"));
    EXPECT_EQ(shown(),
        (QStringList{ QStringLiteral("first line second line"), QStringLiteral("newest"), QStringLiteral("middle") }));
    // Copying back also renews the entry's time, which is why its age drops from an hour to
    // nothing.
    EXPECT_EQ(clip->rows()[0]->ageText(), QStringLiteral("0s ago"));
    // Gives the history the chance to notice its own write before the entries are counted.
    scheduler.runDue();
    EXPECT_EQ(services->clipboard().items().size(), 4u) << "the write back is not recorded as a new copy";
}

TEST_F(HomeCardsTest, ClipRowShowsItsTintAndCopySymbolOnlyUnderThePointer)
{
    prefs.setBool(QStringLiteral("clipboardEnabled"), true);
    auto clip = card<HomeClipboardCard>();
    pasteboard.copyText(QStringLiteral("some text"));
    scheduler.runDue();
    ASSERT_EQ(clip->rows().size(), 1u);
    HomeClipRow* row = clip->rows()[0];
    // The picture without the pointer, kept for comparison with the hovered row and with the row
    // after the pointer has left.
    const QImage still = row->grab().toImage();
    // Sent straight to the row, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovering());
    const QImage hovered = row->grab().toImage();
    EXPECT_NE(still, hovered);
    // The copy symbol sits at the far end in the accent colour.
    const QColor accent = ViewEnvironment::theme(row).accent;
    // Counts the pixels in the last 20 columns that are close to the accent. The differences in
    // red, green and blue are added: 10 in each makes 30 and counts, 15 in each makes 45 and does
    // not. The allowance takes in pixels slightly blended with the background.
    const auto accentAtTheEnd = [&](const QImage& image) {
        int count = 0;
        for (int x = image.width() - 20; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // The comparison is evaluated before the addition to count, so each pixel adds 1
                // or 0 and not its distance.
                count += std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                        + std::abs(c.blue() - accent.blue())
                    < 40;
            }
        return count;
    };
    EXPECT_EQ(accentAtTheEnd(still), 0);
    EXPECT_GT(accentAtTheEnd(hovered), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovering());
    // The row must return to the same picture to the pixel, so nothing of the hover may remain.
    EXPECT_EQ(row->grab().toImage(), still);
}

TEST_F(HomeCardsTest, ClipboardHeaderOpensTheClipsTabOnItsClipboardSection)
{
    auto clip = card<HomeClipboardCard>();
    Preferences& clipsPreferences = services->clips().preferences();
    // Starts from a different section, so the value read after the click can only have come from
    // the click.
    clipsPreferences.setString(QStringLiteral("clipsSection"), QStringLiteral("screenshots"));
    clip->header()->click();
    EXPECT_EQ(clipsPreferences.stringValue(QStringLiteral("clipsSection")), QStringLiteral("clipboard"));
    EXPECT_EQ(vm.tab(), NotchTab::clips);
}

TEST_F(HomeCardsTest, TheRightColumnKeepsItsWidthAndTheBottomRowItsHeight)
{
    HomeView view(context(), &host);
    host.show();
    view.show();
    // One smaller and one larger size: the fixed width and height must be the same in both, and
    // the tasks card takes up the difference.
    for (const QSize size : { QSize(620, 240), QSize(900, 420) }) {
        view.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(view.rightColumn()->width(), HomeView::rightColumnWidth);
        EXPECT_EQ(view.bottomRow()->height(), HomeView::bottomRowHeight);
        // QRect::right() is the last column inside the rectangle, so a column that ends at the
        // edge of a 620-wide view has 619 here.
        EXPECT_EQ(view.rightColumn()->geometry().right(), size.width() - 1);
        // The 10 is the gap between the two columns. At 620 wide, the tasks card gets 610 less the
        // right column's width.
        EXPECT_EQ(view.tasksCard()->width(), size.width() - HomeView::rightColumnWidth - 10);
        EXPECT_EQ(view.clipboardCard()->width(), view.tasksCard()->width());
        // QRect::bottom() is likewise the last row inside, so 11 more means a gap of 10 points
        // between the cards, the same as between the columns.
        EXPECT_EQ(view.clipboardCard()->geometry().top(), view.tasksCard()->geometry().bottom() + 11);
    }
}

} // namespace
} // namespace halvex
