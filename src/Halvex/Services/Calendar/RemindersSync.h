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
// the preferences with the links ("reminderMap") and the list ("remindersListID").
// Links change only by what the task lists confirm, a push never removes
// reminders on the strength of a document that failed to load, and pushes,
// pulls and the list's writes never overlap.
class RemindersSync final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pushDelay{ 1000 };
    static inline const QString consentKey = QStringLiteral("remindersConsent");
    static inline const QString enabledKey = QStringLiteral("remindersSync");
    static inline const QString mapKey = QStringLiteral("reminderMap");
    static inline const QString listKey = QStringLiteral("remindersListID");

    RemindersSync(AppStore& app, ReminderStore& store, Preferences& preferences, Scheduler& scheduler,
        std::function<Calendar()> calendar, QObject* parent = nullptr);
    ~RemindersSync() override;

    // Switched on with access given: the reminders carry the due alerts, so no
    // local alert is planned.
    bool isActive() const { return active(); }

    CalendarAccess status() const { return m_status; }
    bool enabled() const { return m_enabled; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    // The links as they stand (for inspection).
    const ReminderLinks& links() const { return m_links; }

    // On: connects to the task lists and, when they answer, records the consent,
    // switches on, pulls, pushes and re-plans the local alerts. Off: switches off
    // and re-plans the local alerts; links and reminders stay.
    void setEnabled(bool on);

Q_SIGNALS:
    void statusChanged();
    void enabledChanged();
    void lastErrorChanged();
    // After any of the above.
    void changed();

private:
    bool active() const { return m_enabled && m_status == CalendarAccess::fullAccess; }
    void setLastError(std::optional<QString> error);
    void schedulePush();
    void open();
    void pull();
    void push();
    void pushInto(const QString& list);
    void withList(std::function<void(std::optional<QString> list)> then);
    void saveMap();
    void runDeferred();

    QPointer<AppStore> m_app;
    ReminderStore& m_store;
    Preferences& m_preferences;
    Scheduler& m_scheduler;
    std::function<Calendar()> m_calendar;
    CalendarAccess m_status;
    bool m_enabled;
    std::optional<QString> m_lastError;
    ReminderLinks m_links;
    WorkItemPtr m_pendingPush;
    bool m_opening = false;
    bool m_writing = false; // a list is being created or a batch written
    bool m_pullWaiting = false;
    bool m_pushWaiting = false;
};

} // namespace halvex
