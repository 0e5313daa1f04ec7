/*
 * Keeps tasks and reminders in step through links from a task's key to a reminder's identifier; an
 * empty identifier is a tombstone, a task that gets no reminder. planPull and planPush compute
 * plans without touching the links, and the ReminderLinks methods then record the outcome:
 * settlePlanned what needs no confirmation, settleConfirmed what was confirmed, settlePulled what
 * a pull saw. The agreed state lets a pull tell which side changed a field, and the pushed
 * fingerprints let a push skip unchanged tasks.
 */
#include "HalvexCore/Calendar/ReminderLinks.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <random>
#include <set>

namespace halvex::Reminders {

namespace {

// QUuid prints lower case, and keys are compared as plain strings, so a key spelled any other way
// would not match its link.
QString keyOf(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// FNV-1a over the fields' bytes, started from a seed and mixed at the end.
class Hasher {
public:
    explicit Hasher(std::uint64_t seed) : m_state(0xcbf29ce484222325ull ^ seed) { }

    void bytes(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_state ^= p[i];
            m_state *= 0x100000001b3ull;
        }
    }
    // Feeds all eight bytes in memory order, so the hash depends on the machine's byte order.
    void number(std::uint64_t value) { bytes(&value, sizeof value); }
    void flag(bool value) { number(value ? 1 : 0); }
    void text(const QString& value)
    {
        // The length first, so that neighbouring fields cannot trade characters.
        number(static_cast<std::uint64_t>(value.size()));
        bytes(value.constData(), static_cast<std::size_t>(value.size()) * sizeof(QChar));
    }

    std::uint64_t finish() const
    {
        std::uint64_t z = m_state + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t m_state;
};

// Both fingerprint overloads come through here, so a task and the SyncedTask made from it hash
// alike. The 1 or 0 ahead of an optional field keeps absence apart from a value: a due date whose
// count is 0 feeds 1 and 0, a missing one just 0. A change to a field left out here would not
// cause a push.
std::uint64_t fingerprintOf(const QString& title, const std::optional<Date>& due, bool hasTime, bool done, bool remind,
    const std::optional<QUrl>& link, std::uint64_t seed)
{
    Hasher h(seed);
    h.text(title);
    if (due) {
        h.number(1);
        h.number(static_cast<std::uint64_t>(due->time_since_epoch().count()));
    } else {
        h.number(0);
    }
    h.flag(hasTime);
    h.flag(done);
    h.flag(remind);
    if (link) {
        h.number(1);
        h.text(link->toString(QUrl::FullyEncoded));
    } else {
        h.number(0);
    }
    return h.finish();
}

bool isTaskKey(const QString& key)
{
    // Malformed text parses to the null id, so it is refused along with the null id itself.
    return !QUuid::fromString(key).isNull();
}

std::set<QString> taskKeys(const AppData& data)
{
    std::set<QString> keys;
    for (const TaskItem& task : data.tasks)
        keys.insert(keyOf(task.id));
    return keys;
}

// A document that failed to load, or holds no task while links exist, says
// nothing about which tasks were deleted.
bool trusted(const AppData& data, bool documentFailed, const ReminderMap& map)
{
    return !documentFailed && !(data.tasks.empty() && !map.empty());
}

// Whether a link's reminder that was not found is really gone: the lists can
// tell unless the one it was last seen in, or any one when that is not known,
// cannot be read now.
bool canTellGone(const AgreedMap& agreed, const QString& key, const std::set<QString>& unreadableLists)
{
    if (unreadableLists.empty())
        return true;
    const auto found = agreed.find(key);
    if (found == agreed.end() || found->second.list.isEmpty())
        return false;
    return !unreadableLists.contains(found->second.list);
}

} // namespace

QString taskKey(const QUuid& id)
{
    return keyOf(id);
}

// Drawn once per process, on the first call, so fingerprints made with it can be compared only
// within the same run.
std::uint64_t fingerprintSeed()
{
    static const std::uint64_t seed = [] {
        std::random_device device;
        // The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
        return (std::uint64_t(device()) << 32) ^ device();
    }();
    return seed;
}

std::uint64_t fingerprint(const TaskItem& task, std::uint64_t seed)
{
    return fingerprintOf(task.title, task.due, task.hasTime, task.done, task.remind, webLink(task), seed);
}

std::uint64_t fingerprint(const SyncedTask& task, std::uint64_t seed)
{
    return fingerprintOf(task.title, task.due, task.hasTime, task.done, task.remind, task.link, seed);
}

// Takes the first attachment that is not a local file, so putting another web link ahead of it
// changes the fingerprint and leads to a push.
std::optional<QUrl> webLink(const TaskItem& task)
{
    for (const QUrl& url : task.attachments) {
        if (!url.isLocalFile())
            return url;
    }
    return std::nullopt;
}

ReminderFields fields(const TaskItem& task, const Calendar& calendar)
{
    ReminderFields out;
    out.title = task.title;
    if (task.due) {
        const Calendar::Components c = calendar.components(*task.due);
        ReminderDue due{ c.year, c.month, c.day, std::nullopt, std::nullopt };
        // Without an hour and minute the due value is a plain date, so a date-only task does not
        // turn into one due at midnight.
        if (task.hasTime) {
            due.hour = c.hour;
            due.minute = c.minute;
        }
        out.due = due;
        // A date-only task gets no alarm even when remind is set.
        if (task.remind && task.hasTime)
            out.alarm = *task.due;
    }
    out.completed = task.done;
    out.url = webLink(task);
    return out;
}

ReminderMap mapFromJson(const nlohmann::json* value)
{
    ReminderMap map;
    if (!value || !value->is_object())
        return map;
    for (const auto& [key, entry] : value->items()) {
        // One entry that is not a string discards the whole map, including what was read so far,
        // whereas agreedFromJson drops just the bad entry.
        if (!entry.is_string())
            return {};
        map.emplace(QString::fromStdString(key), QString::fromStdString(entry.get<std::string>()));
    }
    return map;
}

nlohmann::json mapToJson(const ReminderMap& map)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, identifier] : map)
        out[key.toStdString()] = identifier.toStdString();
    return out;
}

AgreedMap agreedFromJson(const nlohmann::json* value)
{
    AgreedMap agreed;
    if (!value || !value->is_object())
        return agreed;
    for (const auto& [key, entry] : value->items()) {
        if (!entry.is_object())
            continue;
        const auto title = entry.find("title");
        const auto completed = entry.find("completed");
        const auto list = entry.find("list");
        // The types are checked first because get throws on a mismatch. A dropped entry leaves its
        // key without an agreed state, so the next pull counts everything the reminder holds as
        // changed.
        if (title == entry.end() || !title->is_string() || completed == entry.end() || !completed->is_boolean()
            || list == entry.end() || !list->is_string())
            continue;
        agreed.emplace(QString::fromStdString(key),
            AgreedReminder{ QString::fromStdString(title->get<std::string>()), completed->get<bool>(),
                QString::fromStdString(list->get<std::string>()) });
    }
    return agreed;
}

nlohmann::json agreedToJson(const AgreedMap& agreed)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, state] : agreed) {
        out[key.toStdString()] = nlohmann::json{ { "title", state.title.toStdString() },
            { "completed", state.completed }, { "list", state.list.toStdString() } };
    }
    return out;
}

// Tombstones are left out: with an empty identifier there is no reminder at stake when the task is
// gone.
std::set<QString> missingLinks(const ReminderMap& map, const AppData& data)
{
    const std::set<QString> keys = taskKeys(data);
    std::set<QString> missing;
    for (const auto& [key, identifier] : map) {
        if (!identifier.isEmpty() && !keys.contains(key))
            missing.insert(key);
    }
    return missing;
}

// A stored identifier wins whatever the list is called now. If there is none, or it is no longer
// listed, the first list bearing either title is taken, and the last flag is true to mark that
// match by title.
ListChoice chooseList(const std::vector<ReminderList>& lists, const std::optional<QString>& storedIdentifier)
{
    const auto mayRename = [](const ReminderList& list) { return list.title == legacyListTitle && list.writable; };
    if (storedIdentifier) {
        for (const ReminderList& list : lists) {
            if (list.identifier == *storedIdentifier)
                return { ListChoice::Kind::use, list.identifier, mayRename(list), false };
        }
    }
    for (const ReminderList& list : lists) {
        if (list.title == legacyListTitle || list.title == listTitle)
            return { ListChoice::Kind::use, list.identifier, mayRename(list), true };
    }
    return { ListChoice::Kind::create, QString(), false, false };
}

// Compares reminder, task and agreed state field by field. With "A" agreed, a reminder saying "B"
// is adopted even over a task edited to "C"; a reminder still saying "A" leaves "C" alone for
// planPush to write.
PullPlan planPull(const ReminderLinks& links, const AppData& data, const ReminderLookup& lookup,
    const std::set<QString>& unreadableLists)
{
    PullPlan plan;
    // The first task of each id, as AppStore::task finds it.
    QHash<QUuid, const TaskItem*> tasks;
    tasks.reserve(static_cast<qsizetype>(data.tasks.size()));
    for (const TaskItem& t : data.tasks) {
        if (!tasks.contains(t.id))
            tasks.insert(t.id, &t);
    }
    for (const auto& [key, identifier] : links.map) {
        if (identifier.isEmpty() || !isTaskKey(key))
            continue;
        const auto found = tasks.find(QUuid::fromString(key));
        if (found == tasks.end())
            continue;
        const TaskItem* task = *found;
        const std::optional<RemoteReminder> reminder = lookup(identifier);
        if (!reminder) {
            // A reminder that may just be out of reach keeps its link and waits, since a tombstone
            // would end the pairing.
            if (canTellGone(links.agreed, key, unreadableLists))
                plan.tombstones.push_back(key);
            else
                plan.waiting.push_back(key);
            continue;
        }
        // Trimmed just as settleConfirmed trims the title it records, so spaces around a title do
        // not pass for an edit.
        const AgreedReminder now{ reminder->title.value_or(QString()).trimmed(), reminder->completed, reminder->list };
        const auto base = links.agreed.find(key);
        const bool agreed = base != links.agreed.end();
        // What the reminder changed since both sides last agreed; without an
        // agreed state, everything it holds counts as changed.
        const bool doneChanged = (!agreed || base->second.completed != now.completed) && now.completed != task->done;
        // A reminder title that is blank is not adopted; the task keeps its own.
        const bool titleChanged
            = (!agreed || base->second.title != now.title) && !now.title.isEmpty() && now.title != task->title;
        if (doneChanged || titleChanged) {
            plan.adoptions.push_back({ task->id, key, doneChanged ? now.completed : task->done,
                titleChanged ? std::optional<QString>(now.title) : std::nullopt });
        }
        // Recorded even without an adoption, such as when both sides were marked done separately:
        // the next comparison has to start from the new state.
        if (!agreed || base->second != now)
            plan.agreed.emplace_back(key, now);
    }
    return plan;
}

// Works in two passes: links whose task is gone become removals, then each task is skipped,
// adopted, left waiting or turned into a write. The links stay as they are until the plan is
// settled, so work that was not confirmed is planned again.
PushPlan planPush(const AppData& data, bool documentFailed, const ReminderLinks& links, const ReminderLookup& lookup,
    const Calendar& calendar, const std::function<QString()>& newIdentifier, std::uint64_t seed,
    const std::set<QString>& unreadableLists)
{
    PushPlan plan;
    const std::set<QString> keys = taskKeys(data);

    const bool deletionsTrusted = trusted(data, documentFailed, links.map);
    for (const auto& [key, identifier] : links.map) {
        if (keys.contains(key))
            continue;
        // What the user released goes even from a document that looks unloaded: they were shown it.
        if (!links.released.contains(key) && (!deletionsTrusted || (links.kept && !identifier.isEmpty()))) {
            plan.deletionsSkipped = true;
            continue;
        }
        // Stays empty for a tombstone and for a reminder that counts as gone. settlePlanned then
        // drops the link at once, as there is no deletion to confirm.
        std::optional<QString> existing;
        if (!identifier.isEmpty()) {
            if (lookup(identifier)) {
                existing = identifier;
            } else if (!canTellGone(links.agreed, key, unreadableLists)) {
                plan.waiting.push_back(key);
                continue;
            }
        }
        plan.removals.push_back({ key, existing });
    }

    std::set<QString> seen;
    for (const TaskItem& task : data.tasks) {
        const QString key = taskKey(task.id);
        if (!seen.insert(key).second)
            continue; // a later task with the same id is not the one linked
        const auto entry = links.map.find(key);
        // Writing a tombstoned task would give it a reminder again.
        if (entry != links.map.end() && entry->second.isEmpty())
            continue;
        const bool linked = entry != links.map.end();
        const std::uint64_t fp = fingerprint(task, seed);
        if (linked) {
            // A link with no recorded fingerprint counts as changed, so its task is written.
            const auto last = links.pushed.find(key);
            if (last != links.pushed.end() && last->second == fp)
                continue;
        } else if (task.done) {
            // A finished task without a link gets no reminder, just a fingerprint. Once reopened
            // it is still unlinked and goes on to the write below.
            plan.adopted.emplace_back(key, fp);
            continue;
        }
        PushPlan::Write write;
        write.key = key;
        const std::optional<RemoteReminder> current = linked ? lookup(entry->second) : std::nullopt;
        if (current) {
            write.identifier = entry->second;
            write.list = current->list;
        } else if (linked && !canTellGone(links.agreed, key, unreadableLists)) {
            // Its list is out of reach: a new reminder would be a second one once it is back.
            plan.waiting.push_back(key);
            continue;
        } else {
            // Reached by an open task without a link and by a linked one whose reminder is gone. A
            // planPull on the same state lists the second kind as a tombstone instead, so which of
            // the two is run and applied first matters.
            write.identifier = newIdentifier();
            write.isNew = true;
        }
        write.fields = fields(task, calendar);
        // Snapshot and fingerprint are both taken at planning time, so an edit made while the
        // write is under way still differs from them and is pushed next time.
        write.task = SyncedTask::of(task);
        write.fingerprint = fp;
        plan.writes.push_back(std::move(write));
    }
    return plan;
}

} // namespace halvex::Reminders

namespace halvex {

SyncedTask SyncedTask::of(const TaskItem& task)
{
    return { task.title, task.due, task.hasTime, task.done, task.remind, Reminders::webLink(task) };
}

// Raises kept when the document cannot vouch for deletions and links would be lost. The flag
// outlasts the bad load: planPush goes on skipping removals that have a reminder, except released
// ones, until reviewKept clears it.
bool ReminderLinks::keepIfUnloaded(const AppData& data, bool documentFailed)
{
    if (kept || Reminders::trusted(data, documentFailed, map) || Reminders::missingLinks(map, data).empty())
        return false;
    kept = true;
    return true;
}

bool ReminderLinks::reviewKept(const AppData& data, bool documentFailed)
{
    if (!kept || !Reminders::trusted(data, documentFailed, map))
        return false;
    const std::set<QString> missing = Reminders::missingLinks(map, data);
    // std::includes needs both ranges in sorted order. With A and B missing and just A released,
    // kept stays set; with both released, or nothing missing, it is cleared.
    if (!std::includes(released.begin(), released.end(), missing.begin(), missing.end()))
        return false;
    kept = false;
    released.clear();
    return true;
}

void ReminderLinks::release(const std::set<QString>& keys)
{
    released.insert(keys.begin(), keys.end());
}

// Clears every record under a key together, so that a later link for the same task does not meet
// an old agreed state. The result speaks for map alone: a key found just in pushed or released
// gives false.
bool ReminderLinks::unlink(const std::set<QString>& keys)
{
    bool changed = false;
    for (const QString& key : keys) {
        changed |= map.erase(key) > 0;
        pushed.erase(key);
        agreed.erase(key);
        synced.erase(key);
        released.erase(key);
    }
    return changed;
}

bool ReminderLinks::settlePlanned(const PushPlan& plan)
{
    bool changed = false;
    for (const PushPlan::Removal& removal : plan.removals) {
        // A removal with an identifier still has a reminder to delete, and its link must last
        // until settleConfirmed sees that done.
        if (!removal.identifier)
            changed |= unlink({ removal.key });
    }
    for (const auto& [key, fp] : plan.adopted)
        pushed[key] = fp;
    return changed;
}

bool ReminderLinks::settleConfirmed(const PushPlan& plan, const std::set<QString>& confirmed, const QString& list)
{
    bool changed = false;
    for (const PushPlan::Removal& removal : plan.removals) {
        if (removal.identifier && confirmed.contains(*removal.identifier))
            changed |= unlink({ removal.key });
    }
    for (const PushPlan::Write& write : plan.writes) {
        // An unconfirmed write leaves the records untouched, so the next planPush finds the same
        // difference again.
        if (!confirmed.contains(write.identifier))
            continue;
        QString& entry = map[write.key];
        // Compared before the assignment. For a new key the lookup above has just made an empty
        // entry, which counts as a change.
        changed |= entry != write.identifier;
        entry = write.identifier;
        pushed[write.key] = write.fingerprint;
        synced[write.key] = write.task;
        agreed[write.key] = { write.fields.title.trimmed(), write.fields.completed, write.isNew ? list : write.list };
    }
    return changed;
}

// Brings the written snapshot up to what the reminder now says, so an adopted change is not pushed
// straight back. If "A" was written and the reminder now says "B", the snapshot becomes "B", and a
// task that adopted "B" and is otherwise unchanged hashes the same. This needs the seed that
// planPush uses.
bool ReminderLinks::settlePulled(const PullPlan& plan, std::uint64_t seed)
{
    bool changed = false;
    for (const auto& [key, state] : plan.agreed) {
        const auto base = agreed.find(key);
        const bool known = base != agreed.end();
        const auto written = synced.find(key);
        if (written == synced.end()) {
            // Without a snapshot no new fingerprint can be worked out; erasing the old one makes
            // the next push write the task.
            pushed.erase(key);
        } else {
            // Field by field: what the reminder changed since the last agreement, else what was written.
            SyncedTask& task = written->second;
            if ((!known || base->second.title != state.title) && !state.title.isEmpty())
                task.title = state.title;
            if (!known || base->second.completed != state.completed)
                task.done = state.completed;
            pushed[key] = Reminders::fingerprint(task, seed);
        }
        // base points into agreed, so it must be read before the next line overwrites that entry.
        changed |= !known || base->second != state;
        agreed[key] = state;
    }
    return changed;
}

// Empties the map entry but keeps it, unlike unlink: with no entry, planPush would take an open
// task for an unlinked one and create another reminder. Gives false for an unknown key or an
// existing tombstone.
bool ReminderLinks::tombstone(const QString& key)
{
    const auto entry = map.find(key);
    if (entry == map.end() || entry->second.isEmpty())
        return false;
    entry->second.clear();
    agreed.erase(key);
    pushed.erase(key);
    synced.erase(key);
    return true;
}

} // namespace halvex
