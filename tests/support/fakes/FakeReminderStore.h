/*
 * Keeps reminder lists and items in plain containers that a test can fill and inspect. The
 * program's writes come in as batches, are recorded, and reach the items through apply(), either
 * inside commit() or later in answerPending(). The methods ending in Elsewhere change the same
 * containers directly and then emit changed(); the program's own writes emit nothing until the
 * test calls announce(). Lists switched off move with their items to hidden storage and come back
 * from there.
 */
#pragma once

#include "Halvex/Platform/Calendar/CalendarStore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace halvex {

// Task lists in memory for tests. Writes answer at once, or wait for
// answerPending() when `answerAtOnce` is off; `failWrites` makes every call fail.
class FakeReminderStore final : public ReminderStore {
public:
    struct Item {
        QString list;
        std::optional<QString> title;
        bool completed = false;
        ReminderFields fields; // as last written by the program
    };

    std::vector<ReminderList> taskLists{ { QStringLiteral("personal"), QStringLiteral("Personal"), true } };
    std::map<QString, Item> items;
    std::optional<QString> openError;
    // Read by createList() and apply(); open() fails through openError instead.
    std::optional<QString> failWrites;
    bool noAccount = false;
    bool loaded = false;
    bool answerAtOnce = true;
    std::vector<Batch> batches;
    std::vector<std::pair<QString, QString>> renames;
    std::vector<UnavailableList> unavailable;
    int createdLists = 0;
    int refreshes = 0;

    void open(Done done) override
    {
        // A failed open leaves loaded as it was, so it stays true after an earlier success.
        if (!openError)
            loaded = true;
        done(openError);
    }
    bool isLoaded() const override { return loaded; }
    std::vector<UnavailableList> unavailableLists() const override { return unavailable; }
    std::vector<ReminderList> lists() const override { return taskLists; }

    std::optional<RemoteReminder> reminder(const QString& identifier) const override
    {
        const auto found = items.find(identifier);
        if (found == items.end())
            return std::nullopt;
        return RemoteReminder{ identifier, found->second.title, found->second.completed, found->second.list };
    }

    void createList(const QString& title, std::function<void(CreatedList)> done) override
    {
        // A missing account is reported as a flag without text and takes precedence over
        // failWrites.
        if (noAccount) {
            done(CreatedList{ std::nullopt, true, QString() });
            return;
        }
        if (failWrites) {
            done(CreatedList{ std::nullopt, false, *failWrites });
            return;
        }
        // Counts up before use, so the first list is created-1; failed attempts use no number.
        const QString id = QStringLiteral("created-%1").arg(++createdLists);
        taskLists.push_back({ id, title, true });
        done(CreatedList{ id, false, QString() });
    }

    void renameList(const QString& identifier, const QString& title) override
    {
        // Recorded even when no list has this identifier.
        renames.emplace_back(identifier, title);
        for (ReminderList& list : taskLists) {
            if (list.identifier == identifier)
                list.title = title;
        }
    }

    void commit(Batch batch, std::function<void(BatchResult)> done) override
    {
        // Copied before the batch is applied or moved, so batches also shows commits that fail or
        // still wait.
        batches.push_back(batch);
        if (answerAtOnce)
            done(apply(batch));
        else
            m_pending.emplace_back(std::move(batch), std::move(done));
    }

    void refresh() override { ++refreshes; }

    std::size_t pendingCount() const { return m_pending.size(); }
    void answerPending()
    {
        // Takes the whole queue first: a commit made from inside a done callback joins a new queue
        // and waits for the next call, and the container being looped over stays unchanged.
        auto pending = std::exchange(m_pending, {});
        for (auto& [batch, done] : pending)
            done(apply(batch));
    }

    // Changes made in another program.
    void editElsewhere(const QString& identifier, std::optional<QString> title, bool completed)
    {
        // at() throws std::out_of_range for an unknown identifier, rather than making a new item.
        Item& item = items.at(identifier);
        item.title = std::move(title);
        item.completed = completed;
        Q_EMIT changed();
    }
    void addElsewhere(const QString& identifier, const QString& list, const QString& title)
    {
        items[identifier] = Item{ list, title, false, {} };
        Q_EMIT changed();
    }
    // The announcement of a change, such as one of the program's own writes
    // that arrives after later local changes.
    void announce() { Q_EMIT changed(); }
    void deleteElsewhere(const QString& identifier)
    {
        items.erase(identifier);
        Q_EMIT changed();
    }
    void deleteListElsewhere(const QString& list)
    {
        std::erase_if(taskLists, [&](const ReminderList& l) { return l.identifier == list; });
        std::erase_if(items, [&](const auto& entry) { return entry.second.list == list; });
        Q_EMIT changed();
    }
    // A list switched off in another program: it and its items are out of
    // sight until switched on again.
    void switchOffElsewhere(const QString& list)
    {
        const auto found = std::find_if(
            taskLists.begin(), taskLists.end(), [&](const ReminderList& l) { return l.identifier == list; });
        // The entry is copied to both places before erase() invalidates found.
        unavailable.push_back({ list, found->title, std::nullopt });
        m_switchedOff.push_back(*found);
        taskLists.erase(found);
        for (auto it = items.begin(); it != items.end();) {
            if (it->second.list == list) {
                m_hidden.insert(*it);
                it = items.erase(it);
            } else {
                ++it;
            }
        }
        Q_EMIT changed();
    }
    void switchOnElsewhere(const QString& list)
    {
        std::erase_if(unavailable, [&](const UnavailableList& l) { return l.identifier == list; });
        // A returning list goes to the end: with A and B, switching A off and on leaves B, A.
        for (const ReminderList& l : m_switchedOff) {
            if (l.identifier == list)
                taskLists.push_back(l);
        }
        std::erase_if(m_switchedOff, [&](const ReminderList& l) { return l.identifier == list; });
        for (auto it = m_hidden.begin(); it != m_hidden.end();) {
            if (it->second.list == list) {
                // insert() keeps an item that took the same identifier meanwhile; the hidden one
                // is then dropped.
                items.insert(*it);
                it = m_hidden.erase(it);
            } else {
                ++it;
            }
        }
        Q_EMIT changed();
    }
    // The items of one list.
    std::vector<Item> itemsIn(const QString& list) const
    {
        std::vector<Item> out;
        // The map is sorted, so items come in order of identifier, not of creation.
        for (const auto& [id, item] : items) {
            if (item.list == list)
                out.push_back(item);
        }
        return out;
    }

private:
    BatchResult apply(const Batch& batch)
    {
        BatchResult result;
        // Checked when the batch is applied, not when it is committed; on failure no item changes
        // and nothing is confirmed.
        if (failWrites) {
            result.error = failWrites;
            return result;
        }
        for (const PushPlan::Write& write : batch.writes) {
            // Finds the item or makes one; an update leaves its list as it is, since only a new
            // write sets it.
            Item& item = items[write.identifier];
            if (write.isNew)
                item.list = batch.list;
            item.title = write.fields.title;
            item.completed = write.fields.completed;
            item.fields = write.fields;
            result.confirmed.insert(write.identifier);
        }
        // Removals run after the writes, so an identifier in both ends up gone. One that is
        // already missing is confirmed too.
        for (const QString& identifier : batch.removals) {
            items.erase(identifier);
            result.confirmed.insert(identifier);
        }
        return result;
    }

    std::vector<std::pair<Batch, std::function<void(BatchResult)>>> m_pending;
    std::vector<ReminderList> m_switchedOff;
    std::map<QString, Item> m_hidden;
};

} // namespace halvex
