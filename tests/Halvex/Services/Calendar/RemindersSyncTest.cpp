#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/HeldReading.h"
#include "support/TempDir.h"
#include "support/fakes/FakeReminderStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

const Calendar newYork = Calendar::make("America/New_York", "en_US");

// Counts how often each task's local alert was planned.
class CountingAlerts final : public DueAlerts {
public:
    int syncs = 0;
    void sync(const TaskItem&) override { ++syncs; }
    void cancel(const QUuid&) override { }
};

struct RemindersSyncTest : testing::Test {
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ newYork.date(2025, 3, 5, 10).value() };
    ManualScheduler scheduler{ &clock };
    CountingAlerts alerts;
    std::unique_ptr<AppStore> app = makeApp();
    FakeReminderStore store;
    std::unique_ptr<RemindersSync> sync;

    std::unique_ptr<AppStore> makeApp()
    {
        return std::make_unique<AppStore>(
            clock, scheduler, [] { return newYork; }, home.path() / "data", alerts);
    }

    void start()
    {
        sync = std::make_unique<RemindersSync>(*app, store, prefs, scheduler, [] { return newYork; });
    }

    // Switched on, with the first push made.
    void startEnabled()
    {
        start();
        sync->setEnabled(true);
        settle();
    }
    // Lets the debounced push run.
    void settle() { scheduler.advance(RemindersSync::pushDelay); }

    QUuid add(const char* text) { return app->addTask(QString::fromUtf8(text)).value().id; }
    QString key(const QUuid& id) const { return Reminders::taskKey(id); }
    QString identifierOf(const QUuid& id) const { return sync->links().map.at(key(id)); }
    QString syncList() const { return prefs.stringValue(RemindersSync::listKey).value_or(QString()); }
};

TEST_F(RemindersSyncTest, OffItWritesNothing)
{
    add("Buy milk");
    start();
    settle();
    EXPECT_FALSE(sync->enabled());
    EXPECT_FALSE(sync->isActive());
    EXPECT_TRUE(store.batches.empty());
}

TEST_F(RemindersSyncTest, SwitchingOnRecordsConsentCreatesTheListAndPushes)
{
    const QUuid milk = add("Buy milk tomorrow at 5pm");
    app->toggle(add("Done already"));
    const int alertsBefore = alerts.syncs;
    start();
    sync->setEnabled(true);

    EXPECT_TRUE(sync->enabled());
    EXPECT_EQ(sync->status(), CalendarAccess::fullAccess);
    EXPECT_TRUE(sync->isActive());
    EXPECT_EQ(prefs.boolValue(RemindersSync::consentKey), true);
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), true);
    EXPECT_GT(alerts.syncs, alertsBefore); // local alerts re-planned
    ASSERT_EQ(store.createdLists, 1);
    EXPECT_EQ(store.taskLists.back().title, QStringLiteral("Orvane"));
    EXPECT_EQ(syncList(), store.taskLists.back().identifier);

    // The open task is written; the done one never linked is not.
    ASSERT_EQ(store.items.size(), 1u);
    const FakeReminderStore::Item& item = store.items.at(identifierOf(milk));
    EXPECT_EQ(item.list, syncList());
    EXPECT_EQ(item.fields.title, QStringLiteral("Buy milk"));
    EXPECT_EQ(item.fields.due, (ReminderDue{ 2025, 3, 6, 17, 0 }));
    EXPECT_EQ(prefs.value(RemindersSync::mapKey)->size(), 1u);

    // The debounced push of the start finds nothing new.
    const std::size_t batches = store.batches.size();
    settle();
    EXPECT_EQ(store.batches.size(), batches);
}

TEST_F(RemindersSyncTest, ABurstOfChangesIsOnePushASecondAfterTheLast)
{
    startEnabled();
    const std::size_t batches = store.batches.size();
    add("one");
    scheduler.advance(500ms);
    add("two");
    scheduler.advance(900ms);
    EXPECT_EQ(store.batches.size(), batches);
    scheduler.advance(100ms);
    ASSERT_EQ(store.batches.size(), batches + 1);
    EXPECT_EQ(store.batches.back().writes.size(), 2u);
}

TEST_F(RemindersSyncTest, CompletionAndTitlesComeBackWithoutBeingWrittenAgain)
{
    const QUuid a = add("Call Sam");
    const QUuid b = add("Pay rent");
    startEnabled();
    const std::size_t batches = store.batches.size();

    store.editElsewhere(identifierOf(a), QStringLiteral("Call Sam"), true);
    EXPECT_TRUE(app->task(a)->done);
    store.editElsewhere(identifierOf(b), QStringLiteral("  Pay the rent \n"), false);
    EXPECT_EQ(app->task(b)->title, QStringLiteral("Pay the rent"));
    store.editElsewhere(identifierOf(b), QStringLiteral("   "), false);
    EXPECT_EQ(app->task(b)->title, QStringLiteral("Pay the rent"));
    settle();
    EXPECT_EQ(store.batches.size(), batches);

    store.editElsewhere(identifierOf(a), QStringLiteral("Call Sam"), false);
    EXPECT_FALSE(app->task(a)->done);
}

TEST_F(RemindersSyncTest, ADeletedReminderUnlinksItsTaskForGood)
{
    const QUuid a = add("Water plants");
    app->toggle(add("Done, never linked"));
    startEnabled();
    store.deleteElsewhere(identifierOf(a));
    EXPECT_EQ(sync->links().map.at(key(a)), QString());
    EXPECT_TRUE(app->task(a)); // the task stays
    app->rename(a, QStringLiteral("Water the plants"));
    settle();
    EXPECT_TRUE(store.items.empty());
    app->deleteTask(a);
    settle();
    EXPECT_FALSE(sync->links().map.contains(key(a)));
}

TEST_F(RemindersSyncTest, DeletingATaskRemovesItsReminder)
{
    const QUuid a = add("Water plants");
    add("Keep me");
    startEnabled();
    const QString identifier = identifierOf(a);
    app->deleteTask(a);
    settle();
    EXPECT_FALSE(store.items.contains(identifier));
    EXPECT_FALSE(sync->links().map.contains(key(a)));
}

// A document without tasks while links exist looks like one that did not load:
// its "deletions" would empty the list.
TEST_F(RemindersSyncTest, AnEmptyDocumentNeverRemovesReminders)
{
    const QUuid a = add("Water plants");
    startEnabled();
    const QString identifier = identifierOf(a);
    app->deleteTask(a);
    settle();
    EXPECT_TRUE(store.items.contains(identifier));
    EXPECT_TRUE(sync->links().map.contains(key(a)));
    EXPECT_EQ(sync->lastError(),
        QStringLiteral("Reminders of deleted tasks were kept: the task list did not load or is empty."));
}

TEST_F(RemindersSyncTest, ADocumentThatFailedToLoadNeverRemovesReminders)
{
    add("Water plants");
    startEnabled();
    const ReminderMap links = sync->links().map;
    sync.reset();
    // The data file cannot be read this time: the store starts empty and says why.
    app.reset();
    std::filesystem::rename(home.path() / "data" / "data.json", home.path() / "data" / "moved.json");
    std::filesystem::create_directories(home.path() / "data" / "data.json");
    app = makeApp();
    ASSERT_FALSE(app->lastError().isEmpty());
    app->addTask(QStringLiteral("Something new"));
    start();
    settle();
    EXPECT_EQ(store.items.size(), 2u);
    for (const auto& [k, identifier] : links)
        EXPECT_TRUE(sync->links().map.contains(k));
    EXPECT_TRUE(sync->lastError().has_value());
}

TEST_F(RemindersSyncTest, AFailedWriteIsNotRecordedAndIsTriedAgain)
{
    startEnabled();
    store.failWrites = QStringLiteral("The backend refused");
    const QUuid a = add("Call Sam");
    settle();
    EXPECT_EQ(sync->lastError(), QStringLiteral("The backend refused"));
    EXPECT_FALSE(sync->links().map.contains(key(a)));
    EXPECT_TRUE(store.items.empty());

    store.failWrites.reset();
    app->rename(a, QStringLiteral("Call Sam today"));
    settle();
    ASSERT_TRUE(sync->links().map.contains(key(a)));
    EXPECT_EQ(store.items.at(identifierOf(a)).fields.title, QStringLiteral("Call Sam today"));
    // The first push that goes through clears the message.
    EXPECT_FALSE(sync->lastError());
}

// A push that failed is tried again on its own: 5 s after, then at doubling
// intervals up to 5 minutes, until it goes through; it is kept in the
// preferences meanwhile, and its message goes with the first success.
TEST_F(RemindersSyncTest, AFailedPushIsTriedAgainOnABackoffUntilItGoesThrough)
{
    const QUuid linked = add("Call Sam");
    startEnabled();
    store.failWrites = QStringLiteral("Could not connect");
    app->toggle(linked);
    const QUuid added = add("Pay rent");
    settle();
    std::size_t batches = store.batches.size();
    EXPECT_EQ(sync->lastError(), QStringLiteral("Could not connect"));
    nlohmann::json pending = nlohmann::json::array();
    for (const QString& k : std::set<QString>{ key(linked), key(added) })
        pending.push_back(k.toStdString());
    ASSERT_TRUE(prefs.value(RemindersSync::pendingKey));
    EXPECT_EQ(*prefs.value(RemindersSync::pendingKey), pending);

    for (const int seconds : { 5, 10, 20, 40, 80, 160, 300, 300 }) {
        SCOPED_TRACE(seconds);
        scheduler.advance(std::chrono::seconds(seconds) - 1ms);
        EXPECT_EQ(store.batches.size(), batches);
        scheduler.advance(1ms);
        EXPECT_EQ(store.batches.size(), ++batches);
    }
    store.failWrites.reset();
    scheduler.advance(300s);
    EXPECT_TRUE(store.items.at(identifierOf(linked)).completed);
    EXPECT_EQ(store.items.at(identifierOf(added)).title, QStringLiteral("Pay rent"));
    EXPECT_FALSE(sync->lastError());
    EXPECT_FALSE(prefs.contains(RemindersSync::pendingKey));
    // Then nothing more is tried.
    batches = store.batches.size();
    scheduler.advance(1h);
    EXPECT_EQ(store.batches.size(), batches);
}

// The task lists announcing a change (a list or the store back online) send
// what failed at once; so does the next start after a quit.
TEST_F(RemindersSyncTest, AFailedPushGoesOutWhenTheListsAreBackOrAtTheNextStart)
{
    const QUuid a = add("Call Sam");
    const QUuid b = add("Pay rent");
    startEnabled();
    store.failWrites = QStringLiteral("Could not connect");
    app->toggle(a);
    settle();
    store.failWrites.reset();
    store.announce();
    EXPECT_TRUE(store.items.at(identifierOf(a)).completed);
    EXPECT_FALSE(sync->lastError());

    store.failWrites = QStringLiteral("Could not connect");
    app->toggle(b);
    settle();
    sync.reset(); // quit
    EXPECT_EQ(prefs.value(RemindersSync::pendingKey)->size(), 1u);
    store.failWrites.reset();
    store.loaded = false;
    // The store cannot be reached at first: the start keeps trying.
    store.openError = QStringLiteral("The calendar store could not be reached");
    start();
    EXPECT_EQ(sync->lastError(), QStringLiteral("The calendar store could not be reached"));
    store.openError.reset();
    scheduler.advance(RemindersSync::firstRetry);
    EXPECT_TRUE(store.items.at(identifierOf(b)).completed);
    EXPECT_FALSE(sync->lastError());
    EXPECT_FALSE(prefs.contains(RemindersSync::pendingKey));
}

TEST_F(RemindersSyncTest, PushesAndPullsWaitForAWriteInFlight)
{
    startEnabled();
    store.answerAtOnce = false;
    const QUuid a = add("Call Sam");
    settle();
    ASSERT_EQ(store.pendingCount(), 1u);
    app->rename(a, QStringLiteral("Call Sam now"));
    settle(); // waits: the link of the first write is not confirmed yet
    EXPECT_EQ(store.pendingCount(), 1u);
    store.answerPending();
    ASSERT_EQ(store.pendingCount(), 1u); // then the waiting push
    EXPECT_FALSE(store.batches.back().writes.front().isNew);
    store.answerPending();
    EXPECT_EQ(store.items.size(), 1u);
}

TEST_F(RemindersSyncTest, TheRememberedListOrALegacyOneIsUsed)
{
    store.taskLists.push_back({ QStringLiteral("old"), QStringLiteral("Halvex"), true });
    add("Call Sam");
    startEnabled();
    EXPECT_EQ(store.createdLists, 0);
    EXPECT_EQ(syncList(), QStringLiteral("old"));
    EXPECT_EQ(store.taskLists.back().title, QStringLiteral("Orvane"));
    EXPECT_EQ(store.itemsIn(QStringLiteral("old")).size(), 1u);
}

TEST_F(RemindersSyncTest, AMovedReminderKeepsBeingUpdated)
{
    const QUuid a = add("Call Sam");
    startEnabled();
    store.items.at(identifierOf(a)).list = QStringLiteral("personal");
    app->rename(a, QStringLiteral("Call Sam back"));
    settle();
    EXPECT_EQ(store.items.at(identifierOf(a)).list, QStringLiteral("personal"));
    EXPECT_EQ(store.items.at(identifierOf(a)).fields.title, QStringLiteral("Call Sam back"));
}

TEST_F(RemindersSyncTest, NowhereToPutTheList)
{
    store.noAccount = true;
    add("Call Sam");
    startEnabled();
    EXPECT_EQ(sync->lastError(), QStringLiteral("No task-list account found."));
    EXPECT_TRUE(store.batches.empty());
}

TEST_F(RemindersSyncTest, UnreachableStoreRefusesToSwitchOn)
{
    store.openError = QStringLiteral("no bus");
    start();
    sync->setEnabled(true);
    EXPECT_FALSE(sync->enabled());
    EXPECT_FALSE(sync->isActive());
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), false);
    EXPECT_EQ(sync->lastError(), QStringLiteral("Reminders access was not granted: no bus"));
}

TEST_F(RemindersSyncTest, SwitchingOffKeepsLinksAndReplansAlerts)
{
    add("Call Sam");
    startEnabled();
    const ReminderMap links = sync->links().map;
    const int before = alerts.syncs;
    sync->setEnabled(false);
    EXPECT_FALSE(sync->isActive());
    EXPECT_GT(alerts.syncs, before);
    EXPECT_EQ(sync->links().map, links);
    add("While off");
    settle();
    EXPECT_EQ(store.items.size(), 1u);
}

TEST_F(RemindersSyncTest, AnActiveSyncPullsAndPushesAtStart)
{
    const QUuid a = add("Call Sam");
    startEnabled();
    const QString identifier = identifierOf(a);
    sync.reset();
    store.items.at(identifier).completed = true; // completed while the program was not running
    store.loaded = false;
    start();
    EXPECT_TRUE(sync->isActive());
    EXPECT_TRUE(app->task(a)->done);
}

} // namespace

namespace {

// Tasks completed one after another, each change seen by a pull (the
// announcement of the previous push, an unrelated to-do added in another list,
// another reminder renamed) before its own push: the reminders' older state
// never undoes them.
TEST_F(RemindersSyncTest, AChangeWaitingForItsPushSurvivesEveryPull)
{
    std::vector<QUuid> tasks;
    for (const char* title : { "one", "two", "three", "four", "five", "six" })
        tasks.push_back(add(title));
    const QUuid renamed = add("Call Sam");
    startEnabled();

    const std::vector<std::pair<const char*, std::function<void(int)>>> pulls{
        { "own write announced late", [&](int) { store.announce(); } },
        { "to-do added in another list",
            [&](int i) {
                store.addElsewhere(
                    QStringLiteral("elsewhere-%1").arg(i), QStringLiteral("personal"), QStringLiteral("Unrelated"));
            } },
        { "another reminder renamed",
            [&](int i) { store.editElsewhere(identifierOf(renamed), QStringLiteral("Call Sam %1").arg(i), false); } },
    };
    int i = 0;
    for (const auto& [what, pull] : pulls) {
        SCOPED_TRACE(what);
        for (int n = 0; n < 2; ++n, ++i) {
            app->toggle(tasks[static_cast<std::size_t>(i)]);
            pull(i);
            EXPECT_TRUE(app->task(tasks[static_cast<std::size_t>(i)])->done);
            scheduler.advance(1100ms);
        }
    }
    settle();
    for (const QUuid& id : tasks) {
        EXPECT_TRUE(app->task(id)->done);
        EXPECT_TRUE(store.items.at(identifierOf(id)).completed);
    }
    // The rename made there was taken over all the same.
    EXPECT_EQ(app->task(renamed)->title, QStringLiteral("Call Sam 5"));
}

// A change here waiting for its push and another made there meanwhile both
// end up on both sides, and nothing is written after that.
TEST_F(RemindersSyncTest, AChangeHereAndAnotherThereBeforeThePushBothHold)
{
    const QUuid completed = add("D1 task");
    const QUuid renamed = add("D2 task");
    startEnabled();

    app->toggle(completed);
    scheduler.advance(300ms);
    store.editElsewhere(identifierOf(completed), QStringLiteral("D1 renamed there"), false);
    app->rename(renamed, QStringLiteral("D2 renamed here"));
    scheduler.advance(200ms);
    store.editElsewhere(identifierOf(renamed), QStringLiteral("D2 task"), true);
    settle();

    const std::pair<QUuid, const char*> expected[]
        = { { completed, "D1 renamed there" }, { renamed, "D2 renamed here" } };
    for (const auto& [id, title] : expected) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(app->task(id)->done);
        EXPECT_EQ(app->task(id)->title, QString::fromUtf8(title));
        EXPECT_TRUE(store.items.at(identifierOf(id)).completed);
        EXPECT_EQ(store.items.at(identifierOf(id)).title, QString::fromUtf8(title));
    }
    const std::size_t batches = store.batches.size();
    store.announce();
    settle();
    EXPECT_EQ(store.batches.size(), batches);
}

// The state both sides agreed on outlives a restart: a completion made just
// before quitting, never pushed, is pushed at the next start, not undone.
TEST_F(RemindersSyncTest, ACompletionNotPushedBeforeQuittingIsPushedAtTheNextStart)
{
    const QUuid a = add("Call Sam");
    const QUuid b = add("Pay rent");
    startEnabled();
    const QString bIdentifier = identifierOf(b);
    app->toggle(a);
    sync.reset(); // quit before the push
    store.items.at(bIdentifier).completed = true; // while the program was not running
    store.loaded = false;
    start();
    settle();
    EXPECT_TRUE(app->task(a)->done);
    EXPECT_TRUE(store.items.at(identifierOf(a)).completed);
    EXPECT_TRUE(app->task(b)->done); // a change made there still comes back
    ASSERT_TRUE(prefs.value(RemindersSync::agreedKey));
    EXPECT_TRUE(Reminders::agreedFromJson(prefs.value(RemindersSync::agreedKey)).at(key(a)).completed);
}

struct SetAsideTest : RemindersSyncTest {
    // Three linked tasks, then a data file that cannot be understood: it is
    // set aside and the store starts empty.
    std::vector<QString> linkThreeThenDamageTheDataFile()
    {
        add("one");
        add("two");
        add("three");
        startEnabled();
        std::vector<QString> identifiers;
        for (const auto& [k, identifier] : sync->links().map)
            identifiers.push_back(identifier);
        restart([&] {
            std::filesystem::copy_file(home.path() / "data" / "data.json", home.path() / "good.json");
            std::ofstream(home.path() / "data" / "data.json", std::ios::trunc) << "{ not json";
        });
        EXPECT_TRUE(app->data().tasks.empty());
        return identifiers;
    }
    // Quits and starts again, `between` done while nothing runs.
    void restart(const std::function<void()>& between = [] {})
    {
        sync.reset();
        app->saveNow();
        app.reset();
        between();
        store.loaded = false;
        app = makeApp();
        start();
        settle();
    }
    bool holdsAll(const std::vector<QString>& identifiers) const
    {
        return std::all_of(
            identifiers.begin(), identifiers.end(), [&](const QString& id) { return store.items.contains(id); });
    }
};

TEST_F(SetAsideTest, ATaskAddedAfterTheDataFileWasSetAsideRemovesNoReminder)
{
    const std::vector<QString> kept = linkThreeThenDamageTheDataFile();
    EXPECT_TRUE(holdsAll(kept));
    EXPECT_EQ(sync->lastError(),
        QStringLiteral("Reminders of deleted tasks were kept: the task list did not load or is empty."));
    EXPECT_EQ(sync->keptLinks().size(), 3u);

    // One task added (as the MCP tool does): the next push writes it and removes nothing.
    app->addTask(QStringLiteral("Added by an agent"));
    settle();
    EXPECT_TRUE(holdsAll(kept));
    EXPECT_EQ(store.items.size(), 4u);
    EXPECT_EQ(sync->keptLinks().size(), 3u);

    // Nor after a restart with the new, readable data file.
    restart();
    EXPECT_TRUE(holdsAll(kept));
    EXPECT_EQ(sync->keptLinks().size(), 3u);
    EXPECT_EQ(prefs.boolValue(RemindersSync::keptKey), true);

    // The user confirms what they were shown: those go, the new one stays.
    sync->removeKept(sync->keptLinks());
    for (const QString& id : kept)
        EXPECT_FALSE(store.items.contains(id));
    EXPECT_EQ(store.items.size(), 1u);
    EXPECT_TRUE(sync->keptLinks().empty());
    EXPECT_FALSE(sync->lastError());
    EXPECT_FALSE(prefs.contains(RemindersSync::keptKey));
}

TEST_F(SetAsideTest, KeptRemindersStayUnlinkedWhenTheUserKeepsThem)
{
    const std::vector<QString> kept = linkThreeThenDamageTheDataFile();
    app->addTask(QStringLiteral("Added by an agent"));
    settle();

    const std::set<QString> shown = sync->keptLinks();
    const QString first = *shown.begin();
    sync->unlinkKept({ first });
    EXPECT_FALSE(sync->links().map.contains(first));
    EXPECT_EQ(sync->keptLinks().size(), 2u);
    EXPECT_TRUE(sync->lastError());
    sync->unlinkKept(shown);
    EXPECT_TRUE(sync->keptLinks().empty());
    EXPECT_FALSE(sync->lastError());
    EXPECT_FALSE(prefs.contains(RemindersSync::keptKey));
    EXPECT_EQ(sync->links().map.size(), 1u);
    settle();
    EXPECT_TRUE(holdsAll(kept));
    EXPECT_EQ(store.items.size(), 4u);
}

TEST_F(SetAsideTest, KeptRemindersAreSyncedAgainWhenTheirTasksComeBack)
{
    const std::vector<QString> kept = linkThreeThenDamageTheDataFile();
    // The user puts a good copy of the data file back.
    restart([&] {
        std::filesystem::copy_file(home.path() / "good.json", home.path() / "data" / "data.json",
            std::filesystem::copy_options::overwrite_existing);
    });
    ASSERT_EQ(app->data().tasks.size(), 3u);
    EXPECT_TRUE(sync->keptLinks().empty());
    EXPECT_FALSE(prefs.contains(RemindersSync::keptKey));
    EXPECT_FALSE(sync->lastError());
    EXPECT_TRUE(holdsAll(kept));
    EXPECT_EQ(store.items.size(), 3u);
}

} // namespace

namespace {

// A list switched off elsewhere is not a deletion: its links stay, nothing is
// written into a new list meanwhile, Settings says why, and the sync goes on
// once it is back.
TEST_F(RemindersSyncTest, ASwitchedOffListIsWaitedForNotTakenAsDeleted)
{
    const QUuid a = add("Call Sam");
    const QUuid b = add("Pay rent");
    startEnabled();
    const ReminderMap links = sync->links().map;
    const std::size_t batches = store.batches.size();

    store.switchOffElsewhere(syncList());
    EXPECT_EQ(sync->links().map, links);
    EXPECT_EQ(
        sync->listsNote(), QStringLiteral("The task list “Orvane” is switched off. The sync waits until it is back."));
    app->rename(a, QStringLiteral("Call Sam back"));
    add("Buy milk");
    settle();
    EXPECT_EQ(store.batches.size(), batches);
    EXPECT_EQ(store.createdLists, 1);
    EXPECT_TRUE(app->task(b));

    store.switchOnElsewhere(syncList());
    EXPECT_FALSE(sync->listsNote());
    EXPECT_EQ(store.items.at(identifierOf(a)).fields.title, QStringLiteral("Call Sam back"));
    EXPECT_EQ(store.items.size(), 3u);
    EXPECT_EQ(store.createdLists, 1);
}

// A linked to-do moved to another list that is then switched off waits too;
// a to-do deleted from a list that can be read is still unlinked for good.
TEST_F(RemindersSyncTest, OnlyAReadableListTellsThatAToDoIsGone)
{
    const QUuid moved = add("Call Sam");
    const QUuid deleted = add("Pay rent");
    startEnabled();
    store.items.at(identifierOf(moved)).list = QStringLiteral("personal");
    store.announce(); // the move, seen by a pull
    store.switchOffElsewhere(QStringLiteral("personal"));
    store.deleteElsewhere(identifierOf(deleted));
    EXPECT_FALSE(identifierOf(moved).isEmpty());
    EXPECT_TRUE(identifierOf(deleted).isEmpty());
    EXPECT_EQ(sync->listsNote(),
        QStringLiteral("The task list “Personal” is switched off. Its to-dos are left alone until it is back."));
    app->rename(moved, QStringLiteral("Call Sam back"));
    settle();
    EXPECT_FALSE(store.items.contains(identifierOf(moved))); // still out of sight, not written anew
    EXPECT_EQ(store.itemsIn(syncList()).size(), 0u);
    store.switchOnElsewhere(QStringLiteral("personal"));
    EXPECT_EQ(store.items.at(identifierOf(moved)).fields.title, QStringLiteral("Call Sam back"));
}

// A list whose server cannot be reached, or whose copy shows nothing and was
// never read since the start while links point into it, is no deletion: no
// link changes and nothing is written until it can be read, and it is asked
// to read again meanwhile.
TEST_F(RemindersSyncTest, AnOfflineOrNeverReadListChangesNoLink)
{
    const QUuid a = add("Call Sam");
    add("Pay rent");
    startEnabled();
    const ReminderMap links = sync->links().map;
    const QString list = syncList();
    struct Case {
        const char* what;
        bool offline;
        bool neverRead;
        const char* note;
    };
    const Case cases[] = {
        { "offline, its copy empty", true, false,
            "The task list “Orvane” is offline. The sync waits until it is back online." },
        { "online, its copy never read", false, true,
            "The task list “Orvane” shows nothing and has not been read from its server yet. The sync waits until it "
            "can be read." },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t batches = store.batches.size();
        const auto copy = std::exchange(store.items, {});
        store.unavailable = { { list, QStringLiteral("Orvane"), std::nullopt, c.offline, c.neverRead } };
        store.announce();
        EXPECT_EQ(sync->links().map, links);
        EXPECT_EQ(sync->listsNote(), QString::fromUtf8(c.note));
        const QString title = QStringLiteral("Call Sam %1").arg(++n);
        app->rename(a, title);
        settle();
        EXPECT_EQ(store.batches.size(), batches);
        const int refreshes = store.refreshes;
        scheduler.advance(RemindersSync::firstRetry);
        EXPECT_GT(store.refreshes, refreshes);
        EXPECT_EQ(sync->links().map, links);

        // Read at last: the sync goes on where it was.
        store.items = copy;
        store.unavailable.clear();
        store.announce();
        EXPECT_EQ(store.items.at(identifierOf(a)).title, title);
        EXPECT_EQ(sync->links().map, links);
        EXPECT_FALSE(sync->listsNote());
    }
}

// A list showing nothing that holds no link tells nothing is missing: it is written to.
TEST_F(RemindersSyncTest, ANeverReadListWithoutLinksIsWrittenTo)
{
    store.taskLists.push_back({ QStringLiteral("remote"), QStringLiteral("Orvane"), true });
    store.unavailable = { { QStringLiteral("remote"), QStringLiteral("Orvane"), std::nullopt, false, true } };
    prefs.setString(RemindersSync::listKey, QStringLiteral("remote"));
    add("Call Sam");
    startEnabled();
    EXPECT_EQ(store.itemsIn(QStringLiteral("remote")).size(), 1u);
}

// A list that cannot be read and holds nothing of the sync is left out and
// named; the sync goes on.
TEST_F(RemindersSyncTest, ABrokenUnrelatedListIsLeftOutAndNamed)
{
    store.unavailable.push_back({ QStringLiteral("broken"), QStringLiteral("Broken list"),
        QStringLiteral("Backend factory for source “broken” and extension “Task List” cannot be found.") });
    const QUuid a = add("Call Sam");
    startEnabled();
    EXPECT_TRUE(sync->enabled());
    EXPECT_FALSE(sync->lastError());
    EXPECT_EQ(store.items.at(identifierOf(a)).fields.title, QStringLiteral("Call Sam"));
    EXPECT_EQ(sync->listsNote(),
        QStringLiteral("The task list “Broken list” could not be read: Backend factory for source “broken” and "
                       "extension “Task List” cannot be found. It is left out until it can be read."));
    store.editElsewhere(identifierOf(a), QStringLiteral("Call Sam"), true);
    EXPECT_TRUE(app->task(a)->done);
}

} // namespace

TEST_F(RemindersSyncTest, NothingIsPulledPushedOrKeptBeforeTheDocumentIsRead)
{
    const QUuid milk = add("Buy milk tomorrow at 5pm");
    startEnabled();
    const QString milkReminder = identifierOf(milk);
    sync.reset();
    app->saveNow();

    // The next start reads the document on another thread, which the test holds.
    test::HeldReading held;
    app = std::make_unique<AppStore>(
        clock, scheduler, [] { return newYork; }, home.path() / "data", alerts, held.background());
    store.items.at(milkReminder).completed = true; // done elsewhere meanwhile
    const std::size_t batches = store.batches.size();
    start();
    scheduler.advance(10s);
    // The empty document of a store still reading is no deletion of the linked task.
    EXPECT_EQ(store.batches.size(), batches);
    EXPECT_FALSE(sync->links().kept);
    EXPECT_FALSE(prefs.boolValue(RemindersSync::keptKey, false));
    EXPECT_FALSE(sync->lastError());
    EXPECT_TRUE(store.items.contains(milkReminder));

    held.run();
    scheduler.runPosted();
    settle();
    // Once it is in, the pull takes over the completion and nothing was removed.
    ASSERT_TRUE(app->task(milk));
    EXPECT_TRUE(app->task(milk)->done);
    EXPECT_FALSE(sync->links().kept);
    EXPECT_EQ(identifierOf(milk), milkReminder);
    EXPECT_TRUE(store.items.contains(milkReminder));
}
