#include "HalvexCore/Calendar/ReminderLinks.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <random>
#include <set>

namespace halvex::Reminders {

namespace {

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

bool isTaskKey(const QString& key)
{
    return !QUuid::fromString(key).isNull();
}

} // namespace

QString taskKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::uint64_t fingerprintSeed()
{
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device();
    }();
    return seed;
}

std::uint64_t fingerprint(const TaskItem& task, std::uint64_t seed)
{
    Hasher h(seed);
    h.text(task.title);
    if (task.due) {
        h.number(1);
        h.number(static_cast<std::uint64_t>(task.due->time_since_epoch().count()));
    } else {
        h.number(0);
    }
    h.flag(task.hasTime);
    h.flag(task.done);
    h.flag(task.remind);
    if (const std::optional<QUrl> link = webLink(task)) {
        h.number(1);
        h.text(link->toString(QUrl::FullyEncoded));
    } else {
        h.number(0);
    }
    return h.finish();
}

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
        if (task.hasTime) {
            due.hour = c.hour;
            due.minute = c.minute;
        }
        out.due = due;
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

PullPlan planPull(const ReminderMap& map, const AppData& data, const ReminderLookup& lookup)
{
    PullPlan plan;
    // The first task of each id, as AppStore::task finds it.
    QHash<QUuid, const TaskItem*> tasks;
    tasks.reserve(static_cast<qsizetype>(data.tasks.size()));
    for (const TaskItem& t : data.tasks) {
        if (!tasks.contains(t.id))
            tasks.insert(t.id, &t);
    }
    for (const auto& [key, identifier] : map) {
        if (identifier.isEmpty() || !isTaskKey(key))
            continue;
        const auto found = tasks.find(QUuid::fromString(key));
        if (found == tasks.end())
            continue;
        const TaskItem* task = *found;
        const std::optional<RemoteReminder> reminder = lookup(identifier);
        if (!reminder) {
            plan.tombstones.push_back(key);
            continue;
        }
        const QString title = reminder->title.value_or(QString()).trimmed();
        const bool titleChanged = !title.isEmpty() && title != task->title;
        if (reminder->completed != task->done || titleChanged) {
            plan.adoptions.push_back(
                { task->id, key, reminder->completed, titleChanged ? std::optional<QString>(title) : std::nullopt });
        }
    }
    return plan;
}

PushPlan planPush(const AppData& data, bool documentFailed, const ReminderMap& map, const PushedMap& pushed,
    const ReminderLookup& lookup, const Calendar& calendar, const std::function<QString()>& newIdentifier,
    std::uint64_t seed)
{
    PushPlan plan;
    std::set<QString> keys;
    for (const TaskItem& task : data.tasks)
        keys.insert(taskKey(task.id));

    const bool trusted = !documentFailed && !(data.tasks.empty() && !map.empty());
    for (const auto& [key, identifier] : map) {
        if (keys.contains(key))
            continue;
        if (!trusted) {
            plan.deletionsSkipped = true;
            continue;
        }
        std::optional<QString> existing;
        if (!identifier.isEmpty() && lookup(identifier))
            existing = identifier;
        plan.removals.push_back({ key, existing });
    }

    std::set<QString> seen;
    for (const TaskItem& task : data.tasks) {
        const QString key = taskKey(task.id);
        if (!seen.insert(key).second)
            continue; // a later task with the same id is not the one linked
        const auto entry = map.find(key);
        if (entry != map.end() && entry->second.isEmpty())
            continue;
        const bool linked = entry != map.end();
        const std::uint64_t fp = fingerprint(task, seed);
        if (linked) {
            const auto last = pushed.find(key);
            if (last != pushed.end() && last->second == fp)
                continue;
        } else if (task.done) {
            plan.adopted.emplace_back(key, fp);
            continue;
        }
        PushPlan::Write write;
        write.key = key;
        if (linked && lookup(entry->second)) {
            write.identifier = entry->second;
        } else {
            write.identifier = newIdentifier();
            write.isNew = true;
        }
        write.fields = fields(task, calendar);
        write.fingerprint = fp;
        plan.writes.push_back(std::move(write));
    }
    return plan;
}

} // namespace halvex::Reminders

namespace halvex {

bool ReminderLinks::settlePlanned(const PushPlan& plan)
{
    bool changed = false;
    for (const PushPlan::Removal& removal : plan.removals) {
        if (!removal.identifier) {
            changed |= map.erase(removal.key) > 0;
            pushed.erase(removal.key);
        }
    }
    for (const auto& [key, fp] : plan.adopted)
        pushed[key] = fp;
    return changed;
}

bool ReminderLinks::settleConfirmed(const PushPlan& plan, const std::set<QString>& confirmed)
{
    bool changed = false;
    for (const PushPlan::Removal& removal : plan.removals) {
        if (removal.identifier && confirmed.contains(*removal.identifier)) {
            changed |= map.erase(removal.key) > 0;
            pushed.erase(removal.key);
        }
    }
    for (const PushPlan::Write& write : plan.writes) {
        if (!confirmed.contains(write.identifier))
            continue;
        QString& entry = map[write.key];
        changed |= entry != write.identifier;
        entry = write.identifier;
        pushed[write.key] = write.fingerprint;
    }
    return changed;
}

bool ReminderLinks::tombstone(const QString& key)
{
    const auto entry = map.find(key);
    if (entry == map.end() || entry->second.isEmpty())
        return false;
    entry->second.clear();
    return true;
}

} // namespace halvex
