#pragma once

#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Calendar/ReminderLinks.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <set>

namespace halvex {

class AppStore;
class Preferences;
class ReminderStore;

// Keeps the tasks and the desktop's task list "Orvane" in step. Push: every
// open task, and every task already linked, is written as a reminder (title,
// due date, an alarm at a timed due, completion, its first web link), and the
// reminder of a deleted task is removed, one second after the document last
// changed. Pull: completing, un-completing or renaming a linked reminder
// elsewhere does the same to its task; a reminder that disappeared unlinks its
// task for good.
//
// Consent ("remindersConsent") and the switch ("remindersSync") are kept in
// the preferences with the links ("reminderMap"), the state each linked
// reminder had when both sides last agreed ("reminderAgreed"), whether links of
// missing tasks are kept ("remindersKept") and the list ("remindersListID").
// Links change only by what the task lists confirm; a pull takes over only what
// a reminder changed since it was last agreed, so a local change waiting for
// its push wins over the reminder's older state; once the document looked
// unloaded no reminder of a missing task is removed until every linked task is
// back or the user decided in Settings; pushes, pulls and the list's writes
// never overlap. Nothing is pulled, pushed or kept before the store's document
// is in: a document still being read is not the user's. A push that fails
// stays pending ("remindersPending", the task keys it did not write) and is
// tried again whenever the task lists announce a change (a list or the store
// back, online again) and on a backoff, 5 s doubling up to 5 min; its error
// shows until a push goes through.
class RemindersSync final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pushDelay{ 1000 };
    static constexpr std::chrono::milliseconds firstRetry{ 5000 };
    static constexpr std::chrono::milliseconds lastRetry{ 300'000 };
    static inline const QString consentKey = QStringLiteral("remindersConsent");
    static inline const QString enabledKey = QStringLiteral("remindersSync");
    static inline const QString mapKey = QStringLiteral("reminderMap");
    static inline const QString listKey = QStringLiteral("remindersListID");
    static inline const QString agreedKey = QStringLiteral("reminderAgreed");
    static inline const QString keptKey = QStringLiteral("remindersKept");
    static inline const QString pendingKey = QStringLiteral("remindersPending");

    RemindersSync(AppStore& app, ReminderStore& store, Preferences& preferences, Scheduler& scheduler,
        std::function<Calendar()> calendar, QObject* parent = nullptr);
    ~RemindersSync() override;

    // Switched on with access given: the reminders carry the due alerts, so no
    // local alert is planned.
    bool isActive() const { return active(); }

    CalendarAccess status() const { return m_status; }
    bool enabled() const { return m_enabled; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The task lists that matter and cannot be read now: a list that failed
    // (left out of the sync), the sync's own list or one holding linked to-dos
    // while switched off (waited for). None while every list is there.
    const std::optional<QString>& listsNote() const { return m_listsNote; }
    // The links as they stand (for inspection).
    const ReminderLinks& links() const { return m_links; }

    // On: connects to the task lists and, when they answer, records the consent,
    // switches on, pulls, pushes and re-plans the local alerts. Off: switches off
    // and re-plans the local alerts; links and reminders stay.
    void setEnabled(bool on);

    // The keys of linked tasks missing from the document whose reminders are
    // kept (empty unless links are kept; released ones left out).
    std::set<QString> keptLinks() const;
    // The user's answer about the kept reminders they were shown (`keys`; those
    // no longer kept are left alone): remove them with the next push, or keep
    // them in the task list, no longer linked.
    void removeKept(const std::set<QString>& keys);
    void unlinkKept(const std::set<QString>& keys);

Q_SIGNALS:
    void statusChanged();
    void enabledChanged();
    void lastErrorChanged();
    // After any of the above.
    void changed();

private:
    bool active() const { return m_enabled && m_status == CalendarAccess::fullAccess; }
    // What the constructor starts once the store's document is in.
    void begin();
    bool documentReady() const;
    void setLastError(std::optional<QString> error);
    void schedulePush();
    void open();
    void pull();
    void push();
    void pushInto(const QString& list);
    void withList(std::function<void(std::optional<QString> list)> then);
    void saveMap();
    void saveKept();
    // A push (or the connection it needs) failed: what it did not write
    // (`keys`) stays pending, the error shows and the push is tried again.
    void pushFailed(const QString& error, const std::set<QString>& keys);
    // A push went through with nothing left pending: the retries stop and the
    // error of the failure goes.
    void pushSucceeded();
    void scheduleRetry();
    void savePending();
    // The identifiers of the lists that cannot be read now, and the note about them.
    std::set<QString> unreadableLists();
    bool documentFailed() const;
    // Says so while links are kept; clears that once they are not.
    void showKept();
    void runDeferred();

    QPointer<AppStore> m_app;
    ReminderStore& m_store;
    Preferences& m_preferences;
    Scheduler& m_scheduler;
    std::function<Calendar()> m_calendar;
    CalendarAccess m_status;
    bool m_enabled;
    std::optional<QString> m_lastError;
    std::optional<QString> m_listsNote;
    ReminderLinks m_links;
    WorkItemPtr m_pendingPush;
    WorkItemPtr m_retry;
    std::chrono::milliseconds m_retryDelay = firstRetry;
    // Set from a failed push until one goes through, also across a restart.
    bool m_pushFailing = false;
    std::set<QString> m_pendingKeys;
    std::optional<QString> m_pushError; // the text of lastError that the failure set
    bool m_opening = false;
    bool m_writing = false; // a list is being created or a batch written
    bool m_pullWaiting = false;
    bool m_pushWaiting = false;
    bool m_listWaiting = false; // the sync's list, or a linked to-do's, is switched off or unreadable
};

} // namespace halvex
