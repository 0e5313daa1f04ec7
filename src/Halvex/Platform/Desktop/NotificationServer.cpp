#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Platform/Desktop/FreedesktopNotificationServer.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace halvex {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

FreedesktopNotificationServer::FreedesktopNotificationServer(
    QDBusConnection connection, QString appIcon, QObject* parent)
    : NotificationServer(parent), m_connection(std::move(connection)), m_appIcon(std::move(appIcon))
{
    // Subscribing with the service name delivers only signals sent by the
    // service's current owner.
    m_connection.connect(
        service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(
        service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

void FreedesktopNotificationServer::show(const QString& title, const QString& body)
{
    if (!m_connection.isConnected())
        return; // not shown; nothing to report
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The server shows the program's name and icon from its desktop entry.
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(Installation::appId));
    // The "default" action is what a click on the notification invokes.
    const QStringList actions = { QStringLiteral("default"), QStringLiteral("Open") };
    call << QStringLiteral("Orvane") << uint(0) << m_appIcon << title << body << actions << hints << int(-1);

    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return; // not shown; nothing to report
        m_ours.insert(reply.value());
        Q_EMIT shown();
    });
}

void FreedesktopNotificationServer::probe(std::function<void(bool, QString)> done)
{
    // Without a bus a call is never sent, and its watcher would never finish:
    // answer with the connection's own error instead, on the next turn.
    if (!m_connection.isConnected()) {
        const QDBusError error = m_connection.lastError();
        QString text = error.message().isEmpty() ? error.name() : error.message();
        if (text.isEmpty())
            text = QStringLiteral("Not connected to the session bus");
        QMetaObject::invokeMethod(
            this, [done = std::move(done), text] { done(false, text); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QString, QString, QString, QString> reply = *w;
        if (reply.isError()) {
            const QDBusError error = reply.error();
            done(false, error.message().isEmpty() ? error.name() : error.message());
        } else {
            done(true, QString());
        }
    });
}

void FreedesktopNotificationServer::onActionInvoked(uint id, const QString&)
{
    if (m_ours.contains(id))
        Q_EMIT clicked();
}

void FreedesktopNotificationServer::onNotificationClosed(uint id, uint)
{
    m_ours.remove(id);
}

} // namespace halvex
