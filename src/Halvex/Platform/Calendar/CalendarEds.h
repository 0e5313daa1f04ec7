#pragma once

// Small helpers shared by the Evolution Data Server layers: owning references
// to GLib objects, asynchronous callbacks as C++ functions, and one connection
// to the source registry. Only included by the layers' .cpp files.

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace halvex::eds {

// An owning reference to a GObject.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller owns.
    static Ref adopt(T* object)
    {
        Ref r;
        r.m_object = object;
        return r;
    }
    // Adds a reference of its own.
    static Ref share(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    Ref(const Ref& other) : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// A GError that frees itself.
class Error {
public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { g_clear_error(&m_error); }

    GError** out() { return &m_error; }
    explicit operator bool() const { return m_error != nullptr; }
    bool isCancelled() const;
    QString message() const;

private:
    GError* m_error = nullptr;
};

QString text(const char* utf8);

// The user data of a GAsyncReadyCallback: `done` runs once with the result.
using AsyncDone = std::function<void(GObject* source, GAsyncResult* result)>;
void asyncReady(GObject* source, GAsyncResult* result, gpointer data);
inline gpointer asyncData(AsyncDone done)
{
    return new AsyncDone(std::move(done));
}

// The error text when the calendar store cannot be reached.
QString unreachable(const QString& detail);

// The calendar factory's name on the session bus (the service libecal-2.0
// talks to): the factory that serves events and task lists.
inline constexpr const char* calendarFactoryBusName = "org.gnome.evolution.dataserver.Calendar8";

// Tells when a name on the session bus gets an owner and when it loses it,
// without starting the service behind it.
class BusNameWatch final : public QObject {
    Q_OBJECT

public:
    explicit BusNameWatch(const char* name, QObject* parent = nullptr);
    ~BusNameWatch() override;

Q_SIGNALS:
    void appeared();
    void vanished();

private:
    static void onAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer self);
    static void onVanished(GDBusConnection*, const gchar*, gpointer self);

    guint m_id = 0;
    bool m_owned = false;
};

// One connection to the registry of calendar sources, opened asynchronously,
// with a bound on how long opening may take. Calls of open() made while it is
// opening all get the one answer.
class Registry final : public QObject {
    Q_OBJECT

public:
    explicit Registry(std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~Registry() override;

    // `done` gets the registry, or null and the reason. A registry that knows
    // no source at all (not even the built-in ones) is no registry: the
    // registry service is not running on this bus, and that is an error.
    void open(std::function<void(ESourceRegistry*, std::optional<QString> error)> done);
    ESourceRegistry* get() const { return m_registry.get(); }
    // Cancelled when this object goes: every call made through it ends then.
    GCancellable* cancellable() const { return m_cancellable.get(); }

    // The enabled sources with the extension, ordered by display name.
    std::vector<Ref<ESource>> enabledSources(const char* extension) const;
    // The display name of a source's parent, when it has one.
    std::optional<QString> parentName(ESource* source) const;

Q_SIGNALS:
    // A source was added, removed, enabled, disabled or changed.
    void sourcesChanged(const QString& uid);

private:
    void finish(std::optional<QString> error);

    std::chrono::milliseconds m_timeout;
    Ref<GCancellable> m_cancellable;
    Ref<GCancellable> m_opening;
    Ref<ESourceRegistry> m_registry;
    std::vector<std::function<void(ESourceRegistry*, std::optional<QString>)>> m_waiting;
    std::vector<gulong> m_handlers;
};

} // namespace halvex::eds
