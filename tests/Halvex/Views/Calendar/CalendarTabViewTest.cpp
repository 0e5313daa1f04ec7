/*
 * Drives the calendar tab and its event rows through fakes, checking which card, buttons, headers
 * and rows appear for a given stored consent, store content and store error. A test sets the
 * preferences and the fake store, then asks the fixture for a view; that first request builds the
 * service container, and later views share it. Clicks and reloads go through the real service to
 * the fake store, and the results are read back from the widgets. Time comes from a manual clock
 * and a fixed New York calendar, so the expected day names do not depend on the machine.
 */
#include "Halvex/Views/Calendar/CalendarTabView.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Calendar/EventRow.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCalendarApp.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

const Calendar newYorkCalendar = Calendar::make("America/New_York", "en_US");

// Reads the fields as New York local time. In early March 2025 that is UTC-5, so dateAt(2025, 3,
// 5, 10) is 15:00 UTC.
Date dateAt(int y, int mo, int d, int h = 0, int mi = 0)
{
    return newYorkCalendar.date(y, mo, d, h, mi).value();
}

// The title doubles as itemID, so events made with the same title share an id. Changing title
// afterwards leaves itemID as it was, which lets a test rename an event without changing its
// identity.
StoreEvent tabEvent(const char* title, Date start, Date end)
{
    StoreEvent e;
    e.itemID = QString::fromUtf8(title);
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    return e;
}

// Keeps the order of the buttons, so comparing with a list checks their order as well as their
// texts.
QStringList titles(const std::vector<PillButton*>& buttons)
{
    QStringList out;
    for (const PillButton* b : buttons)
        out << b->text();
    return out;
}

// Services on fakes; the container is built at the first view, so that a test
// sets the stored consent and the calendar's events first.
struct CalendarTabTest : testing::Test {
    // Declaration order matters from here down: prefs needs the directory, scheduler the clock,
    // providers the fakes, and vm both prefs and scheduler. The container comes last so that it is
    // destroyed before everything it refers to.
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    // Wednesday 5 March 2025, 10:00 in New York.
    ManualClock clock{ dateAt(2025, 3, 5, 10) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    test::FakePlatform fakes;
    PlatformProviders providers = fakes.providers();
    FakeEventStore& store = *fakes.calendarEvents;
    FakeCalendarApp& app = *fakes.calendarApp;
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<Services> services;

    void SetUp() override { app.appName = QStringLiteral("GNOME Calendar"); }

    ViewContext context()
    {
        // Built at most once per test, because providers is moved into the container and can't be
        // used for a second one. Two views in one test therefore work on the same calendar
        // service.
        if (!services) {
            services = std::make_unique<Services>(
                ServiceEnvironment{ prefs, clock, scheduler, [] { return newYorkCalendar; }, home.path() / "data",
                    nullptr, urls, std::nullopt, QStringLiteral("1.0"), std::move(providers) });
        }
        return ViewContext(vm, *services);
    }
    // The caller owns the view and must drop it before the fixture ends, as it works on the
    // fixture's vm and services; a local in the test body does so. The fixed size matters to the
    // tests that measure positions or count the rows built.
    std::unique_ptr<CalendarTabView> view()
    {
        auto v = std::make_unique<CalendarTabView>(context());
        v->resize(640, 360);
        v->show();
        return v;
    }
};

TEST_F(CalendarTabTest, NeverAskedOffersToConnect)
{
    auto v = view();
    EXPECT_TRUE(v->showsAccessCard());
    EXPECT_TRUE(v->accessMessage().isEmpty());
    EXPECT_EQ(titles(v->cardButtons()), QStringList{ QStringLiteral("Connect Calendar") });

    // Added after the view exists, so the row can appear only if the click leads to a fetch. The
    // fake answers at once here, so no waiting is needed before the checks.
    store.storeEvents = { tabEvent("Standup", dateAt(2025, 3, 5, 11), dateAt(2025, 3, 5, 11, 15)) };
    v->cardButtons().front()->click();
    EXPECT_FALSE(v->showsAccessCard());
    ASSERT_EQ(v->rows().size(), 1u);
}

TEST_F(CalendarTabTest, AnUnansweredRequestShowsTheHintAndTheReason)
{
    store.openError = QStringLiteral("The calendar store (Evolution Data Server) could not be reached: no bus");
    auto v = view();
    v->cardButtons().front()->click();
    EXPECT_TRUE(v->showsAccessCard());
    EXPECT_EQ(v->accessMessage(), QStringLiteral("The calendar service didn\u2019t answer. Click Connect again."));
    EXPECT_EQ(v->accessError(), *store.openError);
    EXPECT_EQ(titles(v->cardButtons()), QStringList{ QStringLiteral("Connect Calendar") });
}

// A stored false differs from no stored value: the latter offers Connect Calendar, while false
// offers Try Again, preceded by a button for the calendar app when its name is known.
TEST_F(CalendarTabTest, WithdrawnAccessOffersTheCalendarAppAndTryAgain)
{
    prefs.setBool(CalendarService::consentKey, false);
    auto v = view();
    EXPECT_EQ(v->accessMessage(),
        QStringLiteral("Calendar access is off. Click Try Again to let Orvane read your calendars."));
    EXPECT_EQ(
        titles(v->cardButtons()), (QStringList{ QStringLiteral("Open GNOME Calendar"), QStringLiteral("Try Again") }));
    v->cardButtons().front()->click();
    EXPECT_EQ(app.opened, 1);

    app.appName.reset();
    auto without = view();
    EXPECT_EQ(titles(without->cardButtons()), QStringList{ QStringLiteral("Try Again") });
    without->cardButtons().front()->click();
    EXPECT_FALSE(without->showsAccessCard());
}

TEST_F(CalendarTabTest, EventsGroupedByDay)
{
    prefs.setBool(CalendarService::consentKey, true);
    // Trip runs from 4 to 6 March, across today and tomorrow, yet gets a single row: four events
    // give four rows, two under TODAY and one under each other header.
    store.storeEvents = { tabEvent("Trip", dateAt(2025, 3, 4, 9), dateAt(2025, 3, 6, 18)),
        tabEvent("Standup", dateAt(2025, 3, 5, 11), dateAt(2025, 3, 5, 11, 15)),
        tabEvent("Review", dateAt(2025, 3, 6, 14), dateAt(2025, 3, 6, 15)),
        tabEvent("Planning", dateAt(2025, 3, 7, 9), dateAt(2025, 3, 7, 10)) };
    auto v = view();
    EXPECT_FALSE(v->showsAccessCard());
    EXPECT_FALSE(v->showsEmptyText());
    EXPECT_EQ(v->headers(),
        (QStringList{ QStringLiteral("TODAY"), QStringLiteral("TOMORROW"), QStringLiteral("FRIDAY, MAR 7") }));
    ASSERT_EQ(v->rows().size(), 4u);
    EXPECT_EQ(v->rows()[0]->event().title, QStringLiteral("Trip")); // began yesterday: listed today
    EXPECT_FALSE(v->rows()[0]->showDay());
}

TEST_F(CalendarTabTest, NoEventsSaysSo)
{
    prefs.setBool(CalendarService::consentKey, true);
    auto v = view();
    EXPECT_TRUE(v->showsEmptyText());
    EXPECT_TRUE(v->headers().isEmpty());
}

TEST_F(CalendarTabTest, TheEmptyTextHasRoomAboveIt)
{
    prefs.setBool(CalendarService::consentKey, true);
    auto v = view();
    ASSERT_TRUE(v->showsEmptyText());
    const QLabel* empty = nullptr;
    for (const QLabel* label : v->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("No events in the next two weeks."))
            empty = label;
    }
    // Stops the test if no label carries the exact text, since the pointer is dereferenced below.
    ASSERT_TRUE(empty);
    // Where the text itself begins, below the top of the tab.
    const QFontMetrics metrics(empty->font());
    // Takes the text as vertically centred in its label: half of the spare height is added to the
    // label's top. With contents starting at 0, 100 high, and a font height of 16, the text begins
    // at 0 + (100 - 16) / 2 = 42, inside the accepted 40 to 48.
    const int textTop = empty->mapTo(v.get(), empty->contentsRect().topLeft()).y()
        + (empty->contentsRect().height() - metrics.height()) / 2;
    EXPECT_GE(textTop, 40);
    EXPECT_LE(textTop, 48);
}

// The store holds no events at first, so the error must take precedence over the empty text.
TEST_F(CalendarTabTest, AStoreThatCannotBeReadSaysWhyInsteadOfShowingNoEvents)
{
    prefs.setBool(CalendarService::consentKey, true);
    store.readError = QStringLiteral("The calendar store (Evolution Data Server) could not be reached: gone");
    auto v = view();
    EXPECT_TRUE(v->showsAccessCard());
    EXPECT_FALSE(v->showsEmptyText());
    EXPECT_EQ(v->accessMessage(), QStringLiteral("Your calendars can\u2019t be read right now."));
    EXPECT_EQ(v->accessError(), *store.readError);
    // An assertion rather than an expectation, because front() is called on this list further
    // down.
    ASSERT_EQ(titles(v->cardButtons()), QStringList{ QStringLiteral("Try Again") });

    // Back again: the events show.
    store.readError.reset();
    store.storeEvents = { tabEvent("Standup", dateAt(2025, 3, 5, 11), dateAt(2025, 3, 5, 11, 15)) };
    v->cardButtons().front()->click();
    EXPECT_FALSE(v->showsAccessCard());
    ASSERT_EQ(v->rows().size(), 1u);
}

TEST_F(CalendarTabTest, AReloadBuildsTheTabOnceAndUpdatesRowsInPlace)
{
    prefs.setBool(CalendarService::consentKey, true);
    store.storeEvents = { tabEvent("Standup", dateAt(2025, 3, 5, 11), dateAt(2025, 3, 5, 11, 15)),
        tabEvent("Review", dateAt(2025, 3, 6, 14), dateAt(2025, 3, 6, 15)) };
    auto v = view();
    ASSERT_EQ(v->rows().size(), 2u);
    // Keeps the widget pointers themselves; comparing them later shows that the same rows were
    // reused, not equal ones created.
    const std::vector<EventRow*> before = v->rows();
    const int builds = v->rebuildCount();

    // The same shape: a retitled and a moved event, the same days.
    store.storeEvents[0].title = QStringLiteral("Daily standup");
    store.storeEvents[1].start = dateAt(2025, 3, 6, 16);
    store.storeEvents[1].end = dateAt(2025, 3, 6, 17);
    // Holds the answer back until answerPending(), so the state between the request and its result
    // can be checked. It stays off for the second reload too.
    store.answerAtOnce = false;
    services->calendar().reload();
    EXPECT_EQ(v->rebuildCount(), builds) << "the access state alone was announced";
    store.answerPending();
    EXPECT_EQ(v->rebuildCount(), builds);
    EXPECT_EQ(v->rows(), before);
    EXPECT_EQ(v->rows()[0]->event().title, QStringLiteral("Daily standup"));
    EXPECT_EQ(v->rows()[1]->event().start, dateAt(2025, 3, 6, 16));

    // Another day: built anew, once.
    store.storeEvents[1].start = dateAt(2025, 3, 7, 16);
    store.storeEvents[1].end = dateAt(2025, 3, 7, 17);
    services->calendar().reload();
    store.answerPending();
    EXPECT_EQ(v->rebuildCount(), builds + 1);
    EXPECT_EQ(v->headers(), (QStringList{ QStringLiteral("TODAY"), QStringLiteral("FRIDAY, MAR 7") }));
}

TEST_F(CalendarTabTest, ALongListIsBuiltAsItScrolls)
{
    prefs.setBool(CalendarService::consentKey, true);
    // Slots start five minutes apart and last four, so none overlap. The last, i = 499, starts
    // 2495 minutes after the first, at 02:35 on 8 March.
    for (int i = 0; i < 500; ++i)
        store.storeEvents.push_back(
            tabEvent("Slot", dateAt(2025, 3, 6, 9) + i * 5min, dateAt(2025, 3, 6, 9) + i * 5min + 4min));
    auto v = view();
    EXPECT_GT(v->rows().size(), 0u);
    EXPECT_LT(v->rows().size(), 500u);
}

// Makes the event a row takes directly, without passing through the store or the service.
CalendarEvent rowEvent(Date start, Date end, bool allDay = false)
{
    CalendarEvent e;
    e.id = QStringLiteral("e");
    e.title = QStringLiteral("Sync");
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    return e;
}

TEST_F(CalendarTabTest, RowBadgeTintAndJoin)
{
    const Date now = clock.now();
    // With the clock at 10:00:00 the event starts at 10:00:30 and ends at 10:30. The half minute
    // left counts as zero whole minutes, hence "in 0m".
    CalendarEvent soon = rowEvent(now + 30s, now + 30min);
    soon.meetingURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    EventRow row(soon, false, context());
    EXPECT_EQ(row.badge().text, QStringLiteral("in 0m"));
    EXPECT_FALSE(row.isRunning());
    // isHidden() is used because the row is never shown: isVisible() would be false whatever the
    // row decided about its button.
    EXPECT_FALSE(row.joinButton()->isHidden());
    row.joinButton()->click();
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], *soon.meetingURL);

    // Now 10:01, past the start. The clock moves by hand, and refresh() makes the row work out its
    // state again.
    clock.advance(1min);
    row.refresh();
    EXPECT_EQ(row.badge().text, QStringLiteral("NOW"));
    EXPECT_TRUE(row.isRunning());

    // Now 11:01, past the 10:30 end.
    clock.advance(1h);
    row.refresh();
    EXPECT_TRUE(row.joinButton()->isHidden()); // ended: the row stays, the button goes
    EXPECT_EQ(row.badge().kind, EventDays::BadgeKind::none);

    // Spans midnight to midnight, so the clock at 11:01 lies within it; still, an all-day event
    // gets no badge. It has no meeting URL, and its join button is hidden.
    EventRow allDay(rowEvent(dateAt(2025, 3, 5), dateAt(2025, 3, 6), true), true, context());
    EXPECT_EQ(allDay.timeText(), QStringLiteral("All day"));
    EXPECT_EQ(allDay.badge().kind, EventDays::BadgeKind::none);
    EXPECT_TRUE(allDay.joinButton()->isHidden());
}

} // namespace
