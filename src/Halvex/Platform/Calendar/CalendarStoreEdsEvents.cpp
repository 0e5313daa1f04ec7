#include "Halvex/Platform/Calendar/CalendarEds.h"
#include "Halvex/Platform/Calendar/CalendarStoreEds.h"

#include <QDateTime>
#include <QPointer>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace halvex {

namespace {

using namespace eds;

// One enabled calendar and, once connected, its client and change view.
struct CalendarSource {
    Ref<ESource> source;
    Ref<ECalClient> client;
    Ref<ECalClientView> view;
    std::optional<QString> error;
    bool connecting = false;
    bool viewRequested = false;
    void* owner = nullptr;

    // Lets go of the client and its view (the next use connects anew).
    void drop()
    {
        if (view) {
            g_signal_handlers_disconnect_by_data(view.get(), owner);
            e_cal_client_view_stop(view.get(), nullptr);
        }
        if (client)
            g_signal_handlers_disconnect_by_data(client.get(), owner);
        view = {};
        client = {};
        viewRequested = false;
    }

    ~CalendarSource() { drop(); }
};

// What one calendar answered to a query, handed to the worker thread.
struct CalendarAnswer {
    Ref<ECalClient> client;
    QString sourceUID;
    std::optional<EventColor> color;
    GSList* components = nullptr; // ECalComponent, owned
    bool answered = false; // the calendar's answer came in time
    std::optional<QString> error; // why it could not be read

    CalendarAnswer() = default;
    CalendarAnswer(const CalendarAnswer&) = delete;
    CalendarAnswer& operator=(const CalendarAnswer&) = delete;
    ~CalendarAnswer() { g_slist_free_full(components, g_object_unref); }
};

struct Expansion {
    // Occurrences per calendar (by source UID), cancelled ones too, of those that answered.
    std::map<QString, long long> counts;
    std::map<QString, QString> unreadable; // by source UID: why the calendar could not be read
    std::vector<CalendarEvent> shown; // all of them as shown
    std::map<ECalClient*, std::set<std::string>> missingZones;
};

// ---- Expanding occurrences (worker thread) ----

struct ZoneLookup {
    ECalClient* client;
    std::set<std::string>* missing;
};

ICalTimezone* resolveZone(const gchar* tzid, gpointer data, GCancellable*, GError**)
{
    if (!tzid || !*tzid)
        return nullptr;
    if (g_str_equal(tzid, "UTC"))
        return i_cal_timezone_get_utc_timezone();
    if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone_from_tzid(tzid))
        return zone;
    if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(tzid))
        return zone;
    auto* lookup = static_cast<ZoneLookup*>(data);
    // The client's cache answers without asking the store (and under its own lock).
    if (ICalTimezone* zone = e_timezone_cache_get_timezone(E_TIMEZONE_CACHE(lookup->client), tzid))
        return zone;
    lookup->missing->insert(tzid);
    return nullptr;
}

struct Occurrence {
    StoreEvent event;
    QString uid;
    qint64 recurrenceID = 0; // the occurrence's original start, seconds since 1970
};

struct ExpandContext {
    const Calendar* calendar;
    ICalTimezone* defaultZone;
    ZoneLookup zones;
    QString sourceUID;
    std::optional<EventColor> color;
    std::vector<Occurrence>* out;
};

qint64 secondsOf(const ICalTime* time, ICalTimezone* zone, ICalTimezone* defaultZone)
{
    if (i_cal_time_is_utc(time))
        zone = i_cal_timezone_get_utc_timezone();
    else if (!zone || i_cal_time_is_date(time))
        zone = zone ? zone : defaultZone;
    return static_cast<qint64>(i_cal_time_as_timet_with_zone(time, zone));
}

// A date-only value is midnight of that day in the user's calendar.
Date dateOf(const ICalTime* time, ICalTimezone* zone, const ExpandContext& context)
{
    if (i_cal_time_is_date(time)) {
        return context.calendar->date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time))
            .value_or(Date{});
    }
    return dateFromUnixSeconds(secondsOf(time, zone, context.defaultZone));
}

std::optional<QString> optionalText(const char* utf8)
{
    return utf8 ? std::optional<QString>(QString::fromUtf8(utf8)) : std::nullopt;
}

StoreEvent eventOf(ICalComponent* component, const ExpandContext& context)
{
    StoreEvent e;
    e.itemID = context.sourceUID + u'/' + text(i_cal_component_get_uid(component));
    e.title = optionalText(i_cal_component_get_summary(component));
    e.isCancelled = i_cal_component_get_status(component) == I_CAL_STATUS_CANCELLED;
    if (ICalProperty* transp = i_cal_component_get_first_property(component, I_CAL_TRANSP_PROPERTY)) {
        const ICalPropertyTransp value = i_cal_property_get_transp(transp);
        e.isFree = value == I_CAL_TRANSP_TRANSPARENT || value == I_CAL_TRANSP_TRANSPARENTNOCONFLICT;
        g_object_unref(transp);
    }
    e.calendarColor = context.color;
    if (ICalProperty* url = i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY)) {
        e.url = optionalText(i_cal_property_get_url(url));
        g_object_unref(url);
    }
    if (i_cal_component_count_properties(component, I_CAL_LOCATION_PROPERTY) > 0)
        e.location = optionalText(i_cal_component_get_location(component));
    if (i_cal_component_count_properties(component, I_CAL_DESCRIPTION_PROPERTY) > 0)
        e.notes = optionalText(i_cal_component_get_description(component));
    return e;
}

gboolean addOccurrence(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    auto* context = static_cast<ExpandContext*>(data);
    Occurrence o;
    o.event = eventOf(component, *context);
    o.event.isAllDay = i_cal_time_is_date(start);
    o.event.start = dateOf(start, i_cal_time_get_timezone(start), *context);
    o.event.end = dateOf(end, i_cal_time_get_timezone(end), *context);
    o.uid = text(i_cal_component_get_uid(component));
    o.recurrenceID = secondsOf(start, i_cal_time_get_timezone(start), context->defaultZone);
    context->out->push_back(std::move(o));
    return TRUE;
}

// A time of the component with its zone looked up; none when it is missing.
struct ZonedTime {
    ICalTime* value = nullptr; // owned by `holder`
    ICalTimezone* zone = nullptr;
};

ZonedTime zoned(ECalComponentDateTime* dateTime, ExpandContext& context)
{
    ZonedTime out;
    if (!dateTime || !e_cal_component_datetime_get_value(dateTime))
        return out;
    out.value = e_cal_component_datetime_get_value(dateTime);
    if (const char* tzid = e_cal_component_datetime_get_tzid(dateTime))
        out.zone = resolveZone(tzid, &context.zones, nullptr, nullptr);
    return out;
}

// The one occurrence of an event as written: its start and end each in its own
// zone (an end across a change of the clocks stays where it was written). Without
// an end, the duration counts from the start; without either, a day for an all-day
// event and no time for another. None when it has no start or misses the window.
std::optional<Occurrence> writtenOccurrence(
    ECalComponent* component, const DateInterval& window, ExpandContext& context)
{
    ECalComponentDateTime* dtstart = e_cal_component_get_dtstart(component);
    ECalComponentDateTime* dtend = e_cal_component_get_dtend(component);
    const ZonedTime start = zoned(dtstart, context);
    const ZonedTime end = zoned(dtend, context);
    std::optional<Occurrence> out;
    if (start.value) {
        ICalComponent* ical = e_cal_component_get_icalcomponent(component);
        Occurrence o;
        o.event = eventOf(ical, context);
        o.event.isAllDay = i_cal_time_is_date(start.value);
        o.event.start = dateOf(start.value, start.zone, context);
        o.uid = text(e_cal_component_get_uid(component));
        o.recurrenceID = secondsOf(start.value, start.zone, context.defaultZone);
        if (end.value) {
            o.event.end = dateOf(end.value, end.zone, context);
        } else if (i_cal_component_count_properties(ical, I_CAL_DURATION_PROPERTY) > 0) {
            ICalDuration* duration = i_cal_component_get_duration(ical);
            o.event.end = o.event.start + std::chrono::seconds(i_cal_duration_as_int(duration));
            g_object_unref(duration);
        } else {
            o.event.end = o.event.isAllDay ? context.calendar->addingDays(1, o.event.start).value_or(o.event.start)
                                           : o.event.start;
        }
        const bool overlaps = o.event.start < window.end
            && (o.event.end > window.start || (o.event.end == o.event.start && o.event.start >= window.start));
        if (overlaps)
            out = std::move(o);
    }
    e_cal_component_datetime_free(dtstart);
    e_cal_component_datetime_free(dtend);
    return out;
}

// Replaces the generated occurrence that a changed (detached) occurrence stands
// for, and adds the changed one where it overlaps the window.
void applyDetached(
    ECalComponent* detached, std::vector<Occurrence>& occurrences, const DateInterval& window, ExpandContext& context)
{
    ECalComponentRange* range = e_cal_component_get_recurid(detached);
    if (range) {
        ECalComponentDateTime* rid = e_cal_component_range_get_datetime(range);
        const ZonedTime time = zoned(rid, context);
        if (time.value) {
            const qint64 seconds = secondsOf(time.value, time.zone, context.defaultZone);
            const QString uid = text(e_cal_component_get_uid(detached));
            std::erase_if(occurrences, [&](const Occurrence& o) { return o.uid == uid && o.recurrenceID == seconds; });
        }
        e_cal_component_range_free(range);
    }
    if (std::optional<Occurrence> changed = writtenOccurrence(detached, window, context))
        occurrences.push_back(std::move(*changed));
}

Expansion expand(
    const std::vector<std::unique_ptr<CalendarAnswer>>& answers, DateInterval window, const Calendar& calendar)
{
    Expansion result;
    const QByteArray zoneID = QByteArray::fromStdString(calendar.timeZoneId());
    ICalTimezone* defaultZone = i_cal_timezone_get_builtin_timezone(zoneID.constData());
    if (!defaultZone)
        defaultZone = i_cal_timezone_get_utc_timezone();
    ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
    ICalTime* start = i_cal_time_new_from_timet_with_zone(unixSeconds(window.start), FALSE, utc);
    ICalTime* end = i_cal_time_new_from_timet_with_zone(unixSeconds(window.end), FALSE, utc);

    std::vector<StoreEvent> events;
    for (const auto& answer : answers) {
        std::vector<Occurrence> occurrences;
        ExpandContext context{ &calendar, defaultZone,
            ZoneLookup{ answer->client.get(), &result.missingZones[answer->client.get()] }, answer->sourceUID,
            answer->color, &occurrences };
        std::vector<ECalComponent*> detached;
        for (GSList* l = answer->components; l; l = l->next) {
            auto* component = E_CAL_COMPONENT(l->data);
            if (e_cal_component_is_instance(component)) {
                detached.push_back(component);
                continue;
            }
            // Expanding works in durations, which end an hour off across a change of the clocks.
            if (!e_cal_component_has_recurrences(component)) {
                if (std::optional<Occurrence> single = writtenOccurrence(component, window, context))
                    occurrences.push_back(std::move(*single));
                continue;
            }
            e_cal_recur_generate_instances_sync(e_cal_component_get_icalcomponent(component), start, end, addOccurrence,
                &context, resolveZone, &context.zones, defaultZone, nullptr, nullptr);
        }
        for (ECalComponent* component : detached)
            applyDetached(component, occurrences, window, context);
        if (answer->answered && !answer->error)
            result.counts[answer->sourceUID] = static_cast<long long>(occurrences.size());
        else
            result.unreadable[answer->sourceUID] = answer->error.value_or(QStringLiteral("it did not answer in time"));
        for (Occurrence& o : occurrences)
            events.push_back(std::move(o.event));
    }
    g_object_unref(start);
    g_object_unref(end);
    result.shown = CalendarEvents::build(std::move(events));
    return result;
}

// The list already has this changed occurrence (same UID and recurrence id).
bool holdsOccurrence(GSList* components, ECalComponent* occurrence)
{
    ECalComponentId* id = e_cal_component_get_id(occurrence);
    bool found = false;
    for (GSList* l = components; l && !found; l = l->next) {
        ECalComponentId* other = e_cal_component_get_id(E_CAL_COMPONENT(l->data));
        found = e_cal_component_id_equal(id, other);
        e_cal_component_id_free(other);
    }
    e_cal_component_id_free(id);
    return found;
}

QString timeRangeQuery(DateInterval window)
{
    const auto iso = [](Date date) {
        return QDateTime::fromMSecsSinceEpoch(date.time_since_epoch().count(), QTimeZone::utc())
            .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    };
    return QStringLiteral("(occur-in-time-range? (make-time \"%1\") (make-time \"%2\"))")
        .arg(iso(window.start), iso(window.end));
}

std::optional<EventColor> colorOf(ESource* source)
{
    if (!e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR))
        return std::nullopt;
    auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    gchar* color = e_source_selectable_dup_color(selectable);
    const QString hex = text(color);
    g_free(color);
    return EventColor::fromHex(hex);
}

QString backendOf(ESource* source, const char* extension)
{
    if (!e_source_has_extension(source, extension))
        return QString();
    return text(e_source_backend_get_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, extension))));
}

// The kind of an account, from the account's own source: the backend of its
// collection, else the one it offers for calendars (or its other kinds of
// data), else the one a built-in account ("local-stub", "caldav-stub", ...)
// is named after; never that of a calendar under it.
QString accountBackend(ESource* account)
{
    for (const char* extension : { E_SOURCE_EXTENSION_COLLECTION, E_SOURCE_EXTENSION_CALENDAR,
             E_SOURCE_EXTENSION_TASK_LIST, E_SOURCE_EXTENSION_MEMO_LIST, E_SOURCE_EXTENSION_ADDRESS_BOOK }) {
        const QString backend = backendOf(account, extension);
        if (!backend.isEmpty())
            return backend;
    }
    const QString uid = text(e_source_get_uid(account));
    return uid.endsWith(QStringLiteral("-stub")) ? uid.chopped(5) : QString();
}

// One query of every calendar, answered together.
struct FetchPending {
    std::vector<std::unique_ptr<CalendarAnswer>> answers;
    int outstanding = 0;
    int failed = 0;
    bool finished = false;
    std::optional<QString> firstError;
    std::function<void(Expansion, std::optional<QString>)> done;
    std::function<void()> finish;

    void answered()
    {
        if (!finished && --outstanding <= 0)
            finish();
    }
};

void onViewChanged(ECalClientView*, gpointer, gpointer data);
void onBackendDied(EClient* client, gpointer data);

class EdsEventStore final : public EventStore {
public:
    EdsEventStore(std::function<Calendar()> calendar, std::chrono::milliseconds timeout)
        : m_calendar(std::move(calendar)), m_timeout(timeout), m_registry(timeout), m_factory(calendarFactoryBusName)
    {
        m_pool.setMaxThreadCount(1);
        QObject::connect(&m_registry, &Registry::sourcesChanged, this, [this](const QString&) {
            if (!m_watching)
                return;
            syncSources();
            Q_EMIT changed();
        });
        // A factory that went away took every client with it; one that is back
        // (started again by whoever asked first) serves the calendars again.
        QObject::connect(&m_factory, &BusNameWatch::vanished, this, [this] { dropClients(); });
        QObject::connect(&m_factory, &BusNameWatch::appeared, this, [this] {
            const bool lost = std::any_of(m_calendars.begin(), m_calendars.end(),
                [](const auto& calendar) { return !calendar->client && !calendar->connecting; });
            if (lost && m_watching)
                Q_EMIT changed();
        });
    }

    ~EdsEventStore() override
    {
        m_pool.waitForDone();
        m_calendars.clear();
    }

    void open(Done done) override
    {
        m_registry.open([done = std::move(done)](ESourceRegistry*, std::optional<QString> error) { done(error); });
    }

    void events(DateInterval window, std::function<void(Events)> done) override
    {
        withClients([this, window, done = std::move(done)](std::optional<QString> error) mutable {
            if (error) {
                done(Events{ {}, error });
                return;
            }
            fetch(window, [done = std::move(done)](Expansion expansion, std::optional<QString> error) {
                done(Events{ std::move(expansion.shown), error });
            });
        });
    }

    void watch() override
    {
        if (m_watching)
            return;
        m_watching = true;
        withClients([this](std::optional<QString>) {
            for (const auto& calendar : m_calendars)
                startView(calendar);
        });
    }

    void report(DateInterval window, CalendarReportData data, std::function<void(CalendarReportData)> done) override
    {
        withClients(
            [this, window, data = std::move(data), done = std::move(done)](std::optional<QString> error) mutable {
                if (error) {
                    data.storeError = error;
                    done(std::move(data));
                    return;
                }
                // Snapshot of the calendars the counts belong to.
                std::vector<std::shared_ptr<CalendarSource>> calendars = m_calendars;
                fetch(window,
                    [this, calendars, data = std::move(data), done = std::move(done)](
                        Expansion expansion, std::optional<QString>) mutable {
                        fillReport(data, calendars, expansion);
                        done(std::move(data));
                    });
            });
    }

    void viewChanged()
    {
        if (m_watching)
            Q_EMIT changed();
    }

    // The client's factory or backend is gone: the calendar is connected anew
    // at the next read, and a watched store reads again at once.
    void backendDied(EClient* client)
    {
        const auto found = std::find_if(m_calendars.begin(), m_calendars.end(),
            [&](const auto& calendar) { return calendar->client.get() == E_CAL_CLIENT(client); });
        if (found == m_calendars.end())
            return;
        (*found)->drop();
        viewChanged();
    }

private:
    void dropClients()
    {
        bool dropped = false;
        for (const auto& calendar : m_calendars) {
            dropped = dropped || calendar->client;
            calendar->drop();
        }
        if (dropped)
            viewChanged();
    }

    // Opens the registry, then connects every enabled calendar not connected
    // yet; `done` once none is connecting any more.
    void withClients(std::function<void(std::optional<QString> error)> done)
    {
        m_registry.open([this, done = std::move(done)](ESourceRegistry*, std::optional<QString> error) mutable {
            if (error) {
                done(error);
                return;
            }
            syncSources();
            m_connectWaiters.push_back(std::move(done));
            finishWaitingIfConnected();
        });
    }

    void finishWaitingIfConnected()
    {
        const bool connecting = std::any_of(
            m_calendars.begin(), m_calendars.end(), [](const auto& calendar) { return calendar->connecting; });
        if (connecting)
            return;
        auto waiting = std::exchange(m_connectWaiters, {});
        for (auto& done : waiting)
            done(std::nullopt);
    }

    void syncSources()
    {
        std::vector<std::shared_ptr<CalendarSource>> next;
        for (Ref<ESource>& source : m_registry.enabledSources(E_SOURCE_EXTENSION_CALENDAR)) {
            const auto existing = std::find_if(m_calendars.begin(), m_calendars.end(),
                [&](const auto& calendar) { return calendar->source.get() == source.get(); });
            if (existing != m_calendars.end()) {
                // A calendar that could not be opened is tried again.
                if (!(*existing)->client && !(*existing)->connecting)
                    connect(*existing);
                next.push_back(*existing);
                continue;
            }
            auto calendar = std::make_shared<CalendarSource>();
            calendar->source = std::move(source);
            calendar->owner = this;
            next.push_back(calendar);
            connect(calendar);
        }
        m_calendars = std::move(next);
    }

    void connect(const std::shared_ptr<CalendarSource>& calendar)
    {
        calendar->connecting = true;
        QPointer<EdsEventStore> self(this);
        std::weak_ptr<CalendarSource> weak = calendar;
        // No wait for a remote calendar to come online: it answers from its cache meanwhile.
        e_cal_client_connect(calendar->source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
            m_registry.cancellable(), asyncReady, asyncData([self, weak](GObject*, GAsyncResult* result) {
                Error error;
                EClient* client = e_cal_client_connect_finish(result, error.out());
                const std::shared_ptr<CalendarSource> calendar = weak.lock();
                if (!self || !calendar) {
                    if (client)
                        g_object_unref(client);
                    return;
                }
                calendar->connecting = false;
                if (client) {
                    calendar->client = Ref<ECalClient>::adopt(E_CAL_CLIENT(client));
                    calendar->error.reset();
                    g_signal_connect(client, "backend-died", G_CALLBACK(onBackendDied), self.data());
                    if (self->m_watching)
                        self->startView(calendar);
                } else {
                    calendar->error = error.message();
                }
                self->finishWaitingIfConnected();
            }));
    }

    void startView(const std::shared_ptr<CalendarSource>& calendar)
    {
        if (!calendar->client || calendar->viewRequested)
            return;
        calendar->viewRequested = true;
        QPointer<EdsEventStore> self(this);
        std::weak_ptr<CalendarSource> weak = calendar;
        e_cal_client_get_view(calendar->client.get(), "#t", m_registry.cancellable(), asyncReady,
            asyncData([self, weak](GObject* source, GAsyncResult* result) {
                ECalClientView* view = nullptr;
                Error error;
                e_cal_client_get_view_finish(E_CAL_CLIENT(source), result, &view, error.out());
                const std::shared_ptr<CalendarSource> calendar = weak.lock();
                // A view of a client let go meanwhile is not kept.
                if (!self || !calendar || !view || calendar->client.get() != E_CAL_CLIENT(source)) {
                    if (view)
                        g_object_unref(view);
                    return;
                }
                calendar->view = Ref<ECalClientView>::adopt(view);
                // Changes only: the events themselves are read by queries.
                e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
                // "complete" too: once a calendar is watched, what it held before counts as news.
                for (const char* signal : { "objects-added", "objects-modified", "objects-removed", "complete" })
                    g_signal_connect(view, signal, G_CALLBACK(onViewChanged), self.data());
                e_cal_client_view_start(view, nullptr);
            }));
    }

    // Queries every connected calendar over the window, then expands the
    // answers on the worker thread. A calendar that has not answered within the
    // store's time limit counts as unreadable this time.
    void fetch(DateInterval window, std::function<void(Expansion, std::optional<QString> error)> done)
    {
        auto pending = std::make_shared<FetchPending>();
        pending->done = std::move(done);
        const QByteArray query = timeRangeQuery(window).toUtf8();
        std::vector<std::shared_ptr<CalendarSource>> connected;
        int unconnected = 0;
        for (const auto& calendar : m_calendars) {
            if (calendar->client) {
                connected.push_back(calendar);
            } else {
                // A calendar that could not be connected is one that could not be read.
                ++unconnected;
                if (!pending->firstError)
                    pending->firstError = unreachable(calendar->error.value_or(QString()));
            }
        }
        pending->outstanding = static_cast<int>(connected.size());
        QPointer<EdsEventStore> self(this);
        std::weak_ptr<FetchPending> weak = pending;
        pending->finish = [self, weak, window, unconnected] {
            const std::shared_ptr<FetchPending> pending = weak.lock();
            if (!pending || pending->finished)
                return;
            pending->finished = true;
            // Nothing at all could be read: that is no empty calendar.
            const int asked = static_cast<int>(pending->answers.size()) + unconnected;
            const std::optional<QString> error
                = asked > 0 && pending->failed + unconnected == asked ? pending->firstError : std::nullopt;
            if (self)
                self->expandLater(std::move(pending->answers), window, error, std::move(pending->done));
        };
        if (connected.empty()) {
            pending->finish();
            return;
        }
        QTimer::singleShot(m_timeout, this, [pending] {
            if (pending->finished)
                return;
            pending->failed += pending->outstanding;
            if (!pending->firstError)
                pending->firstError = unreachable(QStringLiteral("a calendar did not answer"));
            pending->finish();
        });
        for (const auto& calendar : connected) {
            std::weak_ptr<CalendarSource> weakCalendar = calendar;
            auto answer = std::make_unique<CalendarAnswer>();
            answer->client = calendar->client;
            answer->sourceUID = text(e_source_get_uid(calendar->source.get()));
            answer->color = colorOf(calendar->source.get());
            CalendarAnswer* slot = answer.get();
            pending->answers.push_back(std::move(answer));
            e_cal_client_get_object_list_as_comps(calendar->client.get(), query.constData(), m_registry.cancellable(),
                asyncReady, asyncData([self, pending, slot, weakCalendar](GObject* source, GAsyncResult* result) {
                    Error error;
                    GSList* components = nullptr;
                    const bool ok = e_cal_client_get_object_list_as_comps_finish(
                        E_CAL_CLIENT(source), result, &components, error.out());
                    // A client whose calls fail is let go; the next read connects anew
                    // (a factory that restarted no longer knows the old one).
                    const std::shared_ptr<CalendarSource> calendar = weakCalendar.lock();
                    if (!ok && !error.isCancelled() && calendar && calendar->client.get() == E_CAL_CLIENT(source)) {
                        calendar->drop();
                        calendar->error = error.message();
                    }
                    if (pending->finished) { // too late: the answer went without it
                        g_slist_free_full(components, g_object_unref);
                        return;
                    }
                    if (!ok) {
                        ++pending->failed;
                        if (!pending->firstError)
                            pending->firstError = error.message();
                        slot->error = error.message();
                    }
                    slot->answered = true;
                    slot->components = components;
                    if (self)
                        self->addChangedOccurrences(slot, pending);
                    else
                        pending->answered();
                }));
        }
    }

    // A time-range query gives the repeating events but not their changed
    // (detached) occurrences: those are read by the events' UIDs. The answer
    // is looked through on the worker thread (a thousand events would keep the
    // main thread busy for milliseconds), before the same worker expands it.
    void addChangedOccurrences(CalendarAnswer* slot, const std::shared_ptr<FetchPending>& pending)
    {
        const GSList* components = slot->components;
        m_pool.start([this, components, slot, pending]() mutable {
            std::vector<QByteArray> repeating;
            for (const GSList* l = components; l; l = l->next) {
                auto* component = E_CAL_COMPONENT(l->data);
                if (e_cal_component_has_recurrences(component) && !e_cal_component_is_instance(component))
                    repeating.push_back(QByteArray(e_cal_component_get_uid(component)));
            }
            QMetaObject::invokeMethod(
                this,
                [this, slot, pending = std::move(pending), repeating = std::move(repeating)] {
                    if (pending->finished)
                        return; // the answer went without this calendar, which was too late
                    readChangedOccurrences(slot, repeating, pending);
                },
                Qt::QueuedConnection);
        });
    }

    void readChangedOccurrences(
        CalendarAnswer* slot, const std::vector<QByteArray>& repeating, const std::shared_ptr<FetchPending>& pending)
    {
        ECalClient* client = slot->client.get();
        if (repeating.empty()) {
            pending->answered();
            return;
        }
        auto outstanding = std::make_shared<std::size_t>(repeating.size());
        for (const QByteArray& uid : repeating) {
            e_cal_client_get_objects_for_uid(client, uid.constData(), m_registry.cancellable(), asyncReady,
                asyncData([slot, uid, outstanding, pending](GObject* source, GAsyncResult* result) {
                    GSList* objects = nullptr;
                    e_cal_client_get_objects_for_uid_finish(E_CAL_CLIENT(source), result, &objects, nullptr);
                    if (!pending->finished) {
                        for (GSList* l = objects; l; l = l->next) {
                            auto* component = E_CAL_COMPONENT(l->data);
                            if (e_cal_component_is_instance(component)
                                && g_strcmp0(e_cal_component_get_uid(component), uid.constData()) == 0
                                && !holdsOccurrence(slot->components, component)) {
                                slot->components = g_slist_prepend(slot->components, g_object_ref(component));
                            }
                        }
                    }
                    g_slist_free_full(objects, g_object_unref);
                    if (--*outstanding == 0)
                        pending->answered();
                }));
        }
    }

    void expandLater(std::vector<std::unique_ptr<CalendarAnswer>> answers, DateInterval window,
        std::optional<QString> error, std::function<void(Expansion, std::optional<QString>)> done)
    {
        auto job = std::make_shared<std::vector<std::unique_ptr<CalendarAnswer>>>(std::move(answers));
        auto finished = std::make_shared<std::function<void(Expansion, std::optional<QString>)>>(std::move(done));
        m_pool.start([this, job, finished, window, error, calendar = m_calendar()]() mutable {
            Expansion expansion = expand(*job, window, calendar);
            // The components are let go here, off the main thread; the clients there.
            for (auto& answer : *job) {
                g_slist_free_full(answer->components, g_object_unref);
                answer->components = nullptr;
            }
            // The answers (with their clients) are released on the main thread.
            QMetaObject::invokeMethod(
                this,
                [this, job = std::move(job), finished = std::move(finished), expansion = std::move(expansion),
                    error]() mutable {
                    fetchMissingZones(expansion);
                    (*finished)(std::move(expansion), error);
                },
                Qt::QueuedConnection);
        });
    }

    // Time zones that only the store knows are fetched once; the next reload uses them.
    void fetchMissingZones(const Expansion& expansion)
    {
        QPointer<EdsEventStore> self(this);
        for (const auto& [client, zones] : expansion.missingZones) {
            for (const std::string& tzid : zones) {
                if (!m_requestedZones.insert(tzid).second)
                    continue;
                // Never cancelled: a zone request that ends cancelled after the zone came lets
                // go of a zone that the client's cache still owns, which then frees it twice
                // when the client goes (at the latest at exit). It ends by itself; the answer
                // keeps the client until then and finds the store gone, if it is.
                e_cal_client_get_timezone(
                    client, tzid.c_str(), nullptr, asyncReady, asyncData([self](GObject* source, GAsyncResult* result) {
                        ICalTimezone* zone = nullptr;
                        if (e_cal_client_get_timezone_finish(E_CAL_CLIENT(source), result, &zone, nullptr) && self)
                            self->viewChanged();
                    }));
            }
        }
    }

    void fillReport(CalendarReportData& data, const std::vector<std::shared_ptr<CalendarSource>>& calendars,
        const Expansion& expansion) const
    {
        std::set<QString> accounts;
        const auto addAccount = [&](ESource* source) {
            const char* parentUID = e_source_get_parent(source);
            if (!parentUID || !*parentUID || !m_registry.get())
                return;
            const Ref<ESource> parent = Ref<ESource>::adopt(e_source_registry_ref_source(m_registry.get(), parentUID));
            if (!parent || !accounts.insert(text(parentUID)).second)
                return;
            data.sources.push_back({ text(e_source_get_display_name(parent.get())),
                CalendarReport::sourceType(accountBackend(parent.get())) });
        };
        for (const auto& calendar : calendars)
            addAccount(calendar->source.get());
        for (const Ref<ESource>& list : m_registry.enabledSources(E_SOURCE_EXTENSION_TASK_LIST))
            addAccount(list.get());

        data.totalEvents = 0;
        for (const auto& calendar : calendars) {
            const QString uid = text(e_source_get_uid(calendar->source.get()));
            CalendarReportData::EventCalendar line{ text(e_source_get_display_name(calendar->source.get())),
                m_registry.parentName(calendar->source.get()), 0, std::nullopt };
            if (const auto count = expansion.counts.find(uid); count != expansion.counts.end()) {
                line.events = count->second;
                data.totalEvents += count->second;
            } else if (const auto why = expansion.unreadable.find(uid); why != expansion.unreadable.end()) {
                line.unreadable = why->second;
            } else {
                line.unreadable = calendar->error.value_or(QStringLiteral("it could not be opened"));
            }
            data.calendars.push_back(std::move(line));
        }
    }

    std::function<Calendar()> m_calendar;
    std::chrono::milliseconds m_timeout;
    Registry m_registry;
    BusNameWatch m_factory;
    std::vector<std::shared_ptr<CalendarSource>> m_calendars;
    std::vector<std::function<void(std::optional<QString>)>> m_connectWaiters;
    std::set<std::string> m_requestedZones;
    bool m_watching = false;
    QThreadPool m_pool;
};

void onViewChanged(ECalClientView*, gpointer, gpointer data)
{
    static_cast<EdsEventStore*>(data)->viewChanged();
}

void onBackendDied(EClient* client, gpointer data)
{
    static_cast<EdsEventStore*>(data)->backendDied(client);
}

} // namespace

std::unique_ptr<EventStore> EdsStores::events(std::function<Calendar()> calendar, std::chrono::milliseconds timeout)
{
    return std::make_unique<EdsEventStore>(std::move(calendar), timeout);
}

} // namespace halvex
