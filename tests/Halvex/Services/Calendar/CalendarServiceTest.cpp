/*
 * Exercises CalendarService against a fake event store, a fake calendar app, a manual clock and
 * preferences kept in a temporary home. Stored consent and store contents are arranged before
 * make(), because constructing the service with consent on record already starts a watch and a
 * load. Outcomes are read from the service's status, events and busy intervals, and from the fake
 * store's call counters.
 */
#include "Halvex/Services/Calendar/CalendarService.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCalendarApp.h"
#include "support/fakes/FakeEventStore.h"

#include <gtest/gtest.h>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

const Calendar berlin = Calendar::make("Europe/Berlin", "en_US");

// Hour and minute default to 0, so at(2025, 3, 19) is midnight in Berlin and can serve as a day
// boundary.
Date at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return berlin.date(y, mo, d, h, mi).value();
}

StoreEvent storeEvent(const char* id, const char* title, Date start, Date end)
{
    StoreEvent e;
    e.itemID = QString::fromUtf8(id);
    e.title = QString::fromUtf8(title);
    e.start = start;
    e.end = end;
    return e;
}

struct CalendarServiceTest : testing::Test {
    // Must stay declared before prefs, whose path is built from it; members are initialised in
    // declaration order.
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ at(2025, 3, 5, 10) };
    FakeEventStore store;
    FakeCalendarApp app;

    std::unique_ptr<CalendarService> make()
    {
        return std::make_unique<CalendarService>(store, app, prefs, clock, [] { return berlin; });
    }
    // Writes only the stored answer; a service that already exists takes it up on reload(). Never
    // calling this leaves the key absent, which reads as notDetermined, while false reads as
    // denied.
    void consent(bool given) { prefs.setBool(CalendarService::consentKey, given); }
};

TEST_F(CalendarServiceTest, WithoutConsentNothingIsRead)
{
    store.storeEvents = { storeEvent("a", "Standup", at(2025, 3, 5, 9), at(2025, 3, 5, 10)) };
    auto service = make();
    EXPECT_EQ(service->status(), CalendarAccess::notDetermined);
    EXPECT_TRUE(service->events().empty());
    // An empty list could also come from filtering; the zero counters prove the store was not
    // queried at all.
    EXPECT_EQ(store.eventsCalls, 0);
    EXPECT_EQ(store.watchCalls, 0);
    EXPECT_TRUE(service->busyIntervalsToday().empty());
}

TEST_F(CalendarServiceTest, AGrantedRequestRecordsConsentWatchesAndLoadsTheWindow)
{
    // Listed out of order so the checks below show sorting by start. "far" begins nine hours after
    // the window ends and must be missing.
    store.storeEvents = { storeEvent("late", "Review", at(2025, 3, 6, 14), at(2025, 3, 6, 15)),
        storeEvent("early", "Standup", at(2025, 3, 5, 9), at(2025, 3, 5, 9, 15)),
        storeEvent("far", "Beyond", at(2025, 3, 19, 9), at(2025, 3, 19, 10)) };
    auto service = make();
    int announced = 0;
    QObject::connect(service.get(), &CalendarService::changed, [&] { ++announced; });
    service->requestAccess();

    EXPECT_EQ(service->status(), CalendarAccess::fullAccess);
    EXPECT_TRUE(service->grantedThisSession());
    EXPECT_FALSE(service->lastRequestFailed());
    EXPECT_FALSE(service->lastRequestError());
    EXPECT_EQ(prefs.boolValue(CalendarService::consentKey), true);
    EXPECT_EQ(store.watchCalls, 1);
    ASSERT_FALSE(store.windows.empty());
    // The window runs from midnight today, not from the clock's 10:00, to midnight 14 days later:
    // 5 + 14 = 19 March. That is why the 9:00 standup, already over, is still listed.
    EXPECT_EQ(store.windows.back(), (DateInterval{ at(2025, 3, 5), at(2025, 3, 19) }));
    ASSERT_EQ(service->events().size(), 2u);
    EXPECT_EQ(service->events()[0].title, QStringLiteral("Standup"));
    EXPECT_EQ(service->events()[1].title, QStringLiteral("Review"));
    EXPECT_GT(announced, 0);
}

TEST_F(CalendarServiceTest, AnUnreachableStoreFailsTheRequestWithItsReason)
{
    store.openError = QStringLiteral("The calendar store (Evolution Data Server) could not be reached: no bus");
    auto service = make();
    service->requestAccess();
    EXPECT_EQ(service->status(), CalendarAccess::notDetermined);
    EXPECT_TRUE(service->lastRequestFailed());
    EXPECT_EQ(service->lastRequestError(), store.openError);
    // A failed request stores no answer, so the status stays notDetermined rather than denied.
    EXPECT_FALSE(prefs.contains(CalendarService::consentKey));
    EXPECT_EQ(store.watchCalls, 0);

    // Trying again once it answers clears the failure.
    store.openError.reset();
    service->requestAccess();
    EXPECT_FALSE(service->lastRequestFailed());
    EXPECT_FALSE(service->lastRequestError());
    EXPECT_EQ(service->status(), CalendarAccess::fullAccess);
}

TEST_F(CalendarServiceTest, AGrantOfThisSessionOutlivesAForgottenAnswer)
{
    auto service = make();
    service->requestAccess();
    // With the stored answer gone, only the grant held by this service instance can keep the
    // status at fullAccess.
    prefs.remove(CalendarService::consentKey);
    service->reload();
    EXPECT_EQ(service->status(), CalendarAccess::fullAccess);
}

TEST_F(CalendarServiceTest, WithdrawnConsentEmptiesTheList)
{
    consent(true);
    store.storeEvents = { storeEvent("a", "Standup", at(2025, 3, 5, 9), at(2025, 3, 5, 10)) };
    auto service = make();
    EXPECT_EQ(store.watchCalls, 1);
    ASSERT_EQ(service->events().size(), 1u);
    consent(false);
    service->reload();
    EXPECT_EQ(service->status(), CalendarAccess::denied);
    EXPECT_TRUE(service->denied());
    EXPECT_TRUE(service->events().empty());
}

TEST_F(CalendarServiceTest, StoreChangesReloadAndReloadsInFlightFoldIntoOne)
{
    consent(true);
    // Reads now stay pending until answerPending(), which leaves the constructor's load in flight.
    store.answerAtOnce = false;
    auto service = make();
    ASSERT_EQ(store.pendingCount(), 1u);

    bool firstDone = false;
    bool laterDone = false;
    service->reload([&] { laterDone = true; });
    store.announceChange();
    service->reload();
    EXPECT_EQ(store.eventsCalls, 1); // still the first

    store.storeEvents = { storeEvent("a", "New", at(2025, 3, 5, 11), at(2025, 3, 5, 12)) };
    // Delivers the first read, which starts the single follow-up. laterDone must wait for that
    // one, since its request came after the first read began.
    store.answerPending();
    EXPECT_EQ(store.eventsCalls, 2); // one more for everything asked meanwhile
    EXPECT_FALSE(laterDone);
    // Asked while the second read is out, so it is served by a third; despite its name, firstDone
    // is set last.
    service->reload([&] { firstDone = true; });
    store.answerPending();
    EXPECT_TRUE(laterDone);
    ASSERT_EQ(service->events().size(), 1u);
    store.answerPending();
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(store.pendingCount(), 0u);
}

TEST_F(CalendarServiceTest, AStoreThatCannotBeReadShowsNoEvents)
{
    consent(true);
    store.storeEvents = { storeEvent("a", "Standup", at(2025, 3, 5, 9), at(2025, 3, 5, 10)) };
    auto service = make();
    ASSERT_EQ(service->events().size(), 1u);
    store.readError = QStringLiteral("broken");
    service->reload();
    // A failed read drops the events loaded earlier instead of leaving a stale list.
    EXPECT_TRUE(service->events().empty());
}

TEST_F(CalendarServiceTest, BusyIntervalsComeFromThePublishedEvents)
{
    consent(true);
    StoreEvent free = storeEvent("free", "Lunch", at(2025, 3, 5, 12), at(2025, 3, 5, 13));
    free.isFree = true;
    store.storeEvents = { storeEvent("a", "Standup", at(2025, 3, 5, 9), at(2025, 3, 5, 10)), free,
        storeEvent("b", "Tomorrow", at(2025, 3, 6, 9), at(2025, 3, 6, 10)) };
    auto service = make();
    store.storeEvents.clear(); // nothing is reloaded for busy time
    // Lunch is marked free and the other event falls on 6 March, so only 9:00 to 10:00 remains.
    EXPECT_EQ(service->busyIntervalsToday(), (std::vector<DateInterval>{ { at(2025, 3, 5, 9), at(2025, 3, 5, 10) } }));
}

} // namespace
