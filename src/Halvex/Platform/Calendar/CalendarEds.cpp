/*
 * Carries GLib's callbacks over to Qt signals and std::function handlers, and shares one source
 * registry among its callers. Registry::open() queues a caller and starts an attempt if none is
 * under way; the answer or the timeout ends it through finish(), which answers the whole queue.
 * From then on source signals come out as sourcesChanged(), and the lookups, empty until then,
 * read the registry.
 */
#include "Halvex/Platform/Calendar/CalendarEds.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace halvex::eds {

bool Error::isCancelled() const
{
    return m_error && g_error_matches(m_error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

QString Error::message() const
{
    return m_error ? text(m_error->message) : QString();
}

QString text(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// `data` must be an AsyncDone made with new: it is owned here and deleted after this one call.
void asyncReady(GObject* source, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<AsyncDone> done(static_cast<AsyncDone*>(data));
    (*done)(source, result);
}

QString unreachable(const QString& detail)
{
    QString message = QStringLiteral("The calendar store (Evolution Data Server) could not be reached");
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    return message;
}

BusNameWatch::BusNameWatch(const char* name, QObject* parent) : QObject(parent)
{
    m_id = g_bus_watch_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_WATCHER_FLAGS_NONE, &BusNameWatch::onAppeared,
        &BusNameWatch::onVanished, this, nullptr);
}

BusNameWatch::~BusNameWatch()
{
    // The watch holds a bare pointer to this object, so it must not outlast it.
    g_bus_unwatch_name(m_id);
}

void BusNameWatch::onAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self)
{
    auto* watch = static_cast<BusNameWatch*>(self);
    watch->m_owned = true;
    Q_EMIT watch->appeared();
}

void BusNameWatch::onVanished(GDBusConnection*, const gchar*, gpointer self)
{
    auto* watch = static_cast<BusNameWatch*>(self);
    // GLib also calls this when the name has no owner as the watch begins; only the loss of an
    // owner seen by onAppeared() is announced.
    const bool wasOwned = std::exchange(watch->m_owned, false);
    if (wasOwned)
        Q_EMIT watch->vanished();
}

namespace {

void onSourceSignal(ESourceRegistry*, ESource* source, gpointer data)
{
    Q_EMIT static_cast<Registry*>(data)->sourcesChanged(text(e_source_get_uid(source)));
}

} // namespace

Registry::Registry(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_timeout(timeout), m_cancellable(Ref<GCancellable>::adopt(g_cancellable_new()))
{
}

Registry::~Registry()
{
    // Callers still queued get no answer: the pending callback finds its QPointer null and
    // returns.
    g_cancellable_cancel(m_cancellable.get());
    if (m_opening)
        g_cancellable_cancel(m_opening.get());
    for (const gulong handler : m_handlers)
        g_signal_handler_disconnect(m_registry.get(), handler);
}

void Registry::open(std::function<void(ESourceRegistry*, std::optional<QString> error)> done)
{
    if (m_registry) {
        done(m_registry.get(), std::nullopt);
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_opening)
        return;
    // Its own cancellable, so that a timed-out attempt can end while this object lives on.
    m_opening = Ref<GCancellable>::adopt(g_cancellable_new());
    GCancellable* attempt = m_opening.get();
    QPointer<Registry> self(this);
    e_source_registry_new(attempt, asyncReady, asyncData([self, attempt](GObject*, GAsyncResult* result) {
        Error error;
        ESourceRegistry* registry = e_source_registry_new_finish(result, error.out());
        // A late answer, after this object went or the timeout ended the attempt: the new registry
        // has no other owner here, so it is released.
        if (!self || self->m_opening.get() != attempt) {
            if (registry)
                g_object_unref(registry);
            return;
        }
        if (!registry) {
            self->finish(unreachable(error.message()));
            return;
        }
        // The built-in sources always exist where the registry service runs.
        GList* sources = e_source_registry_list_sources(registry, nullptr);
        // An empty list counts as a failure even though the constructor reported none.
        const bool running = sources != nullptr;
        g_list_free_full(sources, g_object_unref);
        if (!running) {
            g_object_unref(registry);
            self->finish(unreachable(QStringLiteral("its source registry is not running")));
            return;
        }
        self->m_registry = Ref<ESourceRegistry>::adopt(registry);
        for (const char* signal :
            { "source-added", "source-removed", "source-enabled", "source-disabled", "source-changed" })
            self->m_handlers.push_back(g_signal_connect(registry, signal, G_CALLBACK(onSourceSignal), self.data()));
        self->finish(std::nullopt);
    }));
    QTimer::singleShot(m_timeout, this, [this, attempt] {
        if (m_opening.get() != attempt)
            return;
        // The cancelled call still completes later, but finish() has cleared m_opening by then, so
        // its callback drops out and nobody is answered twice.
        g_cancellable_cancel(attempt);
        finish(unreachable(QStringLiteral("it did not answer")));
    });
}

void Registry::finish(std::optional<QString> error)
{
    // Both are emptied before the handlers run, so that one calling open() again, say to retry
    // after an error, starts a new attempt and leaves the list being walked alone.
    m_opening = {};
    auto waiting = std::exchange(m_waiting, {});
    for (auto& done : waiting)
        done(m_registry.get(), error);
}

std::vector<Ref<ESource>> Registry::enabledSources(const char* extension) const
{
    std::vector<Ref<ESource>> out;
    if (!m_registry)
        return out;
    GList* list = e_source_registry_list_enabled(m_registry.get(), extension);
    // The list comes with a reference to each source, which the Ref takes over; only the list
    // itself is left to free.
    for (GList* l = list; l; l = l->next)
        out.push_back(Ref<ESource>::adopt(E_SOURCE(l->data)));
    g_list_free(list);
    // By name as the locale sorts it, then by uid: two sources named "Personal" with uids "a" and
    // "b" keep that order at every call.
    std::stable_sort(out.begin(), out.end(), [](const Ref<ESource>& a, const Ref<ESource>& b) {
        const int byName = g_utf8_collate(e_source_get_display_name(a.get()), e_source_get_display_name(b.get()));
        return byName != 0 ? byName < 0 : g_strcmp0(e_source_get_uid(a.get()), e_source_get_uid(b.get())) < 0;
    });
    return out;
}

std::optional<QString> Registry::parentName(ESource* source) const
{
    // The parent is given as a uid, null for a top-level source; one the registry doesn't know
    // gives no name either.
    const char* parent = e_source_get_parent(source);
    if (!m_registry || !parent || !*parent)
        return std::nullopt;
    const Ref<ESource> found = Ref<ESource>::adopt(e_source_registry_ref_source(m_registry.get(), parent));
    if (!found)
        return std::nullopt;
    return text(e_source_get_display_name(found.get()));
}

} // namespace halvex::eds
