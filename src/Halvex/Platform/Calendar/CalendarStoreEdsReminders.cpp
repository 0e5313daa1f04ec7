/*
 * Keeps an in-memory copy of the to-dos in the enabled Evolution Data Server task lists and writes
 * batches of changes back to them. Opening the registry leads to syncLists(), which gives each
 * enabled source a TaskList; connect() then gets its client, startView() a live view, and the
 * view's signals fill the items that the read methods answer from. settle() checks whether any
 * list is still being read, and if none is, answers those who wait or emits changed(). commit()
 * sorts a batch by list on the main thread, writeList() makes the blocking calls on a one-thread
 * pool, and a queued call brings the confirmed results back into the items.
 */
#include "Halvex/Platform/Calendar/CalendarEds.h"
#include "Halvex/Platform/Calendar/CalendarStoreEds.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace halvex {

namespace {

using namespace eds;

// One enabled task list: its client, the view that reads it whole and keeps
// it current, and what it holds (master components by UID).
struct TaskList {
    Ref<ESource> source;
    Ref<ECalClient> client;
    Ref<ECalClientView> view;
    // A to-do and what the sync reads of it, read once when it arrives.
    struct Item {
        Ref<ICalComponent> component;
        RemoteReminder reminder;
    };
    std::map<QString, Item> items;
    // True from the start of a connection attempt until its answer, and also through the pause
    // before a retry, so that reopen() and syncLists() do not start a second attempt beside it.
    bool connecting = false;
    // Set when the view reports that its first reading is complete. A list with neither this nor
    // an error counts as still being read and holds up settle() and isLoaded().
    bool loaded = false;
    bool reopened = false; // read again after its client was lost
    bool heldSomething = false; // it has shown a to-do since the program started
    int connectTries = 0;
    std::optional<QString> error;
    // The data pointer the signal handlers were connected with, that is, the store. drop() finds
    // the handlers by it, so it must be the same pointer that is passed to g_signal_connect().
    void* owner = nullptr;

    QString uid() const { return text(e_source_get_uid(source.get())); }

    // Lets go of the client and its view; what was read of them goes too.
    void drop()
    {
        // The handlers go before the view is stopped and released, so that no signal reaches the
        // store for a view it has let go of.
        if (view) {
            g_signal_handlers_disconnect_by_data(view.get(), owner);
            e_cal_client_view_stop(view.get(), nullptr);
        }
        if (client)
            g_signal_handlers_disconnect_by_data(client.get(), owner);
        // Clearing the client also marks it as outdated: a view request still under way compares
        // its client with this one and discards its result.
        view = {};
        client = {};
        // The flags reopened and heldSomething and any error are left as they are; the callers
        // that reconnect the list deal with those they need to change.
        items.clear();
        loaded = false;
    }

    ~TaskList() { drop(); }
};

// An explicit status decides. A to-do marked as needing action is open even if it carries a
// completion time; the time counts only where there is no status at all.
bool isCompleted(ICalComponent* component)
{
    const ICalPropertyStatus status = i_cal_component_get_status(component);
    if (status == I_CAL_STATUS_COMPLETED)
        return true;
    return status == I_CAL_STATUS_NONE && i_cal_component_count_properties(component, I_CAL_COMPLETED_PROPERTY) > 0;
}

// Leaves the list field unset, since the component does not know which list holds it; reminder()
// fills it in at lookup. A to-do without a summary keeps the default title.
RemoteReminder reminderOf(const QString& identifier, ICalComponent* component)
{
    RemoteReminder r;
    r.identifier = identifier;
    if (i_cal_component_count_properties(component, I_CAL_SUMMARY_PROPERTY) > 0)
        r.title = text(i_cal_component_get_summary(component));
    r.completed = isCompleted(component);
    return r;
}

// Returns a new reference, which the caller must unref.
ICalTime* nowUtc()
{
    return i_cal_time_new_current_with_zone(i_cal_timezone_get_utc_timezone());
}

// Writes the pushed fields into a to-do; everything else of it stays.
void applyFields(ECalComponent* component, const ReminderFields& fields)
{
    // Named here because the pointer from constData() is used twice: for the summary and, further
    // down, for the alarm's description.
    const QByteArray title = fields.title.toUtf8();
    ECalComponentText* summary = e_cal_component_text_new(title.constData(), nullptr);
    e_cal_component_set_summary(component, summary);
    e_cal_component_text_free(summary);

    if (fields.due) {
        // A wall-clock date (and time): no time zone.
        ICalTime* due = i_cal_time_new_null_time();
        i_cal_time_set_date(due, fields.due->year, fields.due->month, fields.due->day);
        if (fields.due->hour) {
            // A missing minute counts as zero, so hour 9 without a minute becomes 09:00:00. The
            // is-date flag must then be off, or the value would count as a whole day and the time
            // would be lost.
            i_cal_time_set_time(due, *fields.due->hour, fields.due->minute.value_or(0), 0);
            i_cal_time_set_is_date(due, FALSE);
        } else {
            i_cal_time_set_is_date(due, TRUE);
        }
        // The new date-time takes over the due value, so that is not unreferenced separately. The
        // null time zone identifier is what keeps it a floating, wall-clock time.
        ECalComponentDateTime* dateTime = e_cal_component_datetime_new_take(due, nullptr);
        e_cal_component_set_due(component, dateTime);
        e_cal_component_datetime_free(dateTime);
    } else {
        // A null value removes an existing due date, so a date cleared on the pushing side does
        // not linger in the list.
        e_cal_component_set_due(component, nullptr);
    }

    // Existing alarms are replaced, not merged: afterwards the to-do has one alarm if the fields
    // name one, and none otherwise. Without this, each push would add another.
    e_cal_component_remove_all_alarms(component);
    if (fields.alarm) {
        ECalComponentAlarm* alarm = e_cal_component_alarm_new();
        e_cal_component_alarm_set_action(alarm, E_CAL_COMPONENT_ALARM_DISPLAY);
        // Unlike the due date, the alarm is a fixed instant: it is written in UTC as an absolute
        // trigger and does not depend on the due date being present.
        ICalTime* at
            = i_cal_time_new_from_timet_with_zone(unixSeconds(*fields.alarm), FALSE, i_cal_timezone_get_utc_timezone());
        e_cal_component_alarm_take_trigger(alarm, e_cal_component_alarm_trigger_new_absolute(at));
        g_object_unref(at);
        // iCalendar requires a display alarm to have a description, so the title serves as one.
        e_cal_component_alarm_take_description(alarm, e_cal_component_text_new(title.constData(), nullptr));
        e_cal_component_add_alarm(component, alarm);
        e_cal_component_alarm_free(alarm);
    }

    // Status, percentage and completion time are written together so they agree: 100 with a time
    // when done, 0 without one when open. The explicit status also makes isCompleted() read back
    // the value that was pushed.
    e_cal_component_set_status(component, fields.completed ? I_CAL_STATUS_COMPLETED : I_CAL_STATUS_NEEDSACTION);
    e_cal_component_set_percent_complete(component, fields.completed ? 100 : 0);
    if (fields.completed) {
        ICalTime* completed = e_cal_component_get_completed(component);
        // A completion time already present is kept, so pushing a finished to-do again, for
        // instance after a change of title, does not move the moment it was finished.
        if (!completed) {
            ICalTime* now = nowUtc();
            e_cal_component_set_completed(component, now);
            g_object_unref(now);
        } else {
            g_object_unref(completed);
        }
    } else {
        e_cal_component_set_completed(component, nullptr);
    }

    // The bytes stay in a local variable so that the pointer handed to the setter is valid during
    // the call. Without a URL the setter gets null, which removes an earlier one.
    const QByteArray url = fields.url ? fields.url->toString(QUrl::FullyEncoded).toUtf8() : QByteArray();
    e_cal_component_set_url(component, fields.url ? url.constData() : nullptr);
}

// Builds a to-do whose UID is the identifier of the write, so that the items, which are keyed by
// UID, can be searched by that same identifier later.
Ref<ICalComponent> newTodo(const PushPlan::Write& write)
{
    ECalComponent* component = e_cal_component_new_vtype(E_CAL_COMPONENT_TODO);
    const QByteArray uid = write.identifier.toUtf8();
    e_cal_component_set_uid(component, uid.constData());
    ICalTime* now = nowUtc();
    e_cal_component_set_created(component, now);
    e_cal_component_set_dtstamp(component, now);
    g_object_unref(now);
    applyFields(component, write.fields);
    // The inner component belongs to the ECalComponent, which is released below. The clone gives
    // the caller one with a life of its own.
    Ref<ICalComponent> out
        = Ref<ICalComponent>::adopt(i_cal_component_clone(e_cal_component_get_icalcomponent(component)));
    g_object_unref(component);
    return out;
}

Ref<ICalComponent> changedTodo(ICalComponent* current, const PushPlan::Write& write)
{
    // Works on a clone, since the wrapper takes ownership of what it is given and applyFields()
    // alters it. The current component is shared with the items on the main thread while this runs
    // on the worker, so it must stay untouched.
    ECalComponent* component = e_cal_component_new_from_icalcomponent(i_cal_component_clone(current));
    // The wrapper refuses a component it cannot represent; the result is then an empty reference.
    if (!component)
        return {};
    applyFields(component, write.fields);
    Ref<ICalComponent> out
        = Ref<ICalComponent>::adopt(i_cal_component_clone(e_cal_component_get_icalcomponent(component)));
    g_object_unref(component);
    return out;
}

// GObject signals call plain functions with a data pointer. These are declared ahead of the class,
// which connects them, and defined after it, because they call its methods and need the complete
// type.
void onObjectsUpserted(ECalClientView*, const GSList* objects, gpointer data);
void onObjectsRemoved(ECalClientView*, const GSList* ids, gpointer data);
void onViewComplete(ECalClientView*, const GError* error, gpointer data);
void onTasksBackendDied(EClient* client, gpointer data);
void onTasksOnline(GObject* client, GParamSpec*, gpointer data);

class EdsReminderStore final : public ReminderStore {
public:
    explicit EdsReminderStore(std::chrono::milliseconds timeout)
        : m_registry(timeout), m_factory(calendarFactoryBusName)
    {
        // The lists are read again when the factory that served them goes (it
        // is started again on demand) or comes back after failing.
        QObject::connect(&m_factory, &BusNameWatch::vanished, this, [this] {
            // Lists without a client are left alone: either their connection attempt is still
            // under way and will report by itself, or they have failed and are tried again when
            // the factory appears.
            for (const auto& list : m_lists) {
                if (list->client)
                    reopen(list);
            }
        });
        QObject::connect(&m_factory, &BusNameWatch::appeared, this, [this] {
            // syncLists() leaves healthy lists as they are and reconnects those with an error,
            // which makes it fit for the factory's return.
            if (m_opened)
                syncLists();
        });
        // One thread means that batches are written one after another, in the order in which
        // commit() queued them.
        m_pool.setMaxThreadCount(1);
        QObject::connect(&m_registry, &Registry::sourcesChanged, this, [this](const QString&) {
            if (!m_opened)
                return;
            // A source that is new here starts loading, which makes isLoaded() false. The signal
            // is then left to settle(), once that list has been read.
            syncLists();
            if (isLoaded())
                Q_EMIT changed();
        });
    }

    ~EdsReminderStore() override
    {
        // Writes in flight end early, and are waited for.
        g_cancellable_cancel(m_registry.cancellable());
        m_pool.waitForDone();
        m_lists.clear();
    }

    void open(Done done) override
    {
        m_registry.open([this, done = std::move(done)](ESourceRegistry*, std::optional<QString> error) mutable {
            if (error) {
                done(error);
                return;
            }
            m_opened = true;
            // The caller is queued before settle() runs. With no task list enabled nothing is
            // being read, so settle() answers at once; otherwise the answer comes when the last
            // list is read or has failed.
            m_waiting.push_back(std::move(done));
            syncLists();
            settle();
        });
    }

    // A list that failed counts as read: it is left out, not waited for.
    bool isLoaded() const override
    {
        // With no lists at all this is true as soon as the registry is open, since a condition
        // over an empty range holds.
        return m_opened
            && std::all_of(m_lists.begin(), m_lists.end(), [](const auto& l) { return l->loaded || l->error; });
    }

    // Reports lists that failed, are offline or have not been read from their server, then those
    // that are disabled. A list still being read is in none of these groups and is not reported.
    std::vector<UnavailableList> unavailableLists() const override
    {
        std::vector<UnavailableList> out;
        for (const auto& list : m_lists) {
            const QString title = text(e_source_get_display_name(list->source.get()));
            if (list->error) {
                out.push_back({ list->uid(), title, list->error });
            } else if (list->loaded && list->client) {
                // An offline list shows an old copy, or nothing; an empty copy of a
                // list on a server tells nothing until its server has been read.
                if (!e_client_is_online(E_CLIENT(list->client.get())))
                    out.push_back({ list->uid(), title, std::nullopt, true, false });
                else if (neverRead(*list))
                    out.push_back({ list->uid(), title, std::nullopt, false, true });
            }
        }
        ESourceRegistry* registry = m_registry.get();
        if (!registry)
            return out;
        // m_lists is built from enabled sources, so the disabled ones have to be looked up in the
        // registry itself. They are reported without an error.
        GList* sources = e_source_registry_list_sources(registry, E_SOURCE_EXTENSION_TASK_LIST);
        for (GList* l = sources; l; l = l->next) {
            auto* source = E_SOURCE(l->data);
            if (!e_source_registry_check_enabled(registry, source))
                out.push_back(
                    { text(e_source_get_uid(source)), text(e_source_get_display_name(source)), std::nullopt });
        }
        g_list_free_full(sources, g_object_unref);
        return out;
    }

    // Takes in lists that are still loading or have failed, too; isLoaded() and unavailableLists()
    // tell about their state.
    std::vector<ReminderList> lists() const override
    {
        std::vector<ReminderList> out;
        for (const auto& list : m_lists)
            out.push_back({ list->uid(), text(e_source_get_display_name(list->source.get())),
                e_source_get_writable(list->source.get()) != FALSE });
        return out;
    }

    std::optional<RemoteReminder> reminder(const QString& identifier) const override
    {
        for (const auto& list : m_lists) {
            const auto found = list->items.find(identifier);
            if (found != list->items.end()) {
                // Works on a copy, so that the list identifier is added to the answer and not to
                // the stored item.
                RemoteReminder reminder = found->second.reminder;
                reminder.list = list->uid();
                return reminder;
            }
        }
        return std::nullopt;
    }

    // Creates a list on this computer and answers once it has been read, not merely registered:
    // the callback moves to m_createdWaiting, and settle() calls it.
    void createList(const QString& title, std::function<void(CreatedList)> done) override
    {
        ESourceRegistry* registry = m_registry.get();
        const Ref<ESource> parent
            = Ref<ESource>::adopt(registry ? e_source_registry_ref_source(registry, "local-stub") : nullptr);
        // No registry or no local parent source means a list cannot be made here. The flag, set in
        // no other answer, tells this case from a failed attempt, which carries a message.
        if (!parent) {
            done(CreatedList{ std::nullopt, true, QString() });
            return;
        }
        Error error;
        Ref<ESource> source = Ref<ESource>::adopt(e_source_new(nullptr, nullptr, error.out()));
        if (!source) {
            done(CreatedList{ std::nullopt, false, error.message() });
            return;
        }
        e_source_set_parent(source.get(), "local-stub");
        const QByteArray name = title.toUtf8();
        e_source_set_display_name(source.get(), name.constData());
        e_source_backend_set_backend_name(
            E_SOURCE_BACKEND(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_TASK_LIST)), "local");
        // The new source has its UID already, before the registry is asked. It is kept for the
        // callback, which matches the list by it.
        const QString uid = text(e_source_get_uid(source.get()));
        GList* sources = g_list_append(nullptr, source.get());
        QPointer<EdsReminderStore> self(this);
        e_source_registry_create_sources(registry, sources, m_registry.cancellable(), asyncReady,
            asyncData([self, uid, done = std::move(done)](GObject* registry, GAsyncResult* result) mutable {
                Error error;
                const bool created
                    = e_source_registry_create_sources_finish(E_SOURCE_REGISTRY(registry), result, error.out());
                // The answer can arrive after the store is gone; the guarded pointer is then null
                // and the caller is not called.
                if (!self)
                    return;
                if (!created) {
                    done(CreatedList{ std::nullopt, false, error.message() });
                    return;
                }
                // Must come before syncLists(), because the connection retries apply only to lists
                // found in m_createdWaiting.
                self->m_createdWaiting.emplace_back(uid, std::move(done));
                self->syncLists();
                self->settle();
            }));
        // Frees just the list cells; the source itself is released by its own reference.
        g_list_free(sources);
    }

    void renameList(const QString& identifier, const QString& title) override
    {
        const auto list = find(identifier);
        if (!list)
            return;
        const QByteArray name = title.toUtf8();
        // The name is set on the source object that lists() also reads, so the new title shows
        // there without waiting for the write to finish.
        e_source_set_display_name(list->source.get(), name.constData());
        e_source_write(list->source.get(), m_registry.cancellable(), asyncReady,
            asyncData([](GObject* source, GAsyncResult* result) {
                e_source_write_finish(E_SOURCE(source), result, nullptr);
            }));
    }

    void commit(Batch batch, std::function<void(BatchResult)> done) override;

    void refresh() override
    {
        for (const auto& list : m_lists) {
            if (!list->loaded || !list->client)
                continue;
            EClient* client = E_CLIENT(list->client.get());
            // An online list that has shown something is kept current by its view, so only offline
            // lists and those not yet read from their server are asked to refresh.
            if (!e_client_is_online(client) || neverRead(*list))
                refreshList(client);
        }
    }

    void onlineChanged(EClient* client)
    {
        for (const auto& list : m_lists) {
            if (E_CLIENT(list->client.get()) != client)
                continue;
            // Back online, a list never read reads its server now.
            if (e_client_is_online(client) && list->loaded && neverRead(*list))
                refreshList(client);
            // Sent for going offline as well as for coming back, since either one changes what
            // unavailableLists() returns.
            if (isLoaded())
                Q_EMIT changed();
            return;
        }
    }

    // ---- View signals ----

    void upsert(ECalClientView* view, const GSList* objects)
    {
        // Null when the view no longer belongs to a list; its signal is then ignored. The other
        // view signals are guarded in the same way.
        TaskList* list = byView(view);
        if (!list)
            return;
        for (const GSList* l = objects; l; l = l->next) {
            auto* component = I_CAL_COMPONENT(l->data);
            if (i_cal_component_count_properties(component, I_CAL_RECURRENCEID_PROPERTY) > 0)
                continue; // one occurrence of a repeating to-do
            // Kept as given: the view hands over parsed components it no longer changes.
            const QString uid = text(i_cal_component_get_uid(component));
            // Added and modified to-dos take the same path: the entry under the UID is created or
            // replaced, so receiving one twice does no harm.
            list->items[uid] = { Ref<ICalComponent>::share(component), reminderOf(uid, component) };
            list->heldSomething = true;
        }
        if (isLoaded())
            Q_EMIT changed();
    }

    void remove(ECalClientView* view, const GSList* ids)
    {
        TaskList* list = byView(view);
        if (!list)
            return;
        for (const GSList* l = ids; l; l = l->next) {
            const auto* id = static_cast<const ECalComponentId*>(l->data);
            const char* rid = e_cal_component_id_get_rid(id);
            // An identifier with a recurrence part names one occurrence of a repeating to-do. Its
            // removal leaves the master, which is the entry held here, in place.
            if (!rid || !*rid)
                list->items.erase(text(e_cal_component_id_get_uid(id)));
        }
        if (isLoaded())
            Q_EMIT changed();
    }

    void complete(ECalClientView* view, const GError* error)
    {
        TaskList* list = byView(view);
        if (!list)
            return;
        if (error)
            list->error = text(error->message);
        else
            list->loaded = true;
        // settle() keeps quiet when it had someone to answer, so a list that was reopened is
        // announced separately below. The exchange clears the flag, so later completions are not
        // taken for a return.
        settle();
        // What changed while the list was away counts as news.
        if (!error && std::exchange(list->reopened, false) && isLoaded())
            Q_EMIT changed();
    }

    void backendDied(EClient* client)
    {
        for (const auto& list : m_lists) {
            if (list->client.get() == E_CAL_CLIENT(client)) {
                reopen(list);
                return;
            }
        }
    }

private:
    // A list kept by its backend as a copy of a server's (one that can be
    // refreshed) that shows nothing and has shown nothing since the start.
    static bool neverRead(const TaskList& list)
    {
        // The history flag keeps a list whose to-dos were all removed from looking unread: it has
        // shown something, so its emptiness is real. drop() does not reset the flag, so this also
        // holds across a reconnection.
        return !list.heldSomething && list.items.empty() && list.client
            && e_client_check_refresh_supported(E_CLIENT(list.client.get()));
    }

    void refreshList(EClient* client)
    {
        e_client_refresh(
            client, m_registry.cancellable(), asyncReady, asyncData([](GObject* source, GAsyncResult* result) {
                // What the server holds arrives through the list's view.
                e_client_refresh_finish(E_CLIENT(source), result, nullptr);
            }));
    }

    // Connects the list anew: until it is read again, the sync waits (isLoaded() is false).
    void reopen(const std::shared_ptr<TaskList>& list)
    {
        // Dropping the client clears the loaded flag, which together with the error reset makes
        // the list count as being read again.
        list->drop();
        list->reopened = true;
        list->error.reset();
        // If an attempt is already under way, its answer will serve; connecting once more would
        // produce two clients for one list.
        if (!list->connecting)
            connect(list);
    }

    std::shared_ptr<TaskList> find(const QString& uid) const
    {
        const auto found
            = std::find_if(m_lists.begin(), m_lists.end(), [&](const auto& list) { return list->uid() == uid; });
        return found == m_lists.end() ? nullptr : *found;
    }

    // Compares the view pointer itself. A view that was dropped matches no list, so its late
    // signals find nothing.
    TaskList* byView(ECalClientView* view) const
    {
        for (const auto& list : m_lists) {
            if (list->view.get() == view)
                return list.get();
        }
        return nullptr;
    }

    // Rebuilds m_lists from the enabled sources. Known lists are matched by their source object
    // and keep their client and items, new ones are connected, and those no longer enabled are
    // left out.
    void syncLists()
    {
        std::vector<std::shared_ptr<TaskList>> next;
        for (Ref<ESource>& source : m_registry.enabledSources(E_SOURCE_EXTENSION_TASK_LIST)) {
            const auto existing = std::find_if(
                m_lists.begin(), m_lists.end(), [&](const auto& list) { return list->source.get() == source.get(); });
            if (existing != m_lists.end()) {
                // A list that failed is tried again.
                if ((*existing)->error && !(*existing)->connecting) {
                    (*existing)->drop();
                    (*existing)->reopened = true;
                    (*existing)->error.reset();
                    connect(*existing);
                }
                next.push_back(*existing);
                continue;
            }
            auto list = std::make_shared<TaskList>();
            list->source = std::move(source);
            list->owner = this;
            next.push_back(list);
            connect(list);
        }
        // Lists left out of the new vector lose the store's reference here. Callbacks under way
        // hold weak pointers, so they do not keep such a list alive.
        m_lists = std::move(next);
    }

    void connect(const std::shared_ptr<TaskList>& list)
    {
        list->connecting = true;
        list->loaded = false;
        QPointer<EdsReminderStore> self(this);
        // The request must not extend the life of the store or the list. The callback checks both,
        // and releases a client that arrives for nobody.
        std::weak_ptr<TaskList> weak = list;
        e_cal_client_connect(list->source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, static_cast<guint32>(-1),
            m_registry.cancellable(), asyncReady, asyncData([self, weak](GObject*, GAsyncResult* result) {
                Error error;
                EClient* client = e_cal_client_connect_finish(result, error.out());
                const std::shared_ptr<TaskList> list = weak.lock();
                if (!self || !list) {
                    if (client)
                        g_object_unref(client);
                    return;
                }
                list->connecting = false;
                if (!client) {
                    // The registry announces a list it has just created before the calendar factory's own copy
                    // of the registry has it, so the first connection to a new list can fail with "no such
                    // source" on a busy machine. Such a list gets a few more tries before its error counts.
                    if (self->awaitsCreation(list->uid()) && ++list->connectTries < maxConnectTries) {
                        // Set again because the pause belongs to the attempt; otherwise
                        // syncLists() or reopen() could start another connection before the timer
                        // fires.
                        list->connecting = true;
                        QTimer::singleShot(100 * list->connectTries, self.data(), [self, weak] {
                            if (const auto again = weak.lock(); self && again)
                                self->connect(again);
                        });
                        return;
                    }
                    list->error = error.message();
                    self->settle();
                    return;
                }
                // Takes over the reference that the finish call returned. The signal handlers get
                // the store as data, matching the owner that drop() disconnects by.
                list->client = Ref<ECalClient>::adopt(E_CAL_CLIENT(client));
                g_signal_connect(client, "backend-died", G_CALLBACK(onTasksBackendDied), self.data());
                g_signal_connect(client, "notify::online", G_CALLBACK(onTasksOnline), self.data());
                self->startView(list);
            }));
    }

    // Asks for a view that matches every to-do. The list stays unloaded until the view's complete
    // signal, so an error on the way has to be recorded and settled here, or those waiting would
    // never be answered.
    void startView(const std::shared_ptr<TaskList>& list)
    {
        QPointer<EdsReminderStore> self(this);
        std::weak_ptr<TaskList> weak = list;
        e_cal_client_get_view(list->client.get(), "#t", m_registry.cancellable(), asyncReady,
            asyncData([self, weak](GObject* source, GAsyncResult* result) {
                ECalClientView* view = nullptr;
                Error error;
                e_cal_client_get_view_finish(E_CAL_CLIENT(source), result, &view, error.out());
                const std::shared_ptr<TaskList> list = weak.lock();
                // A view of a client let go meanwhile is not kept.
                if (!self || !list || list->client.get() != E_CAL_CLIENT(source)) {
                    if (view)
                        g_object_unref(view);
                    return;
                }
                if (!view) {
                    list->error = error.message();
                    self->settle();
                    return;
                }
                list->view = Ref<ECalClientView>::adopt(view);
                // Has the view report the to-dos that exist already, not just later changes. The
                // handlers are connected before the start so that none of that first delivery is
                // missed.
                e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NOTIFY_INITIAL, nullptr);
                g_signal_connect(view, "objects-added", G_CALLBACK(onObjectsUpserted), self.data());
                g_signal_connect(view, "objects-modified", G_CALLBACK(onObjectsUpserted), self.data());
                g_signal_connect(view, "objects-removed", G_CALLBACK(onObjectsRemoved), self.data());
                g_signal_connect(view, "complete", G_CALLBACK(onViewComplete), self.data());
                Error startError;
                e_cal_client_view_start(view, startError.out());
                if (startError) {
                    list->error = startError.message();
                    self->settle();
                }
            }));
    }

    static constexpr int maxConnectTries = 5;

    bool awaitsCreation(const QString& uid) const
    {
        return std::any_of(m_createdWaiting.begin(), m_createdWaiting.end(),
            [&](const auto& waiting) { return waiting.first == uid; });
    }

    // Answers whoever waits once no list is still being read; a list that came
    // back or failed later is announced.
    void settle()
    {
        const bool busy
            = std::any_of(m_lists.begin(), m_lists.end(), [](const auto& l) { return !l->loaded && !l->error; });
        if (busy)
            return;
        // Worked out before the waiting callbacks are taken: when someone is waiting, their answer
        // tells the news and no signal is sent.
        const bool announce = m_waiting.empty() && m_createdWaiting.empty();
        // The callbacks are moved out before they are called, so one that creates another list or
        // otherwise leads back to settle() does not disturb this loop or get called twice.
        auto created = std::exchange(m_createdWaiting, {});
        for (auto& [uid, done] : created) {
            // The list can be absent although creation succeeded, for instance when the registry
            // does not show it as enabled yet and nothing else is being read. The caller then gets
            // the fixed message below.
            const auto list = find(uid);
            if (list && list->loaded)
                done(CreatedList{ uid, false, QString() });
            else
                done(CreatedList{ std::nullopt, false,
                    list && list->error ? *list->error : QStringLiteral("The new list did not appear.") });
        }
        auto waiting = std::exchange(m_waiting, {});
        for (auto& done : waiting)
            done(std::nullopt);
        if (announce && m_opened)
            Q_EMIT changed();
    }

    // Declared first and so destroyed last: the lists and the pool, which use its sources and its
    // cancellable, are gone by then.
    Registry m_registry;
    BusNameWatch m_factory;
    bool m_opened = false;
    std::vector<std::shared_ptr<TaskList>> m_lists;
    std::vector<Done> m_waiting;
    // Callbacks for lists being created, with the UID of the new source. Besides holding the
    // caller, an entry here entitles the list to connection retries.
    std::vector<std::pair<QString, std::function<void(CreatedList)>>> m_createdWaiting;
    QThreadPool m_pool;
};

// The writes of one list, prepared on the main thread and made on the worker.
struct ListWrites {
    QString list;
    Ref<ECalClient> client;
    std::vector<PushPlan::Write> creates;
    std::vector<std::pair<PushPlan::Write, Ref<ICalComponent>>> modifies; // with the current to-do
    std::vector<QString> removes;
    // What was written, by identifier (no component: removed), once confirmed.
    struct Written {
        QString identifier;
        Ref<ICalComponent> component;
        RemoteReminder reminder;
    };
    std::vector<Written> written;
};

// One call per kind of change: the components built, sent and answered on the
// worker thread; only what the list confirmed is kept.
void writeList(ListWrites& job, ReminderStore::BatchResult& result, GCancellable* cancellable)
{
    const auto fail = [&](const Error& error) {
        if (!result.error)
            result.error = error.message();
    };
    if (!job.creates.empty()) {
        std::vector<Ref<ICalComponent>> components;
        GSList* list = nullptr;
        for (const PushPlan::Write& write : job.creates) {
            // The vector owns the components and the GSList merely borrows them, so the vector has
            // to outlive the call. When it grows, its references move but the objects they point
            // to stay where they are.
            components.push_back(newTodo(write));
            list = g_slist_append(list, components.back().get());
        }
        Error error;
        GSList* uids = nullptr;
        const bool ok = e_cal_client_create_objects_sync(
            job.client.get(), list, E_CAL_OPERATION_FLAG_NONE, &uids, cancellable, error.out());
        g_slist_free_full(uids, g_free);
        g_slist_free(list);
        if (ok) {
            for (std::size_t i = 0; i < job.creates.size(); ++i) {
                const QString& id = job.creates[i].identifier;
                // The reminder is read from the component here, on the worker, so the main thread
                // has only to move the result into the items.
                job.written.push_back({ id, components[i], reminderOf(id, components[i].get()) });
            }
        } else {
            fail(error);
        }
    }
    if (!job.modifies.empty()) {
        std::vector<Ref<ICalComponent>> components;
        GSList* list = nullptr;
        for (const auto& [write, current] : job.modifies) {
            components.push_back(changedTodo(current.get(), write));
            list = g_slist_append(list, components.back().get());
        }
        Error error;
        const bool ok = e_cal_client_modify_objects_sync(
            job.client.get(), list, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, cancellable, error.out());
        g_slist_free(list);
        if (ok) {
            for (std::size_t i = 0; i < job.modifies.size(); ++i) {
                const QString& id = job.modifies[i].first.identifier;
                job.written.push_back({ id, components[i], reminderOf(id, components[i].get()) });
            }
        } else {
            fail(error);
        }
    }
    if (!job.removes.empty()) {
        GSList* ids = nullptr;
        for (const QString& identifier : job.removes) {
            const QByteArray bytes = identifier.toUtf8();
            ids = g_slist_append(ids, e_cal_component_id_new(bytes.constData(), nullptr));
        }
        Error error;
        const bool ok = e_cal_client_remove_objects_sync(
            job.client.get(), ids, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, cancellable, error.out());
        g_slist_free_full(ids, e_cal_component_id_free);
        if (ok) {
            // An empty component marks a removal; commit() erases such an entry instead of storing
            // it.
            for (const QString& identifier : job.removes)
                job.written.push_back({ identifier, {}, {} });
        } else {
            fail(error);
        }
    }
}

// Runs in three stages: sorting on the main thread, writing on the worker, and taking in the
// results on the main thread. The caller is answered in the last stage, even if no job was left to
// do.
void EdsReminderStore::commit(Batch batch, std::function<void(BatchResult)> done)
{
    BatchResult result;
    std::map<QString, ListWrites> byList;
    const auto owner = [this](const QString& identifier) -> std::shared_ptr<TaskList> {
        for (const auto& list : m_lists) {
            if (list->items.contains(identifier))
                return list;
        }
        return nullptr;
    };
    for (PushPlan::Write& write : batch.writes) {
        if (write.isNew) {
            byList[batch.list].creates.push_back(std::move(write));
            continue;
        }
        // A change goes to the list that holds the to-do, not to the one the batch names. If the
        // batch names A and the to-do is in B, it is written to B; only new to-dos go to A.
        const auto list = owner(write.identifier);
        if (!list) {
            if (!result.error)
                result.error = QStringLiteral("A reminder to change is gone.");
            continue;
        }
        // Taken before the write is moved away. This reference keeps the component alive for the
        // worker even if the view replaces the item in the meantime.
        Ref<ICalComponent> current = list->items.at(write.identifier).component;
        byList[list->uid()].modifies.emplace_back(std::move(write), std::move(current));
    }
    for (const QString& identifier : batch.removals) {
        // A removal whose to-do is not in any list is passed over without an error, and it does
        // not appear among the confirmed identifiers either.
        if (const auto list = owner(identifier))
            byList[list->uid()].removes.push_back(identifier);
    }
    auto jobs = std::make_shared<std::vector<ListWrites>>();
    for (auto& [uid, writes] : byList) {
        const auto list = find(uid);
        // A list can lose its client between reading and writing, for example while it is being
        // reopened. Its writes are skipped with an error, and those of other lists still go ahead.
        if (!list || !list->client) {
            if (!result.error)
                result.error = QStringLiteral("The task list to write to is not available.");
            continue;
        }
        writes.list = uid;
        writes.client = list->client;
        jobs->push_back(std::move(writes));
    }
    GCancellable* cancellable = m_registry.cancellable();
    // The worker may use this object and the cancellable because the destructor waits for the
    // pool. The queued call below has the store as its context, so Qt discards it if the store is
    // destroyed first.
    m_pool.start([this, jobs, result = std::move(result), done = std::move(done), cancellable]() mutable {
        for (ListWrites& job : *jobs)
            writeList(job, result, cancellable);
        // The components and clients are let go on the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, jobs = std::move(jobs), result = std::move(result), done = std::move(done)]() mutable {
                // What the list holds now; the to-dos it replaces are let go on the worker.
                auto replaced = std::make_shared<std::vector<Ref<ICalComponent>>>();
                for (ListWrites& job : *jobs) {
                    const auto list = find(job.list);
                    for (auto& written : job.written) {
                        // Confirmed even when the list has disappeared since, because the write
                        // itself succeeded; only the update of the items is skipped.
                        result.confirmed.insert(written.identifier);
                        if (!list)
                            continue;
                        // The items are updated at once instead of waiting for the view to report
                        // the change, so reminder() gives the new state when the caller is
                        // answered. The view's later report simply replaces the entry. For a
                        // removal, an entry may be created here for a moment and is erased again
                        // below.
                        TaskList::Item& entry = list->items[written.identifier];
                        replaced->push_back(std::move(entry.component));
                        if (written.component)
                            entry = { std::move(written.component), std::move(written.reminder) };
                        else
                            list->items.erase(written.identifier);
                    }
                    // The components the changes started from are gathered as well, so that this
                    // thread does not have to free them.
                    for (auto& [write, current] : job.modifies)
                        replaced->push_back(std::move(current));
                }
                m_pool.start([replaced, jobs = std::move(jobs)] { replaced->clear(); });
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void onObjectsUpserted(ECalClientView* view, const GSList* objects, gpointer data)
{
    static_cast<EdsReminderStore*>(data)->upsert(view, objects);
}

void onObjectsRemoved(ECalClientView* view, const GSList* ids, gpointer data)
{
    static_cast<EdsReminderStore*>(data)->remove(view, ids);
}

void onViewComplete(ECalClientView* view, const GError* error, gpointer data)
{
    static_cast<EdsReminderStore*>(data)->complete(view, error);
}

void onTasksBackendDied(EClient* client, gpointer data)
{
    static_cast<EdsReminderStore*>(data)->backendDied(client);
}

void onTasksOnline(GObject* client, GParamSpec*, gpointer data)
{
    static_cast<EdsReminderStore*>(data)->onlineChanged(E_CLIENT(client));
}

} // namespace

std::unique_ptr<ReminderStore> EdsStores::reminders(std::chrono::milliseconds timeout)
{
    return std::make_unique<EdsReminderStore>(timeout);
}

} // namespace halvex
