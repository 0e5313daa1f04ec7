#include "Halvex/Platform/HotKey/PortalHotKey.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include <unistd.h>

namespace halvex {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// A token of this process for request and session objects.
QString newToken(const char* kind)
{
    static int counter = 0;
    return QStringLiteral("orvane_%1_%2_%3").arg(QLatin1String(kind)).arg(::getpid()).arg(++counter);
}

// Where the portal puts the request object of `token` for the caller `sender`.
QString requestPath(const QString& sender, const QString& token)
{
    QString name = sender.startsWith(u':') ? sender.mid(1) : sender;
    name.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(name, token);
}

// A session handle may come as a string or as an object path.
QString pathText(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

QVariantMap mapFrom(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace

PortalHotKey::Shortcut PortalHotKey::Shortcut::togglePanel()
{
    return { QStringLiteral("toggle-panel"), QStringLiteral("Open or close the Orvane panel"),
        QStringLiteral("ALT+n") };
}

PortalHotKey::PortalHotKey(QDBusConnection bus, Shortcut shortcut,
    std::function<std::unique_ptr<GlobalHotKey>()> fallback, std::function<void()> action, const Clock& clock)
    : m_bus(std::move(bus)),
      m_shortcut(std::move(shortcut)),
      m_makeFallback(std::move(fallback)),
      m_action(std::move(action)),
      m_clock(clock)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // The key works at once; the portal takes over when it has bound it.
    makeFallback();
    if (!m_bus.isConnected()) {
        useFallback();
        return;
    }
    m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
        QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    m_bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
        QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));
    askForVersion();
}

PortalHotKey::~PortalHotKey()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    unwatchRequest();
    if (m_bus.isConnected()) {
        m_bus.disconnect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
            QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
        m_bus.disconnect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
            QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));
        if (!m_session.isEmpty()) {
            // The session ends with us; the desktop keeps the user's binding.
            m_bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(service), m_session,
                           QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
                QDBus::NoBlock);
        }
    }
}

bool PortalHotKey::isRegistered() const
{
    return m_route == Route::portal || (m_fallback && m_fallback->isRegistered());
}

Activation PortalHotKey::lastActivation() const
{
    if (m_route != Route::portal && m_fallback)
        return m_fallback->lastActivation();
    return m_lastActivation;
}

void PortalHotKey::askForVersion()
{
    // A program outside a sandbox names itself to the portal first (newer
    // portals only; older ones take it from elsewhere), so that the desktop
    // keeps the user's choice of keys under the program's name.
    if (const QString appId = QGuiApplication::desktopFileName(); !appId.isEmpty()) {
        QDBusMessage registration
            = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
        registration << appId << QVariantMap();
        m_bus.call(registration, QDBus::NoBlock);
    }
    // Only a portal that has the interface answers; anything else means none.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(interface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError()) {
            useFallback();
            return;
        }
        createSession();
    });
}

void PortalHotKey::createSession()
{
    const QString token = newToken("request");
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), newToken("session"));
    request(Step::session, QStringLiteral("CreateSession"), { options }, token);
}

void PortalHotKey::bind()
{
    const QString token = newToken("request");
    QVariantMap properties;
    properties.insert(QStringLiteral("description"), m_shortcut.description);
    properties.insert(QStringLiteral("preferred_trigger"), m_shortcut.preferredTrigger);
    const PortalShortcuts shortcuts{ PortalShortcut{ m_shortcut.id, properties } };
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    request(Step::binding, QStringLiteral("BindShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(), options }, token);
}

void PortalHotKey::request(Step step, const QString& method, const QList<QVariant>& arguments, const QString& token)
{
    m_step = step;
    // Listen where the answer will come before asking, so that it cannot be missed.
    watchRequest(requestPath(m_bus.baseService(), token));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        if (m_step != step)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (reply.isError()) {
            useFallback();
            return;
        }
        // An older portal may choose another path.
        if (reply.value().path() != m_requestPath)
            watchRequest(reply.value().path());
    });
}

void PortalHotKey::watchRequest(const QString& requestPath)
{
    unwatchRequest();
    m_requestPath = requestPath;
    m_bus.connect(QString::fromLatin1(service), m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(QDBusMessage)));
}

void PortalHotKey::unwatchRequest()
{
    if (m_requestPath.isEmpty())
        return;
    m_bus.disconnect(QString::fromLatin1(service), m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(onResponse(QDBusMessage)));
    m_requestPath.clear();
}

void PortalHotKey::onResponse(const QDBusMessage& message)
{
    if (message.path() != m_requestPath || message.arguments().size() < 2)
        return;
    const uint response = message.arguments().at(0).toUInt();
    const QVariantMap results = mapFrom(message.arguments().at(1));
    const Step step = m_step;
    unwatchRequest();
    m_step = Step::none;
    // 1: the user cancelled; 2: anything else. Either way the fallback stays.
    if (response != 0) {
        useFallback();
        return;
    }
    if (step == Step::session) {
        m_session = pathText(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty()) {
            useFallback();
            return;
        }
        bind();
        return;
    }
    if (step == Step::binding) {
        // A desktop may answer success and bind nothing: only a listed shortcut is bound.
        if (const auto trigger = ourTriggerIn(results.value(QStringLiteral("shortcuts"))))
            usePortal(*trigger);
        else
            useFallback();
    }
}

void PortalHotKey::onActivated(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (m_route != Route::portal || arguments.size() < 3)
        return;
    if (pathText(arguments.at(0)) != m_session || arguments.at(1).toString() != m_shortcut.id)
        return;
    const QVariantMap options = arguments.size() > 3 ? mapFrom(arguments.at(3)) : QVariantMap();
    m_lastActivation = Activation{ 0, options.value(QStringLiteral("activation_token")).toString() };
    pressed(Source::portal);
}

void PortalHotKey::pressed(Source source)
{
    const Date now = m_clock.now();
    const bool twin = m_lastPress && m_lastPress->first != source && now - m_lastPress->second < twinPress;
    // A twin counts once, and a third press close behind it is a press of its own.
    m_lastPress = twin ? std::nullopt : std::optional(std::pair(source, now));
    if (twin)
        return;
    // Run later, as a key press does; dropped if this object goes first.
    QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
}

bool PortalHotKey::eventFilter(QObject* watched, QEvent* event)
{
    // The window's copy of the press; the widget with the focus gets it from there.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || m_route != Route::portal)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    QKeySequence bound = QKeySequence::fromString(m_trigger, QKeySequence::PortableText);
    if (bound.count() != 1)
        bound = QKeySequence(Qt::ALT | Qt::Key_N);
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    if (combination != bound[0])
        return false;
    if (!key->isAutoRepeat())
        pressed(Source::window);
    return true;
}

void PortalHotKey::onShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() || pathText(arguments.at(0)) != m_session)
        return;
    // The desktop's whole list for the session: ours may have come, changed its keys or gone.
    if (const auto trigger = ourTriggerIn(arguments.at(1))) {
        usePortal(*trigger);
    } else if (m_route == Route::portal) {
        m_trigger.clear();
        useFallback();
    }
}

std::optional<QString> PortalHotKey::ourTriggerIn(const QVariant& shortcuts) const
{
    PortalShortcuts list;
    if (shortcuts.userType() == qMetaTypeId<QDBusArgument>())
        shortcuts.value<QDBusArgument>() >> list;
    else
        list = shortcuts.value<PortalShortcuts>();
    for (const PortalShortcut& shortcut : list) {
        if (shortcut.id == m_shortcut.id)
            return shortcut.properties.value(QStringLiteral("trigger_description")).toString();
    }
    return std::nullopt;
}

void PortalHotKey::usePortal(const QString& trigger)
{
    if (m_route == Route::portal && trigger == m_trigger)
        return;
    m_trigger = trigger;
    if (m_route != Route::portal) {
        m_route = Route::portal;
        // The desktop delivers the presses now; a grab as well would toggle twice.
        m_fallback.reset();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    announce();
}

void PortalHotKey::announce()
{
    if (changed)
        changed();
}

void PortalHotKey::useFallback()
{
    unwatchRequest();
    m_step = Step::none;
    if (m_route == Route::fallback)
        return;
    if (m_route == Route::portal && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_route = Route::fallback;
    // Given up when the portal bound the shortcut, which it has taken away since.
    if (!m_fallback)
        makeFallback();
    announce();
}

void PortalHotKey::makeFallback()
{
    if (!m_makeFallback)
        return;
    m_fallback = m_makeFallback();
    // The grab can be lost to another program, or won back, when the keyboard layout changes.
    if (m_fallback)
        m_fallback->changed = [this] { announce(); };
}

} // namespace halvex
