#pragma once

#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Date.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace halvex {

class CalendarApp;
class EventStore;
class Preferences;

// The program's one reader of the user's calendars. It keeps the access state
// (the user's consent, "calendarConsent" in the preferences), connects when
// the user asks, and publishes the events of the next two weeks with their
// meeting links. The Calendar tab, Home, the MCP tools and "Plan my day" read it.
//
// Every assignment of a published value is announced through its signal and
// changed(), also one that leaves the value as it was. A reload answers later:
// the store is read without blocking the main thread; reloads asked for while
// one runs are folded into one more.
class CalendarService final : public QObject {
    Q_OBJECT

public:
    static inline const QString consentKey = QStringLiteral("calendarConsent");

    // `app` is where the user manages calendars and accounts; the Calendar tab
    // offers it when access is off.
    CalendarService(EventStore& store, CalendarApp& app, Preferences& preferences, const Clock& clock,
        std::function<Calendar()> calendar, QObject* parent = nullptr);
    ~CalendarService() override;

    CalendarAccess status() const { return m_status; }
    // Start ascending.
    const std::vector<CalendarEvent>& events() const { return m_events; }
    bool lastRequestFailed() const { return m_lastRequestFailed; }
    const std::optional<QString>& lastRequestError() const { return m_lastRequestError; }
    // Why the last reload read no events from the store; none when it read them
    // or there is no access. Set together with the events.
    const std::optional<QString>& lastLoadError() const { return m_lastLoadError; }
    bool grantedThisSession() const { return m_grantedThisSession; }
    CalendarApp& calendarApp() const { return m_app; }
    bool denied() const { return m_status == CalendarAccess::denied || m_status == CalendarAccess::restricted; }

    // Refreshes the access state and, with full access, the events.
    void reload();
    // The same; `done` runs once the events of a reload started after this call
    // are published (at once when there is no access).
    void reload(std::function<void()> done);
    // Connects to the calendar store and, when it answers, records the user's
    // consent; then reloads. A store that cannot be reached fails the request
    // with the reason in lastRequestError.
    void requestAccess();
    // Today's busy time from the published events (nothing is reloaded).
    std::vector<DateInterval> busyIntervalsToday() const;

Q_SIGNALS:
    void statusChanged(halvex::CalendarAccess status);
    void eventsChanged();
    // After any of the above.
    void changed();

private:
    void setStatus(CalendarAccess status);
    void setEvents(std::vector<CalendarEvent> events);
    void load();
    void finishLoad();

    EventStore& m_store;
    CalendarApp& m_app;
    Preferences& m_preferences;
    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    CalendarAccess m_status;
    std::vector<CalendarEvent> m_events;
    bool m_lastRequestFailed = false;
    bool m_grantedThisSession = false;
    std::optional<QString> m_lastRequestError;
    std::optional<QString> m_lastLoadError;
    bool m_watching = false;
    bool m_loading = false;
    bool m_again = false;
    std::vector<std::function<void()>> m_doneThisLoad;
    std::vector<std::function<void()>> m_doneNextLoad;
};

} // namespace halvex
