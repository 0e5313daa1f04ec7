/*
 * Tests the two-way sync between tasks and reminders through its planning functions, with an
 * in-memory map in place of the task lists. A pull plan names what tasks take over from their
 * reminders, a push plan what to write and remove there. The plans leave ReminderLinks alone; the
 * settle calls record the outcome in it afterwards. Its map ties a task key to a reminder
 * identifier, where an empty one is a tombstone; pushed holds the fingerprint last written, and
 * agreed the state both sides last shared.
 */
#include "HalvexCore/Calendar/ReminderLinks.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// An empty literal compares equal to QString(), since Qt's comparison does not tell null from
// empty. Either form can therefore stand for a tombstone in the expected maps.
QString operator""_s(const char* text, std::size_t size)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(size));
}

// A fixed time zone and locale keep the due dates and alarms the same on every machine.
const Calendar newYork = Calendar::make("America/New_York", "en_US");
// Fingerprints depend on the seed. The planner and the expected values have to share this one, or
// an unchanged task would look changed.
constexpr std::uint64_t seed = 42;

Date at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return newYork.date(y, mo, d, h, mi).value();
}

TaskItem task(int n, const char* title, bool done = false)
{
    TaskItem t;
    // The number fills the last group of the UUID, padded to twelve digits: 7 gives
    // ...-000000000007. The same number gives the same id, which is how a test ties a task to its
    // key, and larger numbers give keys that sort later.
    t.id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    t.title = QString::fromUtf8(title);
    t.done = done;
    return t;
}

QString key(int n)
{
    // The key comes from the id alone, so the empty title does not matter.
    return Reminders::taskKey(task(n, "").id);
}

// The task lists, reduced to what the sync reads.
struct FakeLists {
    std::map<QString, RemoteReminder> reminders;
    int nextID = 1;

    void add(const QString& identifier, const QString& title, bool completed = false, const QString& list = QString())
    {
        // Adding an identifier a second time replaces the reminder. Tests use this to play an edit
        // made on the reminder's side.
        reminders[identifier] = RemoteReminder{ identifier, title, completed, list };
    }
    ReminderLookup lookup() const
    {
        // The function reads the map at the time of the call, so it sees reminders added later,
        // and it must not outlive this object.
        return [this](const QString& identifier) -> std::optional<RemoteReminder> {
            const auto found = reminders.find(identifier);
            return found == reminders.end() ? std::nullopt : std::optional<RemoteReminder>(found->second);
        };
    }
    std::function<QString()> names()
    {
        // The counter lives in the struct, so a later plan does not get a name that an earlier
        // plan has used.
        return [this] { return QStringLiteral("new-%1").arg(nextID++); };
    }
};

// Leaves pushed, agreed and the other members at their defaults, as for links that were never
// settled.
ReminderLinks linksOf(ReminderMap map)
{
    ReminderLinks links;
    links.map = std::move(map);
    return links;
}

// Only plans: nothing is written to the fake lists. A test that needs a pushed reminder to exist
// there has to add it itself.
PushPlan plan(const AppData& data, const ReminderLinks& links, FakeLists& lists, bool documentFailed = false)
{
    return Reminders::planPush(data, documentFailed, links, lists.lookup(), newYork, lists.names(), seed);
}

// Collects the identifiers a task list would report back if each removal and write succeeded.
// Removals without an identifier have no reminder behind them and so nothing to confirm.
std::set<QString> everything(const PushPlan& p)
{
    std::set<QString> out;
    for (const auto& r : p.removals) {
        if (r.identifier)
            out.insert(*r.identifier);
    }
    for (const auto& w : p.writes)
        out.insert(w.identifier);
    return out;
}

TEST(ReminderKeys, UpperCaseWithoutBraces)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2a3b-0d4e-4f5a-8b9c-0a1b2c3d4e5f}"));
    // QUuid's own toString gives lower case in braces. Links are looked up by the exact text, so
    // the key's form must not drift.
    EXPECT_EQ(Reminders::taskKey(id).toStdString(), "6F1C2A3B-0D4E-4F5A-8B9C-0A1B2C3D4E5F");
}

TEST(ReminderFingerprint, CoversThePushedFieldsOnly)
{
    TaskItem base = task(1, "Buy milk");
    base.due = at(2025, 3, 5, 9);
    // The order matters: the webLink change below replaces index 1, while index 0 is a local file,
    // which is not part of the fingerprint.
    base.attachments = { QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")), QUrl(QStringLiteral("https://a.example")) };
    const std::uint64_t fp = Reminders::fingerprint(base, seed);

    // Each entry changes one field on a fresh copy of the base task, so a failure names the field
    // that the fingerprint misses.
    const std::vector<std::pair<const char*, std::function<void(TaskItem&)>>> changes{
        { "title", [](TaskItem& t) { t.title += u'!'; } },
        { "due", [](TaskItem& t) { t.due = *t.due + 1min; } },
        { "noDue", [](TaskItem& t) { t.due.reset(); } },
        { "hasTime", [](TaskItem& t) { t.hasTime = true; } },
        { "done", [](TaskItem& t) { t.done = true; } },
        { "remind", [](TaskItem& t) { t.remind = true; } },
        { "webLink", [](TaskItem& t) { t.attachments[1] = QUrl(QStringLiteral("https://b.example")); } },
    };
    for (const auto& [name, change] : changes) {
        TaskItem changed = base;
        change(changed);
        EXPECT_NE(Reminders::fingerprint(changed, seed), fp) << name;
    }
    // These fields do not reach the reminder. If one of them moved the fingerprint, a push would
    // write a reminder whose content is the same.
    const std::vector<std::pair<const char*, std::function<void(TaskItem&)>>> ignored{
        { "id", [](TaskItem& t) { t.id = QUuid::createUuid(); } },
        { "createdAt", [](TaskItem& t) { t.createdAt += 1h; } },
        { "completedAt", [](TaskItem& t) { t.completedAt = at(2025, 1, 1); } },
        { "fileAttachment", [](TaskItem& t) { t.attachments.push_back(QUrl::fromLocalFile(QStringLiteral("/b"))); } },
    };
    for (const auto& [name, change] : ignored) {
        TaskItem changed = base;
        change(changed);
        EXPECT_EQ(Reminders::fingerprint(changed, seed), fp) << name;
    }
}

TEST(ReminderFieldsOfTask, DueAlarmAndLink)
{
    TaskItem t = task(1, "Call");
    // The fields compared are title, due date, alarm, completion and link, in this order.
    EXPECT_EQ(Reminders::fields(t, newYork), (ReminderFields{ QStringLiteral("Call"), {}, {}, false, {} }));

    t.due = at(2025, 3, 5);
    t.remind = true; // without a time: no alarm
    t.attachments = { QUrl::fromLocalFile(QStringLiteral("/x")) };
    // Without a time the due date carries no hour and minute, and the local file is not taken as
    // the link.
    EXPECT_EQ(Reminders::fields(t, newYork),
        (ReminderFields{ QStringLiteral("Call"), ReminderDue{ 2025, 3, 5, {}, {} }, {}, false, {} }));

    t.due = at(2025, 3, 5, 17, 30);
    t.hasTime = true;
    t.done = true;
    t.attachments.push_back(QUrl(QStringLiteral("https://a.example/x")));
    t.attachments.push_back(QUrl(QStringLiteral("https://b.example/y")));
    // With a time, the alarm falls on the due moment itself, 17:30. The link is the first
    // attachment that is not a local file, so the second web address is dropped.
    EXPECT_EQ(Reminders::fields(t, newYork),
        (ReminderFields{ QStringLiteral("Call"), ReminderDue{ 2025, 3, 5, 17, 30 }, at(2025, 3, 5, 17, 30), true,
            QUrl(QStringLiteral("https://a.example/x")) }));
}

TEST(ReminderMapPreference, OnlyAnObjectOfStrings)
{
    // nlohmann::json reads braces holding pairs with a string in front as an object, so this is
    // {"A": "x", "B": ""}. The empty value must survive the round trip, because it is a tombstone.
    const nlohmann::json good = { { "A", "x" }, { "B", "" } };
    EXPECT_EQ(Reminders::mapFromJson(&good), (ReminderMap{ { "A"_s, "x"_s }, { "B"_s, ""_s } }));
    EXPECT_EQ(Reminders::mapToJson(Reminders::mapFromJson(&good)), good);
    const nlohmann::json mixed = { { "A", "x" }, { "B", 3 } };
    // One value of the wrong type rejects the whole map, the valid "A" included. The agreed
    // states, tested further down, lose just the entries that do not fit.
    EXPECT_TRUE(Reminders::mapFromJson(&mixed).empty());
    const nlohmann::json list = nlohmann::json::array({ "A" });
    EXPECT_TRUE(Reminders::mapFromJson(&list).empty());
    EXPECT_TRUE(Reminders::mapFromJson(nullptr).empty());
}

TEST(ReminderListChoice, StoredThenByTitleThenNew)
{
    using Kind = ListChoice::Kind;
    const std::vector<ReminderList> lists{ { "work"_s, "Work"_s, true }, { "old"_s, "Halvex"_s, true },
        { "o1"_s, "Orvane"_s, true }, { "o2"_s, "Orvane"_s, true }, { "ro"_s, "Halvex"_s, false } };

    // A stored identifier that still exists wins over any title, and as it is already stored there
    // is nothing to save.
    ListChoice c = Reminders::chooseList(lists, QStringLiteral("o2"));
    EXPECT_EQ(c.kind, Kind::use);
    EXPECT_EQ(c.identifier, QStringLiteral("o2"));
    EXPECT_FALSE(c.storeIdentifier);

    // The stored list no longer exists, so titles decide. "old" is taken although two lists titled
    // Orvane follow it, and it is to be renamed and its identifier saved.
    c = Reminders::chooseList(lists, QStringLiteral("gone"));
    EXPECT_EQ(c.identifier, QStringLiteral("old"));
    EXPECT_TRUE(c.rename);
    EXPECT_TRUE(c.storeIdentifier);

    c = Reminders::chooseList({ lists[0], lists[2], lists[3] }, std::nullopt);
    EXPECT_EQ(c.identifier, QStringLiteral("o1")); // the first of two in the store's order
    EXPECT_FALSE(c.rename);

    // The title is the same as that of "old"; the false flag in the list is what rules out the
    // rename here.
    c = Reminders::chooseList({ lists[4] }, std::nullopt);
    EXPECT_EQ(c.identifier, QStringLiteral("ro")); // adopted under its old title
    EXPECT_FALSE(c.rename);

    // The title "Work" matches neither name, so no existing list is taken over and a new one is
    // asked for.
    EXPECT_EQ(Reminders::chooseList({ lists[0] }, std::nullopt).kind, Kind::create);
}

TEST(RemindersPull, AdoptsCompletionAndTrimmedTitles)
{
    AppData data;
    data.tasks
        = { task(1, "Milk"), task(2, "Bread"), task(3, "Eggs", true), task(4, "Jam"), task(5, "Tea"), task(6, "Rice") };
    FakeLists lists;
    lists.add("r1"_s, "Milk"_s, true); // completed there
    lists.add("r2"_s, "  Brown bread \n"_s); // renamed with spaces around
    lists.add("r3"_s, "Eggs"_s, false); // un-completed there
    lists.add("r4"_s, " \t "_s); // renamed to white space only
    lists.add("r5"_s, "Tea"_s); // unchanged
    // No agreed states are set here, so any difference counts as a change of the reminder. The
    // last three keys have no task: one with an identifier, one tombstone and one that is no UUID.
    const ReminderMap map{ { key(1), "r1"_s }, { key(2), "r2"_s }, { key(3), "r3"_s }, { key(4), "r4"_s },
        { key(5), "r5"_s }, { key(6), "gone"_s }, { key(7), "r7"_s }, { key(8), ""_s }, { "not-a-uuid"_s, "r1"_s } };

    const PullPlan pull = Reminders::planPull(linksOf(map), data, lists.lookup());
    // Six tasks give three adoptions: the title of 4 trims to nothing and is ignored, 5 is equal
    // on both sides, and 6 has no reminder to read.
    ASSERT_EQ(pull.adoptions.size(), 3u);
    EXPECT_EQ(pull.adoptions[0].key, key(1));
    EXPECT_TRUE(pull.adoptions[0].done);
    // An adoption carries a title only when the title changes, but its completion is the full
    // value the task should have, not a flag for a change.
    EXPECT_FALSE(pull.adoptions[0].title);
    EXPECT_EQ(pull.adoptions[1].key, key(2));
    EXPECT_FALSE(pull.adoptions[1].done);
    EXPECT_EQ(pull.adoptions[1].title, QStringLiteral("Brown bread"));
    EXPECT_EQ(pull.adoptions[2].key, key(3));
    EXPECT_FALSE(pull.adoptions[2].done);
    // Only a linked task whose reminder is gone; a key without a task waits for the push.
    EXPECT_EQ(pull.tombstones, std::vector<QString>{ key(6) });
}

TEST(RemindersPush, WritesNewChangedAndCompletedTasks)
{
    AppData data;
    data.tasks = { task(1, "New"), task(2, "Done, never linked", true), task(3, "Linked, changed", true),
        task(4, "Linked, unchanged"), task(5, "Tombstoned"), task(6, "Linked, reminder vanished") };
    FakeLists lists;
    lists.add("r3"_s, "Linked, changed"_s);
    lists.add("r4"_s, "Linked, unchanged"_s);
    ReminderLinks links;
    links.map = { { key(3), "r3"_s }, { key(4), "r4"_s }, { key(5), ""_s }, { key(6), "r6"_s } };
    // The index counts from zero, so tasks[3] is task 4. It is the one task with a matching
    // fingerprint, which keeps it out of the writes.
    links.pushed = { { key(4), Reminders::fingerprint(data.tasks[3], seed) } };

    const PushPlan p = plan(data, links, lists);
    EXPECT_FALSE(p.deletionsSkipped);
    // The tombstoned task 5 is still in the document. It is neither written again nor removed.
    EXPECT_TRUE(p.removals.empty());
    ASSERT_EQ(p.writes.size(), 3u);
    EXPECT_EQ(p.writes[0].key, key(1));
    EXPECT_TRUE(p.writes[0].isNew);
    EXPECT_EQ(p.writes[1].key, key(3));
    EXPECT_EQ(p.writes[1].identifier, QStringLiteral("r3"));
    EXPECT_FALSE(p.writes[1].isNew);
    EXPECT_TRUE(p.writes[1].fields.completed);
    EXPECT_EQ(p.writes[2].key, key(6)); // written again as a new reminder
    EXPECT_TRUE(p.writes[2].isNew);
    ASSERT_EQ(p.adopted.size(), 1u);
    // A task already done and without a link gets no reminder. The plan lists its fingerprint, so
    // that a later change to the task can be noticed.
    EXPECT_EQ(p.adopted[0].first, key(2));

    // The settle calls return whether the map changed. Here only a fingerprint is recorded, hence
    // false, although the next line finds it in pushed.
    EXPECT_FALSE(links.settlePlanned(p));
    EXPECT_EQ(links.pushed.at(key(2)), Reminders::fingerprint(data.tasks[1], seed));
    EXPECT_TRUE(links.settleConfirmed(p, everything(p)));
    EXPECT_EQ(links.map.at(key(1)), p.writes[0].identifier);
    // The vanished r6 is replaced by the identifier of the new reminder, so the task does not stay
    // tied to the one that is gone.
    EXPECT_EQ(links.map.at(key(6)), p.writes[2].identifier);
    EXPECT_FALSE(links.map.contains(key(2)));
    EXPECT_EQ(links.map.at(key(5)), QString());

    // Nothing changed since: the next push writes nothing.
    const PushPlan again = plan(data, links, lists);
    // The new reminders were not added to the fake lists, yet nothing is written: a matching
    // fingerprint settles the matter without asking whether the reminder still exists.
    EXPECT_TRUE(again.writes.empty());
}

TEST(RemindersPush, UncompletingAnUnlinkedDoneTaskCreatesItsReminder)
{
    AppData data;
    data.tasks = { task(1, "x", true) };
    FakeLists lists;
    ReminderLinks links;
    // Records the fingerprint of the done task without making a link.
    links.settlePlanned(plan(data, links, lists));
    EXPECT_TRUE(plan(data, links, lists).writes.empty());
    // Now the fingerprint differs from the recorded one and the task is open, so a reminder is
    // due. With no link to reuse, it has to be a new one.
    data.tasks[0].done = false;
    const PushPlan p = plan(data, links, lists);
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_TRUE(p.writes[0].isNew);
}

TEST(RemindersPush, RemovesRemindersOfDeletedTasksAndDropsTombstones)
{
    AppData data;
    data.tasks = { task(1, "kept") };
    FakeLists lists;
    lists.add("r2"_s, "deleted"_s);
    ReminderLinks links;
    // Four situations: a tombstone whose task exists stays, a live link without a task leads to a
    // removal, a tombstone without a task is dropped, and so is a link whose reminder is already
    // gone.
    links.map = { { key(1), ""_s }, { key(2), "r2"_s }, { key(3), ""_s }, { key(4), "already gone"_s } };
    // The numbers are arbitrary. They show that fingerprints leave together with their links.
    links.pushed = { { key(2), 1 }, { key(4), 2 } };

    const PushPlan p = plan(data, links, lists);
    ASSERT_EQ(p.removals.size(), 3u);
    EXPECT_EQ(p.removals[0].identifier, QStringLiteral("r2"));
    // A removal without an identifier drops a link and has no reminder to delete.
    EXPECT_FALSE(p.removals[1].identifier);
    EXPECT_FALSE(p.removals[2].identifier);
    // Links with nothing to remove go at once; the reminder's link when the list confirms.
    EXPECT_TRUE(links.settlePlanned(p));
    EXPECT_EQ(links.map, (ReminderMap{ { key(1), ""_s }, { key(2), "r2"_s } }));
    // The link to r2 must wait for this confirmation. If it were dropped earlier, a failed removal
    // would leave a reminder that no link leads to.
    EXPECT_TRUE(links.settleConfirmed(p, { QStringLiteral("r2") }));
    EXPECT_EQ(links.map, (ReminderMap{ { key(1), ""_s } }));
    EXPECT_TRUE(links.pushed.empty());
}

// A document that failed to load, or one without a task while links exist, never
// removes reminders.
TEST(RemindersPush, KeepsRemindersWhenTheDocumentLooksUnloaded)
{
    FakeLists lists;
    lists.add("r1"_s, "a"_s);
    ReminderLinks links;
    links.map = { { key(1), "r1"_s } };

    // No tasks at all while a link exists is taken for a document that did not load, even without
    // the failure flag.
    const PushPlan empty = plan(AppData{}, links, lists);
    EXPECT_TRUE(empty.deletionsSkipped);
    EXPECT_TRUE(empty.removals.empty());

    AppData other;
    other.tasks = { task(2, "b") };
    // Here the document does hold a task, so it is the failure flag alone that holds back the
    // removal.
    const PushPlan failed = plan(other, links, lists, true);
    EXPECT_TRUE(failed.deletionsSkipped);
    EXPECT_TRUE(failed.removals.empty());
    EXPECT_EQ(failed.writes.size(), 1u); // the tasks it has are still written

    // The same data without the flag: task 1 is now taken as deleted, and its reminder is to be
    // removed.
    const PushPlan fine = plan(other, links, lists);
    EXPECT_FALSE(fine.deletionsSkipped);
    EXPECT_EQ(fine.removals.size(), 1u);

    // Without links, an empty document has nothing to keep.
    EXPECT_FALSE(plan(AppData{}, ReminderLinks{}, lists).deletionsSkipped);
}

// A write the task lists did not confirm is not recorded: the task stays
// unlinked (or keeps its old fingerprint) and is written again next time.
TEST(RemindersPush, UnconfirmedWritesAreTriedAgain)
{
    AppData data;
    data.tasks = { task(1, "new"), task(2, "changed") };
    FakeLists lists;
    lists.add("r2"_s, "before"_s);
    ReminderLinks links;
    links.map = { { key(2), "r2"_s } };
    // An arbitrary value that differs from the real fingerprint, so that task 2 counts as changed.
    links.pushed = { { key(2), 7 } };

    const PushPlan p = plan(data, links, lists);
    ASSERT_EQ(p.writes.size(), 2u);
    // An empty set means that nothing was confirmed, so links and fingerprints have to stay as
    // they were.
    EXPECT_FALSE(links.settleConfirmed(p, {}));
    EXPECT_EQ(links.map, (ReminderMap{ { key(2), "r2"_s } }));
    EXPECT_EQ(links.pushed.at(key(2)), 7u);

    const PushPlan retry = plan(data, links, lists);
    ASSERT_EQ(retry.writes.size(), 2u);
    // Task 1 has no link yet and is planned as new again, while task 2 goes to the reminder it
    // already had.
    EXPECT_TRUE(retry.writes[0].isNew);
    EXPECT_EQ(retry.writes[1].identifier, QStringLiteral("r2"));

    // Half confirmed: only the confirmed one is recorded.
    EXPECT_FALSE(links.settleConfirmed(retry, { QStringLiteral("r2") }));
    // The fingerprint is taken from the plan, so it describes what was written even if the task
    // has been edited in the meantime.
    EXPECT_EQ(links.pushed.at(key(2)), retry.writes[1].fingerprint);
    EXPECT_FALSE(links.map.contains(key(1)));
}

TEST(RemindersPush, ATaskIdTwiceIsWrittenOnce)
{
    AppData data;
    data.tasks = { task(1, "first"), task(1, "copy") };
    FakeLists lists;
    const PushPlan p = plan(data, ReminderLinks{}, lists);
    ASSERT_EQ(p.writes.size(), 1u);
    // The first task in document order wins. Two writes under one key would create two reminders,
    // and the map could hold only one of them.
    EXPECT_EQ(p.writes[0].fields.title, QStringLiteral("first"));
}

TEST(ReminderLinksTombstone, OnlyALiveLink)
{
    ReminderLinks links;
    links.map = { { key(1), "r1"_s }, { key(2), ""_s } };
    // A tombstone empties the identifier instead of erasing the entry. Without the entry, the next
    // push would take the task for an unlinked one and create its reminder again.
    EXPECT_TRUE(links.tombstone(key(1)));
    // False for a link that is already a tombstone and for a key that has none; neither call adds
    // an entry.
    EXPECT_FALSE(links.tombstone(key(2)));
    EXPECT_FALSE(links.tombstone(key(3)));
    EXPECT_EQ(links.map, (ReminderMap{ { key(1), ""_s }, { key(2), ""_s } }));
}

} // namespace

// A pull takes over only what the reminder changed since both sides last
// agreed; what changed only here is waiting for its push and stays.
TEST(RemindersPull, AdoptsOnlyWhatTheReminderChangedSinceTheAgreedState)
{
    struct Case {
        const char* what;
        bool taskDone;
        const char* taskTitle;
        bool remoteDone;
        const char* remoteTitle;
        // Empty when both sides have not agreed on any state yet; then a difference counts as the
        // reminder's change.
        std::optional<AgreedReminder> agreed;
        bool adopted;
        bool done; // the task's completion after the adoption
        // Empty when the adoption leaves the task's title alone.
        std::optional<QString> title;
    };
    const AgreedReminder open{ "Milk"_s, false, "orvane"_s };
    // The reminder is compared with the agreed state, not just with the task. In the first row it
    // still equals the agreed "Milk", open, so the task's completion stays. In the fifth its title
    // differs and is taken over, while the completion stays true from the task. In the sixth the
    // reminder did change, but the task already matches.
    const Case cases[] = {
        { "completed here, not pushed yet", true, "Milk", false, "Milk", open, false, true, std::nullopt },
        { "reopened here, not pushed yet", false, "Milk", true, "Milk", AgreedReminder{ "Milk"_s, true, "orvane"_s },
            false, false, std::nullopt },
        { "renamed here, not pushed yet", false, "Oat milk", false, "Milk", open, false, false, std::nullopt },
        { "completed there", false, "Milk", true, "Milk", open, true, true, std::nullopt },
        { "renamed there while completed here", true, "Milk", false, " Oat milk ", open, true, true, "Oat milk"_s },
        { "the same on both sides", true, "Milk", true, "Milk", open, false, true, std::nullopt },
        { "never agreed: the reminder wins", true, "Milk", false, "Oat milk", std::nullopt, true, false, "Oat milk"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data;
        data.tasks = { task(1, c.taskTitle, c.taskDone) };
        FakeLists lists;
        lists.add("r1"_s, QString::fromUtf8(c.remoteTitle), c.remoteDone, "orvane"_s);
        ReminderLinks links = linksOf({ { key(1), "r1"_s } });
        // Without an agreed state the key has to stay absent, since a default entry would read as
        // agreement on an empty title.
        if (c.agreed)
            links.agreed[key(1)] = *c.agreed;

        const PullPlan pull = Reminders::planPull(links, data, lists.lookup());
        ASSERT_EQ(pull.adoptions.size(), c.adopted ? 1u : 0u);
        if (c.adopted) {
            EXPECT_EQ(pull.adoptions[0].done, c.done);
            EXPECT_EQ(pull.adoptions[0].title, c.title);
        }
        // What the reminder holds is agreed from now on.
        links.settlePulled(pull, seed);
        // The agreed title is the trimmed one, and it is recorded in the rows without an adoption
        // too.
        const QString trimmed = QString::fromUtf8(c.remoteTitle).trimmed();
        EXPECT_EQ(links.agreed.at(key(1)), (AgreedReminder{ trimmed, c.remoteDone, "orvane"_s }));
    }
}

// A change here and another there before the push: the pull takes over what
// changed there, and the push after it still writes what changed here, and
// writes nothing when only the reminder changed.
TEST(RemindersPull, AChangeWaitingForItsPushIsStillPushedAfterAPullTakesOverAnother)
{
    struct Case {
        const char* what;
        // The edit made to the task after the first push and before the pull.
        std::function<void(TaskItem&)> here;
        const char* remoteTitle;
        bool remoteDone;
        const char* title; // the task's, after the pull
        bool done;
        // Whether the push after the pull has something left to write.
        bool pushed;
    };
    const Case cases[] = {
        { "completed here, renamed there", [](TaskItem& t) { t.done = true; }, "Oat milk", false, "Oat milk", true,
            true },
        { "renamed here, completed there", [](TaskItem& t) { t.title = "Oat milk"_s; }, "Milk", true, "Oat milk", true,
            true },
        { "given a date here, completed there", [](TaskItem& t) { t.due = at(2025, 3, 6); }, "Milk", true, "Milk", true,
            true },
        { "nothing here, completed there", [](TaskItem&) {}, "Milk", true, "Milk", true, false },
        { "nothing here, renamed there", [](TaskItem&) {}, " Oat milk ", false, "Oat milk", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data;
        data.tasks = { task(1, "Milk") };
        FakeLists lists;
        ReminderLinks links;
        // The first push creates the link, the fingerprint and the agreed state "Milk", open, from
        // which both sides then move apart.
        const PushPlan first = plan(data, links, lists);
        links.settleConfirmed(first, everything(first), "orvane"_s);
        const QString id = first.writes.at(0).identifier;

        c.here(data.tasks[0]);
        // This is the first time the reminder appears in the fake lists, already with the change
        // made there, because planning did not create it.
        lists.add(id, QString::fromUtf8(c.remoteTitle), c.remoteDone, "orvane"_s);
        const PullPlan pull = Reminders::planPull(links, data, lists.lookup());
        // Applies the plan to the task by hand, since planPull only describes the changes.
        // Completion is assigned each time, the title only when the plan has one.
        for (const PullPlan::Adoption& adoption : pull.adoptions) {
            data.tasks[0].done = adoption.done;
            if (adoption.title)
                data.tasks[0].title = *adoption.title;
        }
        // Also brings the stored fingerprint up to date with what was taken over. Without that, a
        // completion made in the reminder would be pushed straight back, and the last two rows
        // would fail.
        links.settlePulled(pull, seed);
        EXPECT_EQ(data.tasks[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(data.tasks[0].done, c.done);

        const PushPlan next = plan(data, links, lists);
        ASSERT_EQ(next.writes.size(), c.pushed ? 1u : 0u);
        if (c.pushed) {
            EXPECT_EQ(next.writes[0].identifier, id);
            // The write carries the merged task. In the first row that is the title from the
            // reminder together with the completion made here.
            EXPECT_EQ(next.writes[0].fields, Reminders::fields(data.tasks[0], newYork));
        }
    }
}

TEST(RemindersPush, AConfirmedWriteIsTheAgreedState)
{
    AppData data;
    data.tasks = { task(1, "New"), task(2, " Moved ", true) };
    FakeLists lists;
    // The linked reminder lies in another list than the one the push is settled with.
    lists.add("r2"_s, "Moved"_s, false, "personal"_s);
    ReminderLinks links = linksOf({ { key(2), "r2"_s } });
    const PushPlan p = plan(data, links, lists);
    ASSERT_EQ(p.writes.size(), 2u);
    links.settleConfirmed(p, everything(p), "orvane"_s);
    EXPECT_EQ(links.agreed.at(key(1)), (AgreedReminder{ "New"_s, false, "orvane"_s }));
    // An existing reminder keeps its own list, "personal"; the list passed to settleConfirmed goes
    // to the new one. The title is agreed in trimmed form, so a pull does not see the spaces as a
    // difference.
    EXPECT_EQ(links.agreed.at(key(2)), (AgreedReminder{ "Moved"_s, true, "personal"_s }));
    // A pull of the same state takes over nothing and agrees on nothing new.
    lists.add("r2"_s, "Moved"_s, true, "personal"_s);
    // Puts both reminders into the state the push should have left, with the new one under its
    // planned identifier.
    lists.add(p.writes[0].identifier, "New"_s, false, "orvane"_s);
    const PullPlan pull = Reminders::planPull(links, data, lists.lookup());
    EXPECT_TRUE(pull.adoptions.empty());
    // Empty because each state equals the one already recorded.
    EXPECT_TRUE(pull.agreed.empty());
}

TEST(ReminderAgreedPreference, RoundTripsAndLeavesOutOtherShapes)
{
    // The second entry checks that empty strings and false come back as values and are not left
    // out.
    const AgreedMap agreed{ { key(1), { "Milk"_s, true, "orvane"_s } }, { key(2), { ""_s, false, ""_s } } };
    const nlohmann::json stored = Reminders::agreedToJson(agreed);
    EXPECT_EQ(Reminders::agreedFromJson(&stored), agreed);

    // Each entry is judged by itself: B has a number as its title, C lacks the list and D is no
    // object, so A alone remains.
    const nlohmann::json mixed = nlohmann::json::parse(R"({
        "A": {"title": "ok", "completed": false, "list": "l"},
        "B": {"title": 3, "completed": false, "list": "l"},
        "C": {"title": "no list", "completed": true},
        "D": "text"
    })");
    EXPECT_EQ(Reminders::agreedFromJson(&mixed), (AgreedMap{ { "A"_s, { "ok"_s, false, "l"_s } } }));
    const nlohmann::json list = nlohmann::json::array();
    EXPECT_TRUE(Reminders::agreedFromJson(&list).empty());
    EXPECT_TRUE(Reminders::agreedFromJson(nullptr).empty());
}

// Once the document looked unloaded, links of missing tasks are kept, also
// when tasks are added later, until every linked task is back or the user
// released or unlinked them.
TEST(ReminderLinksKept, KeptUntilEveryLinkedTaskIsBackOrReleased)
{
    FakeLists lists;
    lists.add("r1"_s, "a"_s);
    lists.add("r2"_s, "b"_s);
    // Two live links and one tombstone; a tombstone has no reminder to protect.
    ReminderLinks links = linksOf({ { key(1), "r1"_s }, { key(2), "r2"_s }, { key(3), ""_s } });

    // A loaded document that holds its tasks keeps nothing.
    AppData full;
    full.tasks = { task(1, "a"), task(2, "b") };
    EXPECT_FALSE(links.keepIfUnloaded(full, false));
    // Returns true as it sets kept. From then on the flag holds back removals, even in a plan for
    // a document that has tasks again.
    EXPECT_TRUE(links.keepIfUnloaded(AppData{}, false));
    EXPECT_TRUE(links.kept);

    AppData one;
    one.tasks = { task(9, "added later") };
    // Tasks 1 and 2 are still missing, and an unrelated new task is no sign that the document is
    // whole again.
    EXPECT_FALSE(links.reviewKept(one, false));
    PushPlan p = plan(one, links, lists);
    EXPECT_TRUE(p.deletionsSkipped);
    ASSERT_EQ(p.removals.size(), 1u); // only the tombstone goes
    EXPECT_EQ(p.removals[0].key, key(3));
    EXPECT_EQ(p.writes.size(), 1u);

    // A released key may be removed although kept is still set; r2 stays protected.
    links.release({ key(1) });
    EXPECT_FALSE(links.reviewKept(one, false));
    p = plan(one, links, lists);
    ASSERT_EQ(p.removals.size(), 2u);
    // The released reminder now stands before the tombstone. Removals are still reported as
    // skipped because of r2.
    EXPECT_EQ(p.removals[0].identifier, "r1"_s);
    EXPECT_TRUE(p.deletionsSkipped);

    // Drops the link without a removal, so the reminder r2 stays in its list.
    EXPECT_TRUE(links.unlink({ key(2) }));
    // What is left in the map is the released key 1 and the tombstone 3. Neither holds the state
    // up, so it ends and the set of released keys is emptied with it.
    EXPECT_TRUE(links.reviewKept(one, false));
    EXPECT_FALSE(links.kept);
    EXPECT_TRUE(links.released.empty());

    // Every linked task back in the document ends it too.
    ReminderLinks again = linksOf({ { key(1), "r1"_s } });
    again.kept = true;
    // A document that failed to load proves nothing, even if it seems to hold each linked task.
    EXPECT_FALSE(again.reviewKept(full, true)); // not while the document failed
    EXPECT_TRUE(again.reviewKept(full, false));
}
