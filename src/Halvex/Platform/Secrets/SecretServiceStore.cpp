/*
 * Reads, writes and removes one secret at the desktop's secret service through chains of
 * asynchronous GLib calls. A public operation fills a heap-allocated Call with its answer function
 * and its `next` step, then start() connects, opens the service and runs that step. The Call
 * travels as the user data of each request: it is released to a raw pointer before the request and
 * taken back first thing in the callback, so an early return there also frees it and closes its
 * connection. The callbacks need the GLib main context that was current at the call to keep
 * running. Announcements is separate: it listens on the Qt connection, not on the Call's own.
 */
#include "Halvex/Platform/Secrets/SecretServiceStore.h"
#include "Halvex/Platform/Secrets/SecretStore.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include <libsecret/secret.h>

#include <memory>

namespace halvex {

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString secretsInterface = QStringLiteral("org.freedesktop.Secret.Service");

// Items are matched by these attributes only, whatever schema wrote them, so
// the items QtKeychain wrote for earlier builds are found too.
const SecretSchema* itemSchema()
{
    // Built once and kept for the life of the program, as libsecret is handed a pointer to it.
    // `SecretSchema s{}` zeroes the unused attribute slots, and the first one without a name ends
    // the list.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.orvane.Secret";
        // Without this flag libsecret also looks for the schema name, stored as "xdg:schema", and
        // an item written under another name would not match.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = { "user", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "server", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[2] = { "type", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &schema;
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Takes null, which gives an empty text; the two tests below need a real error.
QString textOf(const GError* error)
{
    return error ? QString::fromUtf8(error->message) : QString();
}

// No service to ask: nobody owns the name and nothing can be started for it.
// A service that does not answer in time is not among these: it may hold the secret.
bool meansNoService(const GError* error)
{
    // Error codes are unique only within their domain, so the domain is compared first. A reply
    // that never came, G_DBUS_ERROR_NO_REPLY, is not listed and so ends as `failed`.
    return error->domain == G_DBUS_ERROR
        && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED);
}

bool meansLocked(const GError* error)
{
    return error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
}

} // namespace

// The secret service on a connection given at construction. libsecret's
// service always takes the session bus of the environment; this one unsets
// that after construction, so the connection passed in is used instead.
struct OwnBusService {
    // GObject casts between the instance and its parent type, so the parent has to be the first
    // member; the same goes for the class struct.
    SecretService parent;
};
struct OwnBusServiceClass {
    SecretServiceClass parentClass;
};

// Defines own_bus_service_get_type() and own_bus_service_parent_class, and expects the class_init
// and init functions below under exactly these names.
G_DEFINE_TYPE(OwnBusService, own_bus_service, SECRET_TYPE_SERVICE)

static GObject* ownBusServiceConstructor(GType type, guint count, GObjectConstructParam* properties)
{
    GObject* object = G_OBJECT_CLASS(own_bus_service_parent_class)->constructor(type, count, properties);
    // "g-bus-type" can be set only while the object is under construction, so this has to happen
    // inside the constructor, after the parent's part has run. With no bus type left, the proxy
    // uses the "g-connection" given to it when its initialization starts.
    g_object_set(object, "g-bus-type", G_BUS_TYPE_NONE, nullptr);
    return object;
}

static void own_bus_service_class_init(OwnBusServiceClass* type)
{
    G_OBJECT_CLASS(type)->constructor = ownBusServiceConstructor;
}

// Nothing to set up, but G_DEFINE_TYPE refers to it.
static void own_bus_service_init(OwnBusService*) { }

namespace {

// One call to the secret service, from connecting to the answer. It owns
// everything it needs, so it finishes safely after its store is gone; each
// step hands it on to the next callback.
struct Call {
    QByteArray address;
    QByteArray service;
    QByteArray account;
    SecretStore::Prompting prompting = SecretStore::Prompting::never;
    // The UTF-8 text to store; empty for reads and removals.
    QByteArray secret;
    // One of these two is set before start(), and failed() tells a read from a write by which one
    // it is.
    std::function<void(SecretStore::ReadResult)> readDone;
    std::function<void(SecretStore::WriteResult)> writeDone;
    // Runs once the service is open.
    void (*next)(Call*) = nullptr;
    // Run with the search's answer (in `item`), and with the default keyring (none when there is none).
    void (*searched)(std::unique_ptr<Call>) = nullptr;
    void (*withCollection)(std::unique_ptr<Call>, SecretCollection*) = nullptr;

    // Each holds one reference and stays null until its step has succeeded, so the destructor can
    // run after any step.
    GDBusConnection* bus = nullptr;
    SecretService* secrets = nullptr;
    SecretItem* item = nullptr;

    Call() = default;
    // A copy would drop the same references a second time.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call()
    {
        // Overwrites the bytes before the array frees them. The item and the service go next,
        // before the connection they talk over is closed. The close has no callback, so nothing
        // waits for it here.
        secret.fill('\0');
        g_clear_object(&item);
        g_clear_object(&secrets);
        if (bus)
            g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
        g_clear_object(&bus);
    }

    // The table frees its own copies of the keys and values; the caller gets the one reference and
    // drops it once its request has started. Account "anna" at service "mail" gives user=anna,
    // server=mail, type=plaintext.
    GHashTable* attributes() const
    {
        GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup("user"), g_strdup(account.constData()));
        g_hash_table_insert(table, g_strdup("server"), g_strdup(service.constData()));
        g_hash_table_insert(table, g_strdup("type"), g_strdup("plaintext"));
        return table;
    }

    // Only for a Call with `readDone` set. The Call is still alive while the answer function runs
    // and goes when the caller's pointer does.
    void read(SecretStore::ReadStatus status, QString secretText = {}, QString error = {})
    {
        readDone({ status, std::move(secretText), std::move(error) });
    }
    void wrote(bool ok, QString error = {}, bool needsPrompt = false)
    {
        writeDone({ ok, std::move(error), needsPrompt });
    }
    // Answers a failure of any step.
    void failed(const GError* error)
    {
        // A read tells the causes apart: G_DBUS_ERROR_SERVICE_UNKNOWN answers noService,
        // SECRET_ERROR_IS_LOCKED answers locked. A write passes on only the message, with
        // needsPrompt left false.
        if (readDone) {
            if (meansNoService(error))
                read(SecretStore::ReadStatus::noService, {}, textOf(error));
            else if (meansLocked(error))
                read(SecretStore::ReadStatus::locked, {}, textOf(error));
            else
                read(SecretStore::ReadStatus::failed, {}, textOf(error));
        } else {
            wrote(false, textOf(error));
        }
    }
};

using CallPtr = std::unique_ptr<Call>;

// Takes back what release() gave up. It must run exactly once for each request started with the
// pointer: twice would free the Call twice, not at all would leak it and leave its connection
// open.
CallPtr take(gpointer data)
{
    return CallPtr(static_cast<Call*>(data));
}

// Connecting: a connection of our own to the bus (closed when the call ends),
// then the service on it with an open session for the secrets.
void start(CallPtr call)
{
    // From here until the callback, the pending request alone holds the Call. The message bus flag
    // makes the connection say Hello to the bus, which a client must do before it can call
    // services there.
    Call* raw = call.release();
    g_dbus_connection_new_for_address(
        raw->address.constData(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            CallPtr call = take(data);
            GError* raw = nullptr;
            call->bus = g_dbus_connection_new_for_address_finish(result, &raw);
            // The finish functions fill a plain pointer, which is handed to an owner at once so
            // that each return below frees it.
            const ErrorPtr error(raw);
            if (!call->bus) {
                // No bus at that address: nothing to ask.
                if (call->readDone)
                    call->read(SecretStore::ReadStatus::noService, {}, textOf(error.get()));
                else
                    call->wrote(false, textOf(error.get()));
                return;
            }
            Call* c = call.release();
            // The object is built before this call returns and copies its text properties then, so
            // the temporary byte arrays need to live no longer than the statement. Only the
            // initialization, with the opening of the session, goes on in the background.
            g_async_initable_new_async(
                own_bus_service_get_type(), G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    CallPtr call = take(data);
                    GError* raw = nullptr;
                    GObject* made = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, &raw);
                    const ErrorPtr error(raw);
                    if (!made) {
                        call->failed(error.get());
                        return;
                    }
                    // Only a cast: the reference that came with `made` now belongs to the Call.
                    call->secrets = SECRET_SERVICE(made);
                    Call* c = call.release();
                    // `next` gets the raw pointer and has to pass it to a request whose callback
                    // takes it back, as readFound, writeItem and clearItems do.
                    c->next(c);
                },
                c, "g-flags", G_DBUS_PROXY_FLAGS_NONE, "g-name", secretsName.toUtf8().constData(), "g-connection",
                c->bus, "g-object-path", secretsPath.toUtf8().constData(), "g-interface-name",
                secretsInterface.toUtf8().constData(), "flags", SECRET_SERVICE_OPEN_SESSION, nullptr);
        },
        raw);
}

// The first item: one that is unlocked if there is one.
SecretItem* pick(GList* items)
{
    // The result carries a reference of its own, so the list can be freed right after. A locked A
    // and an unlocked B give B; two locked ones give the first; an empty list gives null.
    for (GList* at = items; at; at = at->next) {
        if (!secret_item_get_locked(SECRET_ITEM(at->data)))
            return SECRET_ITEM(g_object_ref(at->data));
    }
    return items ? SECRET_ITEM(g_object_ref(items->data)) : nullptr;
}

// Looks for the item that carries the attributes, without unlocking any
// unless the user may be asked; `then` gets it in `item` (none when there is none).
void search(Call* c, SecretSearchFlags flags, void (*then)(CallPtr))
{
    // Kept in the Call because the callback below is a plain C function pointer and cannot
    // capture; the user data is all it can reach.
    c->searched = then;
    GHashTable* attributes = c->attributes();
    secret_service_search(
        c->secrets, itemSchema(), attributes, flags, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            CallPtr call = take(data);
            GError* raw = nullptr;
            GList* items = secret_service_search_finish(call->secrets, result, &raw);
            const ErrorPtr error(raw);
            // No match is not an error: the list is then null with no error set, so the error has
            // to be tested, not the list.
            if (error) {
                call->failed(error.get());
                return;
            }
            call->item = pick(items);
            g_list_free_full(items, g_object_unref);
            // The function pointer is read before the argument is built (guaranteed since C++17),
            // so moving `call` in the same expression does not empty it too early.
            call->searched(std::move(call));
        },
        c);
    g_hash_table_unref(attributes);
}

// The default keyring, to tell "no such secret" from "a locked keyring that may
// hold it"; `then` gets it, or none when there is no default keyring.
void withDefaultCollection(CallPtr call, void (*then)(CallPtr, SecretCollection*))
{
    Call* c = call.release();
    c->withCollection = then;
    secret_collection_for_alias(
        c->secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            CallPtr call = take(data);
            GError* raw = nullptr;
            SecretCollection* collection = secret_collection_for_alias_finish(result, &raw);
            const ErrorPtr error(raw);
            // Having no default keyring is not an error: `collection` is then null and is passed
            // on as such.
            if (error) {
                call->failed(error.get());
                return;
            }
            // The keyring is only lent to the callback and released right after it, so the
            // callback must not keep the pointer. `call` is empty from here on.
            call->withCollection(std::move(call), collection);
            g_clear_object(&collection);
        },
        c);
}

// ---- reading ----

void readFound(Call* c)
{
    // SECRET_SEARCH_ALL asks for every match instead of one, so that pick() can prefer an unlocked
    // item. LOAD_SECRETS fetches the secrets along with the items; without it
    // secret_item_get_secret would have nothing to give. UNLOCK may bring up the password dialog
    // and is added only when prompting is allowed.
    search(c,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS
            | (c->prompting == SecretStore::Prompting::allowed ? static_cast<int>(SECRET_SEARCH_UNLOCK) : 0)),
        [](CallPtr call) {
            if (call->item) {
                // pick() prefers unlocked items, so a locked one here means that no match is open,
                // even after an unlock that was allowed.
                if (secret_item_get_locked(call->item)) {
                    call->read(SecretStore::ReadStatus::locked, {}, QStringLiteral("The keyring is locked"));
                    return;
                }
                SecretValue* value = secret_item_get_secret(call->item);
                if (!value) {
                    call->read(SecretStore::ReadStatus::failed, {}, QStringLiteral("The keyring gave no secret"));
                    return;
                }
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Uses the reported length rather than a terminating zero, and copies the text
                // before the value is released.
                const QString text = QString::fromUtf8(bytes, static_cast<qsizetype>(length));
                secret_value_unref(value);
                call->read(SecretStore::ReadStatus::found, text);
                return;
            }
            // Nothing visible: certain only where no locked keyring could hide it.
            withDefaultCollection(std::move(call), [](CallPtr call, SecretCollection* collection) {
                // A locked default keyring answers `locked`; an open one, or none at all, answers
                // `notFound`.
                if (collection && secret_collection_get_locked(collection))
                    call->read(SecretStore::ReadStatus::locked, {}, QStringLiteral("The keyring is locked"));
                else
                    call->read(SecretStore::ReadStatus::notFound);
            });
        });
}

// ---- writing ----

// Answers a write by the error of its last step (taken over), or as done.
void answerWrite(Call& call, GError* raw)
{
    // A null error means the step succeeded; otherwise the error is freed here once its message
    // has been passed on.
    const ErrorPtr error(raw);
    if (error)
        call.failed(error.get());
    else
        call.wrote(true);
}

void stored(GObject*, GAsyncResult* result, gpointer data)
{
    CallPtr call = take(data);
    GError* raw = nullptr;
    secret_service_store_finish(call->secrets, result, &raw);
    answerWrite(*call, raw);
}

// `collection` is an object path or an alias such as SECRET_COLLECTION_DEFAULT. An item with the
// same attributes in that keyring is updated, not doubled.
void storeIn(CallPtr call, const char* collection)
{
    GHashTable* attributes = call->attributes();
    SecretValue* value = secret_value_new(call->secret.constData(), call->secret.size(), "text/plain");
    Call* c = call.release();
    // Shown to the user by keyring programs, not used to find the item: service "mail" and account
    // "anna" give "Orvane: mail/anna".
    const QByteArray label = QByteArrayLiteral("Orvane: ") + c->service + '/' + c->account;
    secret_service_store(
        c->secrets, itemSchema(), attributes, collection, label.constData(), value, nullptr, stored, c);
    // The request keeps what it needs of the value and the attributes, so the references held here
    // can go before it finishes.
    secret_value_unref(value);
    g_hash_table_unref(attributes);
}

// Needs an unlocked `item`. Changes only the secret, so an item that was found keeps its label,
// its attributes and its keyring.
void setSecret(CallPtr call)
{
    SecretValue* value = secret_value_new(call->secret.constData(), call->secret.size(), "text/plain");
    Call* c = call.release();
    secret_item_set_secret(
        c->item, value, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            CallPtr call = take(data);
            GError* raw = nullptr;
            secret_item_set_secret_finish(call->item, result, &raw);
            answerWrite(*call, raw);
        },
        c);
    secret_value_unref(value);
}

// Chooses where the secret goes. An open match is changed in place, a locked match is unlocked
// first, and without a match a new item is made in the default keyring. With Prompting::never, a
// locked match, a locked default keyring or a missing one answers needsPrompt, while an open
// default keyring still takes the new item.
void writeItem(Call* c)
{
    // Neither unlocks nor loads anything: this search only finds the place, and the old secret is
    // not needed.
    search(c, SECRET_SEARCH_ALL, [](CallPtr call) {
        const bool mayAsk = call->prompting == SecretStore::Prompting::allowed;
        if (call->item && !secret_item_get_locked(call->item)) {
            setSecret(std::move(call));
            return;
        }
        if (call->item) {
            // The kept secret is replaced only once its keyring is open.
            if (!mayAsk) {
                call->wrote(false, QStringLiteral("The keyring is locked"), true);
                return;
            }
            // The list only borrows the item, which the Call keeps alive until the callback; that
            // is why g_list_free below frees the list alone.
            GList* objects = g_list_append(nullptr, call->item);
            Call* c = call.release();
            secret_service_unlock(
                c->secrets, objects, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    CallPtr call = take(data);
                    GError* raw = nullptr;
                    const gint unlocked = secret_service_unlock_finish(call->secrets, result, nullptr, &raw);
                    const ErrorPtr error(raw);
                    if (error) {
                        call->failed(error.get());
                        return;
                    }
                    // One object was passed, so the count is 1 when it was opened. Zero can come
                    // without an error, and needsPrompt stays false because asking has already
                    // been tried.
                    if (unlocked < 1) {
                        call->wrote(false, QStringLiteral("The keyring stayed locked"));
                        return;
                    }
                    setSecret(std::move(call));
                },
                c);
            g_list_free(objects);
            return;
        }
        withDefaultCollection(std::move(call), [](CallPtr call, SecretCollection* collection) {
            if (collection && !secret_collection_get_locked(collection)) {
                // Names the very keyring whose lock was just checked, rather than the alias. The
                // path belongs to the proxy, so it is copied.
                const QByteArray path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
                storeIn(std::move(call), path.constData());
                return;
            }
            // Both cases set needsPrompt, so the caller can try again when the user acts; only the
            // text tells a locked keyring from a missing one.
            if (call->prompting != SecretStore::Prompting::allowed) {
                call->wrote(false,
                    collection ? QStringLiteral("The keyring is locked")
                               : QStringLiteral("There is no keyring yet; making one needs a password"),
                    true);
                return;
            }
            // The user acted: the secret service may ask for a password to
            // unlock the keyring or to make the first one.
            storeIn(std::move(call), SECRET_COLLECTION_DEFAULT);
        });
    });
}

// ---- removing ----

void clearItems(Call* c)
{
    // libsecret matches by the attributes itself, so no search comes first.
    GHashTable* attributes = c->attributes();
    secret_service_clear(
        c->secrets, itemSchema(), attributes, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            CallPtr call = take(data);
            GError* raw = nullptr;
            // The returned flag only tells whether something was removed. It is ignored because
            // finding nothing to remove counts as done; only an error makes the answer fail.
            secret_service_clear_finish(call->secrets, result, &raw);
            answerWrite(*call, raw);
        },
        c);
    g_hash_table_unref(attributes);
}

// Turns the service's announcements into the store's `changed`.
class Announcements final : public QObject {
    Q_OBJECT

public:
    Announcements(QDBusConnection bus, std::function<void()> changed) : m_changed(std::move(changed))
    {
        // Connected by name, since D-Bus signals have no C++ signal to point to. The slot takes no
        // arguments, so the keyring path that comes with these signals is dropped. SLOT() needs
        // Q_OBJECT, and with it the .moc include at the end.
        for (const char* signal : { "CollectionChanged", "CollectionCreated", "CollectionDeleted" })
            bus.connect(
                secretsName, secretsPath, secretsInterface, QString::fromLatin1(signal), this, SLOT(announced()));
        // Reports the service appearing on the bus, as after a restart. Being a child, it goes
        // together with this object.
        auto* owners = new QDBusServiceWatcher(secretsName, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(owners, &QDBusServiceWatcher::serviceRegistered, this, &Announcements::announced);
    }

public Q_SLOTS:
    void announced()
    {
        // Calling an empty std::function would throw.
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

} // namespace

// Only stores the values; each read, write or removal makes its own connection later.
SecretServiceStore::SecretServiceStore(QString service, QString account, QDBusConnection bus, QString busAddress)
    : m_service(std::move(service)),
      m_account(std::move(account)),
      m_bus(std::move(bus)),
      m_busAddress(std::move(busAddress))
{
}

// Ends the announcements, but not the calls already started: their answer functions can still run
// after the store is gone and must not rely on it.
SecretServiceStore::~SecretServiceStore() = default;

bool SecretServiceStore::serviceAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A failed query gives false here and goes on to the second question: a service that is not
    // running may still be one the bus can start.
    if (m_bus.interface()->isServiceRegistered(secretsName).value())
        return true;
    const QDBusReply<QStringList> activatable = m_bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(secretsName);
}

namespace {

// The call for this store, or none when there is no bus to reach.
CallPtr makeCall(const QDBusConnection& bus, const QString& busAddress, const QString& service, const QString& account,
    SecretStore::Prompting prompting)
{
    // Checked on the Qt connection, while the Call will open its own to `address`. Both have to
    // mean the same bus, so whoever passes another `bus` passes its address too.
    if (!bus.isConnected())
        return nullptr;
    QByteArray address = busAddress.toUtf8();
    if (address.isEmpty()) {
        GError* raw = nullptr;
        gchar* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        const ErrorPtr error(raw);
        if (!found)
            return nullptr;
        // Copies the text, so the GLib string can be freed next.
        address = found;
        g_free(found);
    }
    // Not ready to start yet: the caller still has to set the answer function and `next`.
    auto call = std::make_unique<Call>();
    call->address = address;
    call->service = service.toUtf8();
    call->account = account.toUtf8();
    call->prompting = prompting;
    return call;
}

const QString noBus = QStringLiteral("There is no session bus");

} // namespace

void SecretServiceStore::read(Prompting prompting, std::function<void(ReadResult)> done)
{
    CallPtr call = makeCall(m_bus, m_busAddress, m_service, m_account, prompting);
    if (!call) {
        // Answers before read() returns, unlike the paths through start().
        done({ ReadStatus::noService, {}, noBus });
        return;
    }
    call->readDone = std::move(done);
    call->next = readFound;
    start(std::move(call));
}

void SecretServiceStore::write(const QString& secret, Prompting prompting, std::function<void(WriteResult)> done)
{
    CallPtr call = makeCall(m_bus, m_busAddress, m_service, m_account, prompting);
    if (!call) {
        done({ false, noBus });
        return;
    }
    call->secret = secret.toUtf8();
    call->writeDone = std::move(done);
    call->next = writeItem;
    start(std::move(call));
}

void SecretServiceStore::remove(std::function<void(WriteResult)> done)
{
    // The removal has no step that looks at the prompting; `never` just fills the field.
    CallPtr call = makeCall(m_bus, m_busAddress, m_service, m_account, Prompting::never);
    if (!call) {
        done({ false, noBus });
        return;
    }
    call->writeDone = std::move(done);
    call->next = clearItems;
    start(std::move(call));
}

void SecretServiceStore::watch(std::function<void()> changed)
{
    // The old watcher goes first, even when there is no connection for a new one, so an earlier
    // `changed` no longer runs after this.
    m_watcher.reset();
    if (m_bus.isConnected())
        m_watcher = std::make_unique<Announcements>(m_bus, std::move(changed));
}

} // namespace halvex

#include "SecretServiceStore.moc"
