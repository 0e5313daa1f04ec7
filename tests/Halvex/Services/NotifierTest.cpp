/*
 * Checks when task reminders turn into desktop notifications, with time moved by hand and a fake
 * server recording what is posted. A test hands tasks to sync(), reads the plan back through
 * pendingAlert() and pendingCount(), then advances a manual scheduler and looks at the server.
 * Moving the shared clock without the scheduler stands for a sleeping machine. The bulk test holds
 * syncAll() to the results of repeated sync() calls.
 */
#include "Halvex/Services/Notifier.h"

#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "support/fakes/FakeNotificationServer.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// 2026-03-10 09:00:00 UTC.
const Date start = dateFromUnixSeconds(1773133200);

class NotifierTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the scheduler takes the clock's
    // address and the notifier takes the other three, so the notifier must stay last.
    ManualClock clock{ start };
    ManualScheduler scheduler{ &clock };
    FakeNotificationServer server;
    Notifier notifier{ &server, clock, scheduler, [] { return Calendar::make("UTC"); } };

    // The defaults qualify for an alert when the due date lies ahead, so a test can break one
    // condition at a time. Each call makes a new id, the key for pendingAlert() and cancel().
    static TaskItem task(std::optional<Date> due, bool remind = true, bool hasTime = true)
    {
        TaskItem t;
        t.id = QUuid::createUuid();
        t.title = QStringLiteral("Call the bank");
        t.due = due;
        t.remind = remind;
        t.hasTime = hasTime;
        return t;
    }
};

TEST_F(NotifierTest, FiresOnceAtTheDueMinute)
{
    // Due at 09:10:30, so the alert is planned for 09:10:00: the 30 seconds are dropped.
    const TaskItem t = task(start + 10min + 30s);
    notifier.sync(t);
    EXPECT_EQ(notifier.pendingAlert(t.id), start + 10min); // the start of the due minute
    scheduler.advance(10min - 1ms);
    EXPECT_TRUE(server.notifications.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(server.notifications.size(), 1u);
    EXPECT_EQ(server.notifications[0].title, QStringLiteral("Call the bank"));
    EXPECT_EQ(server.notifications[0].body, QStringLiteral("Due now"));
    scheduler.advance(24h);
    EXPECT_EQ(server.notifications.size(), 1u);
    EXPECT_EQ(notifier.pendingCount(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0); // nothing wakes up with nothing to do
}

// What each state of a task plans, starting from a pending alert.
TEST_F(NotifierTest, SyncTable)
{
    // change edits the task after its first sync; alert is the plan expected after the second,
    // with nullopt meaning that the pending alert was withdrawn.
    struct Case {
        const char* what;
        std::function<void(TaskItem&)> change;
        std::optional<Date> alert;
    };
    const Case cases[] = {
        { "unchanged", [](TaskItem&) {}, start + 10min },
        { "moved later", [](TaskItem& t) { t.due = start + 2h; }, start + 2h },
        { "done", [](TaskItem& t) { t.done = true; }, std::nullopt },
        { "due in the past", [](TaskItem& t) { t.due = start - 1min; }, std::nullopt },
        { "due right now", [](TaskItem& t) { t.due = start; }, std::nullopt },
        { "no time of day", [](TaskItem& t) { t.hasTime = false; }, std::nullopt },
        { "no reminder", [](TaskItem& t) { t.remind = false; }, std::nullopt },
        { "in the inbox", [](TaskItem& t) { t.due.reset(); }, std::nullopt },
    };
    for (const Case& c : cases) {
        TaskItem t = task(start + 10min);
        notifier.sync(t);
        // Without this, a row expecting nullopt would also pass if no alert had ever been planned.
        ASSERT_TRUE(notifier.pendingAlert(t.id)) << c.what;
        c.change(t);
        notifier.sync(t);
        EXPECT_EQ(notifier.pendingAlert(t.id), c.alert) << c.what;
        notifier.cancel(t.id);
        EXPECT_FALSE(notifier.pendingAlert(t.id)) << c.what;
    }
    scheduler.advance(48h);
    EXPECT_TRUE(server.notifications.empty());
}

TEST_F(NotifierTest, RemindersListTakesOverTheAlerts)
{
    bool remindersActive = false;
    notifier.remindersActive = [&] { return remindersActive; };
    const TaskItem t = task(start + 5min);
    notifier.sync(t);
    ASSERT_TRUE(notifier.pendingAlert(t.id));
    remindersActive = true;
    notifier.sync(t);
    EXPECT_FALSE(notifier.pendingAlert(t.id));
    scheduler.advance(1h);
    EXPECT_TRUE(server.notifications.empty());
}

// A monotonic timer stands still while the machine sleeps; the alert still
// fires soon after waking, not a sleep's length late.
TEST_F(NotifierTest, AlertDueDuringSuspendFiresOnWake)
{
    const TaskItem t = task(start + 2h);
    notifier.sync(t);
    scheduler.advance(30s);
    // The wall clock now reads 3h 0m 30s after start, an hour past the due time, while the timers
    // have seen only 30 seconds.
    clock.advance(3h); // asleep: the wall clock moved, the event loop's timers did not
    EXPECT_TRUE(server.notifications.empty());
    // The alert has to show within one longestWait of waking; a single timer for the full two
    // hours would still have 1h 59m 30s to run.
    scheduler.advance(Notifier::longestWait);
    ASSERT_EQ(server.notifications.size(), 1u);
}

TEST_F(NotifierTest, FarAlertsNeedNoLongTimer)
{
    const TaskItem far = task(start + 24h * 400);
    const TaskItem near = task(start + 3min);
    notifier.sync(far);
    notifier.sync(near);
    scheduler.advance(3min);
    ASSERT_EQ(server.notifications.size(), 1u);
    scheduler.advance(24h * 400 - 3min - 1min);
    EXPECT_EQ(server.notifications.size(), 1u);
    scheduler.advance(1min);
    EXPECT_EQ(server.notifications.size(), 2u);
}

TEST_F(NotifierTest, AlertsFireInDueOrder)
{
    TaskItem second = task(start + 20min);
    second.title = QStringLiteral("second");
    TaskItem first = task(start + 10min);
    first.title = QStringLiteral("first");
    // Synced in the reverse of due order, so posting in order of arrival would fail the test.
    notifier.sync(second);
    notifier.sync(first);
    clock.advance(1h); // both passed while asleep
    notifier.fireDueAlerts();
    ASSERT_EQ(server.notifications.size(), 2u);
    EXPECT_EQ(server.notifications[0].title, QStringLiteral("first"));
    EXPECT_EQ(server.notifications[1].title, QStringLiteral("second"));
}

TEST_F(NotifierTest, DueMinuteFollowsTheCalendarsZone)
{
    // Kathmandu is 5:45 ahead of UTC: the minute still starts at :00 seconds there.
    Notifier nepal(&server, clock, scheduler, [] { return Calendar::make("Asia/Kathmandu"); });
    const TaskItem t = task(start + 7min + 59s);
    nepal.sync(t);
    EXPECT_EQ(nepal.pendingAlert(t.id), start + 7min);
}

TEST_F(NotifierTest, PostShowsAtOnceAndClicksAreRelayed)
{
    int clicks = 0;
    QObject::connect(&notifier, &Notifier::clicked, [&] { ++clicks; });
    notifier.post(QStringLiteral("Focus session complete"), QStringLiteral("25 minutes"));
    ASSERT_EQ(server.notifications.size(), 1u);
    EXPECT_EQ(server.notifications[0].title, QStringLiteral("Focus session complete"));
    server.click();
    EXPECT_EQ(clicks, 1);
}

// Counts the timers armed, and runs them on a manual scheduler.
class CountingScheduler final : public Scheduler {
public:
    explicit CountingScheduler(ManualScheduler& inner) : m_inner(inner) { }
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        ++scheduled;
        return m_inner.schedule(delay, std::move(work));
    }
    // Passed on uncounted: scheduled grows only through schedule(), so moving an existing timer
    // does not show in it.
    bool reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay) override
    {
        return m_inner.reschedule(item, delay);
    }
    void post(std::function<void()> work) override { m_inner.post(std::move(work)); }

    int scheduled = 0;

private:
    ManualScheduler& m_inner;
};

TEST_F(NotifierTest, SyncingEveryTaskAtOncePlansTheSameAlertsInOnePass)
{
    // Many future reminders, with every state beside them.
    TaskList tasks;
    for (int i = 0; i < 300; ++i) {
        // Due times run from minute 5 in steps of 7, with varied seconds: task 1 is due at 12:01,
        // task 25 at 180:25. Remainders 1, 2 and 3 rule out an alert, leaving 120 of 300.
        TaskItem t = task(start + std::chrono::minutes(5 + i * 7) + std::chrono::seconds(i % 60));
        t.title = QStringLiteral("task %1").arg(i);
        if (i % 5 == 1)
            t.done = true;
        if (i % 5 == 2)
            t.due = start - std::chrono::minutes(i);
        if (i % 5 == 3)
            t.remind = false;
        tasks.push_back(t);
    }
    // Its minute, 180, is also that of task 25, so two alerts share one time.
    const TaskItem elsewhere = task(start + 3h); // pending, and not among the tasks synced

    ManualScheduler oneByOneTimers(&clock);
    Notifier oneByOne(&server, clock, oneByOneTimers, [] { return Calendar::make("UTC"); });
    ManualScheduler bulkTimers(&clock);
    CountingScheduler counting(bulkTimers);
    int calendarsMade = 0;
    Notifier bulk(&server, clock, counting, [&] {
        ++calendarsMade;
        return Calendar::make("UTC");
    });
    // The copy keeps the id of tasks[1], so syncing the done original has to withdraw this alert.
    TaskItem doneSince = tasks[1]; // done in the list synced below, pending until then
    doneSince.done = false;
    for (Notifier* n : { &oneByOne, &bulk }) {
        n->sync(elsewhere);
        n->sync(doneSince);
        EXPECT_TRUE(n->pendingAlert(doneSince.id));
    }
    // The syncs above used the same counters; zeroing them makes the later checks cover syncAll()
    // alone.
    counting.scheduled = 0;
    calendarsMade = 0;

    for (const TaskItem& t : tasks)
        oneByOne.sync(t);
    bulk.syncAll(tasks);

    EXPECT_EQ(bulk.pendingCount(), oneByOne.pendingCount());
    EXPECT_EQ(bulk.pendingCount(), 121u); // 120 of the tasks, and the one elsewhere
    for (const TaskItem& t : tasks)
        EXPECT_EQ(bulk.pendingAlert(t.id), oneByOne.pendingAlert(t.id)) << t.title.toStdString();
    EXPECT_EQ(bulk.pendingAlert(elsewhere.id), start + 3h);
    // The earliest alert moves from minute 12 (doneSince) to minute 5 (task 0), so the timer must
    // be armed anew, yet only once for 300 tasks.
    EXPECT_EQ(counting.scheduled, 1); // the timer armed once
    EXPECT_EQ(calendarsMade, 1);

    // The one timer fires the earliest alert when it is due.
    bulkTimers.advance(5min);
    // oneByOne plans the same alert on the same server, but its own scheduler was not advanced, so
    // just one arrives.
    ASSERT_EQ(server.notifications.size(), 1u);
    EXPECT_EQ(server.notifications[0].title, QStringLiteral("task 0"));
}

TEST_F(NotifierTest, WithoutServerNothingHappens)
{
    Notifier off(nullptr, clock, scheduler, [] { return Calendar::make("UTC"); });
    EXPECT_FALSE(off.isEnabled());
    const TaskItem t = task(start + 1min);
    // A task one minute ahead would normally be planned; with a null server it leaves neither an
    // alert nor a timer.
    off.sync(t);
    off.post(QStringLiteral("t"), QStringLiteral("b"));
    EXPECT_EQ(off.pendingCount(), 0u);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // No expectation follows: these calls only have to return with no server and nothing planned.
    off.cancel(t.id);
    off.fireDueAlerts();
}

} // namespace
} // namespace halvex
