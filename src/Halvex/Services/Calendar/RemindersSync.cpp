/*
 * Keeps the task document and the reminder store in step in both directions. pull() takes changes
 * from the store into the document, and push() finds the list, plans against the link state in
 * m_links and commits one batch. Both need an active sync, a loaded document and a store that has
 * been read; a call that comes before the store is read, or during a write, sets a waiting flag
 * that runDeferred() works off, pull first. Failures and unreadable lists lead to retries with a
 * growing delay. Links, agreed state and failed keys live in the preferences, so a later run goes
 * on from them.
 */
#include "Halvex/Services/Calendar/RemindersSync.h"

#include "Halvex/Platform/Calendar/CalendarStore.h"
#include "Halvex/Services/AppStore.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace halvex {

namespace {

// The text also serves as a marker: showKept() compares m_lastError with it to tell this notice
// from other errors, so both must come from here.
QString keptDeletionsText()
{
    return QStringLiteral("Reminders of deleted tasks were kept: the task list did not load or is empty.");
}

} // namespace

RemindersSync::RemindersSync(AppStore& app, ReminderStore& store, Preferences& preferences, Scheduler& scheduler,
    std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent),
      m_app(&app),
      m_store(store),
      m_preferences(preferences),
      m_scheduler(scheduler),
      m_calendar(std::move(calendar)),
      m_status(accessFromConsent(preferences.boolValue(consentKey))),
      m_enabled(preferences.boolValue(enabledKey, false))
{
    m_links.map = Reminders::mapFromJson(preferences.value(mapKey));
    m_links.agreed = Reminders::agreedFromJson(preferences.value(agreedKey));
    m_links.kept = preferences.boolValue(keptKey, false);
    // The presence of the array means that the last push failed, even when it is empty: a failure
    // before any single write, such as a store that did not open, is stored without keys.
    if (const nlohmann::json* pending = preferences.value(pendingKey); pending && pending->is_array()) {
        m_pushFailing = true;
        for (const nlohmann::json& key : *pending) {
            if (key.is_string())
                m_pendingKeys.insert(QString::fromStdString(key.get<std::string>()));
        }
    }
    connect(&m_store, &ReminderStore::changed, this, [this] {
        pull();
        // A push that waited for the sync's list, or failed, goes on once the
        // lists announce a change: the list or the store may be back.
        if (m_listWaiting || m_pushFailing)
            push();
    });
    // A document still being read is not the user's: the sync begins once it is in.
    app.whenLoaded(this, [this] { begin(); });
}

// Runs once the document is in. The connection to dataChanged() is made here and not in the
// constructor, so the empty document published during loading cannot start a push.
void RemindersSync::begin()
{
    // The document as loaded decides, before anything can be added to it.
    if (m_links.keepIfUnloaded(m_app->data(), documentFailed()))
        saveKept();
    showKept();
    connect(m_app, &AppStore::dataChanged, this, [this] { schedulePush(); });
    // The document as it stands counts as its first change.
    schedulePush();
    if (active()) {
        // Both flags are set before open(), whose answer runs what they ask for: the pull first,
        // then a push planned from the document as pulled.
        m_pullWaiting = true;
        m_pushWaiting = true;
        open();
        // What failed before the last quit keeps being tried.
        if (m_pushFailing)
            scheduleRetry();
    }
}

bool RemindersSync::documentReady() const
{
    return m_app && !m_app->isLoading();
}

RemindersSync::~RemindersSync()
{
    // Withdraws the timers still waiting in the scheduler. Answers from the store cannot be
    // withdrawn, so their callbacks check `self` instead.
    if (m_pendingPush)
        m_pendingPush->cancel();
    if (m_retry)
        m_retry->cancel();
}

bool RemindersSync::documentFailed() const
{
    // A save that fails leaves the document in memory whole: its deletions are the user's.
    return m_app && !m_app->lastError().isEmpty() && !m_app->isSaveFailing();
}

std::set<QString> RemindersSync::keptLinks() const
{
    // Kept links are those whose task is missing from the document and which the user has not
    // released yet. While the document is loading it is empty and every link would look missing,
    // hence the empty answer.
    if (!m_links.kept || !documentReady())
        return {};
    std::set<QString> out;
    for (const QString& key : Reminders::missingLinks(m_links.map, m_app->data())) {
        if (!m_links.released.contains(key))
            out.insert(key);
    }
    return out;
}

void RemindersSync::removeKept(const std::set<QString>& keys)
{
    if (!documentReady())
        return;
    std::set<QString> shown;
    const std::set<QString> kept = keptLinks();
    // The caller's keys may be out of date, so they are cut down to what is still kept: with keys
    // {a, b} and kept links {b, c}, b alone is released. Without this, a link whose task is back
    // could be released too.
    std::set_intersection(keys.begin(), keys.end(), kept.begin(), kept.end(), std::inserter(shown, shown.end()));
    m_links.release(shown);
    if (m_app && m_links.reviewKept(m_app->data(), documentFailed()))
        saveKept();
    showKept();
    // The release itself deletes nothing in the store; the push plans again with the released
    // links and carries out what follows from them.
    push();
}

void RemindersSync::unlinkKept(const std::set<QString>& keys)
{
    // Unlike removeKept(), this gives up the links and starts no push. The same intersection keeps
    // keys that are no longer kept out of it.
    if (!documentReady())
        return;
    std::set<QString> shown;
    const std::set<QString> kept = keptLinks();
    std::set_intersection(keys.begin(), keys.end(), kept.begin(), kept.end(), std::inserter(shown, shown.end()));
    if (m_links.unlink(shown))
        saveMap();
    if (m_app && m_links.reviewKept(m_app->data(), documentFailed()))
        saveKept();
    showKept();
}

void RemindersSync::showKept()
{
    if (m_links.kept && !keptLinks().empty()) {
        if (m_lastError != keptDeletionsText())
            setLastError(keptDeletionsText());
        return;
    }
    // Clears the message when it is the notice about kept deletions and leaves any other error
    // standing, since that one is not settled by a change to the kept links.
    if (m_lastError == keptDeletionsText())
        setLastError(std::nullopt);
    else
        Q_EMIT changed();
}

void RemindersSync::setLastError(std::optional<QString> error)
{
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
    Q_EMIT changed();
}

void RemindersSync::setEnabled(bool on)
{
    // Switching off takes effect at once and leaves the consent and the links alone, so switching
    // on again goes on with the same links. The due alerts are planned again in both directions,
    // as the switch may change who gives them.
    if (!on) {
        m_enabled = false;
        m_preferences.setBool(enabledKey, false);
        Q_EMIT enabledChanged();
        Q_EMIT changed();
        if (m_app)
            m_app->resyncReminders();
        return;
    }
    QPointer<RemindersSync> self(this);
    m_store.open([self](std::optional<QString> error) {
        if (!self)
            return;
        const bool granted = !error;
        if (granted)
            self->m_preferences.setBool(consentKey, true);
        // Read back from the preferences rather than set from `granted`: after a failed attempt,
        // consent given earlier still counts for the status, while the sync itself stays off.
        self->m_status = accessFromConsent(self->m_preferences.boolValue(consentKey));
        self->m_enabled = granted;
        self->m_preferences.setBool(enabledKey, granted);
        Q_EMIT self->statusChanged();
        Q_EMIT self->enabledChanged();
        self->setLastError(granted
                ? std::nullopt
                : std::optional<QString>(QStringLiteral("Reminders access was not granted: ") + *error));
        if (granted && self->m_app) {
            // Pulling first brings the store's changes into the document before the push plans
            // from it.
            self->pull();
            self->push();
            self->m_app->resyncReminders();
        }
    });
}

void RemindersSync::schedulePush()
{
    // Each change starts the delay anew, so a run of changes closer together than pushDelay ends
    // in one push, pushDelay after the last of them.
    if (m_pendingPush)
        m_pendingPush->cancel();
    QPointer<RemindersSync> self(this);
    m_pendingPush = m_scheduler.schedule(pushDelay, [self] {
        if (self)
            self->push();
    });
}

// Reads the task lists once; what waited for them runs then.
void RemindersSync::open()
{
    // A second caller needs no opening of its own: its waiting flag is already set and is worked
    // off when the running one answers.
    if (m_opening)
        return;
    m_opening = true;
    QPointer<RemindersSync> self(this);
    m_store.open([self](std::optional<QString> error) {
        if (!self)
            return;
        self->m_opening = false;
        if (error) {
            // The deferred work is dropped, not lost for good: pushFailed() schedules a retry,
            // whose push finds the store unread and opens it again.
            self->m_pullWaiting = self->m_pushWaiting = false;
            self->pushFailed(*error, {});
            return;
        }
        self->runDeferred();
    });
}

void RemindersSync::runDeferred()
{
    // Each flag is cleared before its call, because pull() and push() may set it again when they
    // have to wait once more.
    if (std::exchange(m_pullWaiting, false))
        pull();
    if (std::exchange(m_pushWaiting, false))
        push();
}

void RemindersSync::pull()
{
    if (!active() || !documentReady())
        return;
    // During a write the flag is enough, as the end of the write calls runDeferred(). Otherwise
    // the store has not been read, and open() has to start that.
    if (m_writing || !m_store.isLoaded()) {
        m_pullWaiting = true;
        if (!m_writing)
            open();
        return;
    }
    const ReminderLookup lookup = [this](const QString& identifier) { return m_store.reminder(identifier); };
    const PullPlan plan = Reminders::planPull(m_links, m_app->data(), lookup, unreadableLists());
    // Links in a list that cannot be read wait for it, and it is asked to read again.
    if (!plan.waiting.empty()) {
        m_listWaiting = true;
        scheduleRetry();
    }
    // The `|=` calls tombstone() for each key; a short-circuiting `||` would stop calling it after
    // the first true.
    bool tombstoned = false;
    for (const QString& key : plan.tombstones)
        tombstoned |= m_links.tombstone(key);
    for (const PullPlan::Adoption& adoption : plan.adoptions) {
        // Tested again in each round, because applyRemote() changes the document and its signals
        // run other code before the next adoption.
        if (!m_app)
            return;
        m_app->applyRemote(adoption.taskID, adoption.done, adoption.title);
    }
    // What was adopted reaches the push as already written; what changed
    // here since the last agreement is still pushed.
    const bool agreed = m_links.settlePulled(plan, Reminders::fingerprintSeed());
    // One write covers tombstones and agreements, after both have been settled.
    if (tombstoned || agreed)
        saveMap();
}

void RemindersSync::push()
{
    if (!active() || !documentReady())
        return;
    if (m_writing || !m_store.isLoaded()) {
        m_pushWaiting = true;
        if (!m_writing)
            open();
        return;
    }
    QPointer<RemindersSync> self(this);
    // The list may have to be created first, so the push goes on in a callback. Without a list it
    // ends there; withList() has already scheduled the retry.
    withList([self](std::optional<QString> list) {
        if (self && list)
            self->pushInto(*list);
    });
}

// The list lookup: the remembered list, else one titled "Orvane" (or the
// earlier "Halvex", retitled), else a new one.
void RemindersSync::withList(std::function<void(std::optional<QString> list)> then)
{
    // The remembered list switched off or unreadable is not gone: a new one
    // would leave its to-dos behind.
    const std::optional<QString> stored = m_preferences.stringValue(listKey);
    // Assigned in both cases, so a list that can be read again ends the waiting. pushInto() runs
    // later and may set it again for links in other lists.
    m_listWaiting = stored && unreadableLists().contains(*stored);
    if (m_listWaiting) {
        scheduleRetry();
        then(std::nullopt);
        return;
    }
    const ListChoice choice = Reminders::chooseList(m_store.lists(), stored);
    if (choice.kind == ListChoice::Kind::use) {
        if (choice.rename)
            m_store.renameList(choice.identifier, Reminders::listTitle);
        if (choice.storeIdentifier)
            m_preferences.setString(listKey, choice.identifier);
        then(choice.identifier);
        return;
    }
    // Held while the list is being created: a push arriving meanwhile waits, where it would
    // otherwise find no list and create a second one.
    m_writing = true;
    QPointer<RemindersSync> self(this);
    m_store.createList(Reminders::listTitle, [self, then = std::move(then)](ReminderStore::CreatedList created) {
        if (!self)
            return;
        self->m_writing = false;
        if (created.identifier) {
            self->m_preferences.setString(listKey, *created.identifier);
            then(created.identifier);
        } else {
            self->pushFailed(created.noAccount
                    ? QStringLiteral("No task-list account found.")
                    : QStringLiteral("Couldn\u2019t create the Orvane list: ") + created.error,
                {});
            then(std::nullopt);
        }
        // `then` may have started a commit, which sets m_writing again. In that case the deferred
        // work is left to the end of that commit.
        if (!self->m_writing)
            self->runDeferred();
    });
}

void RemindersSync::pushInto(const QString& list)
{
    if (!m_app || m_writing)
        return;
    const ReminderLookup lookup = [this](const QString& identifier) { return m_store.reminder(identifier); };
    const bool failed = documentFailed();
    // Comes before the plan, which reads the same m_links: a document that did not load must not
    // have its missing tasks taken for deletions.
    if (m_links.keepIfUnloaded(m_app->data(), failed) || m_links.reviewKept(m_app->data(), failed)) {
        saveKept();
        showKept();
    }
    const PushPlan plan = Reminders::planPush(
        m_app->data(), failed, m_links, lookup, m_calendar(),
        [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }, Reminders::fingerprintSeed(),
        unreadableLists());
    if (plan.deletionsSkipped)
        setLastError(keptDeletionsText());
    // Links whose list is out of reach are pushed once it is back.
    if (!plan.waiting.empty()) {
        // Waiting links do not hold up the rest of the plan. They keep pushSucceeded() from being
        // called below, so the retries go on.
        m_listWaiting = true;
        scheduleRetry();
    }
    const bool settled = m_links.settlePlanned(plan);

    ReminderStore::Batch batch;
    batch.list = list;
    batch.writes = plan.writes;
    // A removal without an identifier names nothing in the store, so it stays out of the batch and
    // is not counted as unconfirmed later.
    for (const PushPlan::Removal& removal : plan.removals) {
        if (removal.identifier)
            batch.removals.push_back(*removal.identifier);
    }
    if (batch.writes.empty() && batch.removals.empty()) {
        // With no commit to follow, the links settled by the plan have to be stored here.
        if (settled)
            saveMap();
        // Nothing is left to write: what failed earlier is done with.
        if (plan.waiting.empty())
            pushSucceeded();
        return;
    }
    // Set before commit(), so that a pull or push asked for until the answer waits, and does not
    // plan from links the batch is about to change.
    m_writing = true;
    QPointer<RemindersSync> self(this);
    m_store.commit(std::move(batch), [self, plan, settled, list](ReminderStore::BatchResult result) {
        if (!self)
            return;
        self->m_writing = false;
        // A confirmed write changes the agreed state even where the link stays.
        const bool confirmed = self->m_links.settleConfirmed(plan, result.confirmed, list) || !result.confirmed.empty();
        // Stored even when part of the batch failed: what was confirmed is in the task list, and
        // forgetting it could have it written again.
        if (settled || confirmed)
            self->saveMap();
        // Collects the task keys whose change was not confirmed. With writes for a and b and a
        // confirmation for a alone, it holds b, and the push counts as failed even if the store
        // reported no error.
        std::set<QString> unwritten;
        for (const PushPlan::Write& write : plan.writes) {
            if (!result.confirmed.contains(write.identifier))
                unwritten.insert(write.key);
        }
        for (const PushPlan::Removal& removal : plan.removals) {
            if (removal.identifier && !result.confirmed.contains(*removal.identifier))
                unwritten.insert(removal.key);
        }
        if (result.error || !unwritten.empty())
            self->pushFailed(
                result.error.value_or(QStringLiteral("The task list did not confirm every change.")), unwritten);
        else if (plan.waiting.empty())
            self->pushSucceeded();
        self->runDeferred();
    });
}

void RemindersSync::pushFailed(const QString& error, const std::set<QString>& keys)
{
    m_pushFailing = true;
    // Keys add up over several failures and are cleared together by pushSucceeded(), so an entry
    // here may have been written in the meantime.
    m_pendingKeys.insert(keys.begin(), keys.end());
    savePending();
    // Remembered apart from m_lastError, so that a later success withdraws this message and no
    // other.
    m_pushError = error;
    setLastError(error);
    scheduleRetry();
}

void RemindersSync::pushSucceeded()
{
    // The delay and the timer are reset even when no push had failed, since a list that could not
    // be read also schedules retries.
    m_retryDelay = firstRetry;
    if (m_retry)
        m_retry->cancel();
    m_retry.reset();
    if (!m_pushFailing)
        return;
    m_pushFailing = false;
    m_pendingKeys.clear();
    savePending();
    // Another error may have replaced the push error since; that one stays.
    if (m_pushError && m_lastError == m_pushError)
        setLastError(std::nullopt);
    m_pushError.reset();
}

void RemindersSync::scheduleRetry()
{
    // A retry already pending keeps its time. Otherwise frequent failures would push it back again
    // and again.
    if (m_retry && m_retry->isPending())
        return;
    QPointer<RemindersSync> self(this);
    m_retry = m_scheduler.schedule(m_retryDelay, [self] {
        if (!self)
            return;
        // Dropped first, so that scheduleRetry() below, and the push, can set up the next one.
        self->m_retry.reset();
        if (self->m_listWaiting && self->active()) {
            // Read again what could not be read; what comes of it is announced.
            self->m_store.refresh();
            // Scheduled before the push, so a list that stays unreadable is asked again later even
            // if refresh() leads to no announcement. A push that succeeds with nothing waiting
            // cancels it.
            self->scheduleRetry();
        }
        self->push();
    });
    // Doubled after use, so the first wait is firstRetry, then twice and four times that, up to
    // lastRetry. pushSucceeded() starts over.
    m_retryDelay = std::min(m_retryDelay * 2, lastRetry);
}

void RemindersSync::savePending()
{
    // The key is removed rather than emptied, because the constructor takes an empty array for a
    // failed push.
    if (!m_pushFailing) {
        m_preferences.remove(pendingKey);
        return;
    }
    nlohmann::json keys = nlohmann::json::array();
    for (const QString& key : m_pendingKeys)
        keys.push_back(key.toStdString());
    m_preferences.setValue(pendingKey, std::move(keys));
}

void RemindersSync::saveMap()
{
    // Both parts are stored together, as the agreed state is looked up by the keys of the map.
    m_preferences.setValue(mapKey, Reminders::mapToJson(m_links.map));
    m_preferences.setValue(agreedKey, Reminders::agreedToJson(m_links.agreed));
}

// Answers the lists whose contents must not be relied on now, so that a to-do not found there is
// not taken for deleted. As a side effect it refreshes m_listsNote, the message about these lists.
std::set<QString> RemindersSync::unreadableLists()
{
    const std::vector<ReminderStore::UnavailableList> lists = m_store.unavailableLists();
    std::set<QString> linked;
    for (const auto& [key, state] : m_links.agreed)
        linked.insert(state.list);
    // A live link whose list is not known may be in any list.
    const bool anywhere = std::any_of(m_links.map.begin(), m_links.map.end(), [&](const auto& entry) {
        const auto agreed = m_links.agreed.find(entry.first);
        return !entry.second.isEmpty() && (agreed == m_links.agreed.end() || agreed->second.list.isEmpty());
    });
    // Without a remembered list this is empty and equals no identifier, so no list counts as the
    // sync's own.
    const std::optional<QString> own = m_preferences.stringValue(listKey);
    std::set<QString> out;
    QStringList notes;
    for (const ReminderStore::UnavailableList& list : lists) {
        const bool isOwn = own == list.identifier;
        const bool holdsLinks = anywhere || linked.contains(list.identifier);
        // A list showing nothing says nothing about links it holds; without
        // any, nothing is missing from it.
        if (list.neverRead && !holdsLinks)
            continue;
        // Entered before the message is chosen: a list can be left out of the sync without a note,
        // for example one that is switched off and that no agreed link names.
        out.insert(list.identifier);
        if (list.error) {
            // Closes the store's reason with a full stop, because another sentence follows it:
            // "timed out" becomes "timed out.", and a reason that ends in one stays as it is.
            QString why = list.error->trimmed();
            if (!why.endsWith(u'.'))
                why += u'.';
            // The values go into one arg() call, which replaces the markers in a single pass; a
            // "%2" inside a list's title is then left as text.
            notes << QStringLiteral("The task list “%1” could not be read: %2 %3")
                         .arg(list.title, why,
                             isOwn ? QStringLiteral("The sync waits until it can be read.")
                                   : QStringLiteral("It is left out until it can be read."));
        } else if (list.offline && (isOwn || holdsLinks)) {
            notes << QStringLiteral("The task list “%1” is offline. %2")
                         .arg(list.title,
                             isOwn ? QStringLiteral("The sync waits until it is back online.")
                                   : QStringLiteral("Its to-dos are left alone until it is back online."));
        } else if (list.neverRead) {
            notes << QStringLiteral("The task list “%1” shows nothing and has not been read from its server yet. %2")
                         .arg(list.title,
                             isOwn ? QStringLiteral("The sync waits until it can be read.")
                                   : QStringLiteral("Its to-dos are left alone until it can be read."));
        } else if (!list.offline && (isOwn || linked.contains(list.identifier))) {
            notes << QStringLiteral("The task list “%1” is switched off. %2")
                         .arg(list.title,
                             isOwn ? QStringLiteral("The sync waits until it is back.")
                                   : QStringLiteral("Its to-dos are left alone until it is back."));
        }
    }
    std::optional<QString> note = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes.join(u' '));
    // Pulls and pushes come through here often, so changed() is emitted just when the text differs
    // from the last one.
    if (note != m_listsNote) {
        m_listsNote = std::move(note);
        Q_EMIT changed();
    }
    return out;
}

void RemindersSync::saveKept()
{
    // A missing key is read as false by the constructor, so removing it records that nothing is
    // kept.
    if (m_links.kept)
        m_preferences.setBool(keptKey, true);
    else
        m_preferences.remove(keptKey);
}

} // namespace halvex
