/*
 * Keeps the calendar access state and the published events, and refreshes both through reload().
 * With full access, reload() starts load(), whose answer from the store sets the events and ends
 * in finishLoad(); without it the events are emptied and waiting callbacks run at once. One load
 * runs at a time: m_loading marks it, and m_again records that another was asked for.
 * requestAccess() opens the store, records consent on success and reloads either way.
 */
#include "Halvex/Services/Calendar/CalendarService.h"

#include "Halvex/Platform/Calendar/CalendarStore.h"
#include "HalvexCore/Calendar/CalendarEvents.h"
#include "HalvexCore/Foundation/Preferences.h"

namespace halvex {

CalendarService::CalendarService(EventStore& store, CalendarApp& app, Preferences& preferences, const Clock& clock,
    std::function<Calendar()> calendar, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_app(app),
      m_preferences(preferences),
      m_clock(clock),
      m_calendar(std::move(calendar)),
      m_status(accessFromConsent(preferences.boolValue(consentKey)))
{
    connect(&m_store, &EventStore::changed, this, [this] { reload(); });
    // Changes are watched only once the user let the program read the calendars.
    if (m_status == CalendarAccess::fullAccess) {
        m_watching = true;
        m_store.watch();
    }
    reload();
}

CalendarService::~CalendarService() = default;

void CalendarService::reload()
{
    reload({});
}

void CalendarService::reload(std::function<void()> done)
{
    // The consent is read from the preferences at each reload, so a change there takes effect
    // without a restart.
    setStatus(CalendarEvents::statusAfterReload(
        accessFromConsent(m_preferences.boolValue(consentKey)), m_status, m_grantedThisSession));
    if (m_status != CalendarAccess::fullAccess) {
        m_lastLoadError.reset();
        setEvents({});
        // Whoever waits for events gets the empty list now.
        auto waiting = std::exchange(m_doneThisLoad, {});
        // While a load still runs, the callbacks for the next one stay queued: m_again is set with
        // them, and finishLoad() comes back here to run them.
        if (!m_loading) {
            for (auto& callback : std::exchange(m_doneNextLoad, {}))
                waiting.push_back(std::move(callback));
        }
        if (done)
            waiting.push_back(std::move(done));
        for (auto& callback : waiting)
            callback();
        return;
    }
    // A load already running began before this call and may miss what the caller waits for, so its
    // callback goes to the next one. Two reloads asked for during a load thus share a single
    // further load, and both callbacks run after that.
    if (done)
        (m_loading ? m_doneNextLoad : m_doneThisLoad).push_back(std::move(done));
    if (m_loading) {
        m_again = true;
        return;
    }
    load();
}

void CalendarService::load()
{
    // Without a window nothing can be asked of the store, so the load ends here with an empty
    // list, and its callbacks still run.
    const std::optional<DateInterval> window = CalendarEvents::window(m_clock.now(), m_calendar());
    if (!window) {
        m_lastLoadError.reset();
        setEvents({});
        finishLoad();
        return;
    }
    m_loading = true;
    QPointer<CalendarService> self(this);
    m_store.events(*window, [self](EventStore::Events answer) {
        if (!self)
            return;
        self->m_loading = false;
        // A store that cannot be read shows no events rather than old ones, and
        // access withdrawn meanwhile shows none either.
        const bool access = self->m_status == CalendarAccess::fullAccess;
        // Set before the events, so that a slot of eventsChanged() reads the error that belongs to
        // them.
        self->m_lastLoadError = access ? answer.error : std::nullopt;
        self->setEvents(access ? std::move(answer.events) : std::vector<CalendarEvent>{});
        self->finishLoad();
    });
}

void CalendarService::finishLoad()
{
    // Taken out before the reload below, which needs m_doneThisLoad for the next round. Running
    // the callbacks from a local list also lets one of them ask for another reload without
    // changing the list being walked.
    auto done = std::exchange(m_doneThisLoad, {});
    if (m_again) {
        m_again = false;
        m_doneThisLoad = std::exchange(m_doneNextLoad, {});
        // The access state may have changed meanwhile.
        reload();
    }
    for (auto& callback : done)
        callback();
}

void CalendarService::requestAccess()
{
    QPointer<CalendarService> self(this);
    m_store.open([self](std::optional<QString> error) {
        if (!self)
            return;
        self->m_lastRequestError = error;
        self->m_lastRequestFailed = error.has_value();
        Q_EMIT self->changed();
        if (!error) {
            self->m_grantedThisSession = true;
            self->m_preferences.setBool(consentKey, true);
            self->setStatus(CalendarAccess::fullAccess);
            // Access can be requested again after it was given; the flag keeps watch() from being
            // called a second time.
            if (!self->m_watching) {
                self->m_watching = true;
                self->m_store.watch();
            }
        } else {
            // A failed request leaves the stored consent as it was, so a user who agreed earlier
            // keeps that status although the store did not open now.
            self->setStatus(accessFromConsent(self->m_preferences.boolValue(consentKey)));
        }
        self->reload();
    });
}

std::vector<DateInterval> CalendarService::busyIntervalsToday() const
{
    return CalendarEvents::busyIntervalsToday(m_events, m_clock.now(), m_calendar());
}

void CalendarService::setStatus(CalendarAccess status)
{
    m_status = status;
    Q_EMIT statusChanged(status);
    Q_EMIT changed();
}

void CalendarService::setEvents(std::vector<CalendarEvent> events)
{
    m_events = std::move(events);
    Q_EMIT eventsChanged();
    Q_EMIT changed();
}

} // namespace halvex
