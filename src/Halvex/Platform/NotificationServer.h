#pragma once

#include "Halvex/Platform/Installation.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

namespace halvex {

// The desktop's notification service. Calls never wait for the service: their
// answers arrive later on the main thread.
class NotificationServer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows a notification at once, with the default sound and a click action.
    virtual void show(const QString& title, const QString& body) = 0;
    // Asks whether a notification service answers; `done` gets true, or false
    // and the error's text.
    virtual void probe(std::function<void(bool answered, QString error)> done) = 0;

Q_SIGNALS:
    // The user clicked (or chose an action of) a notification that we showed.
    void clicked();
    // A notification was handed over to the service (for tests).
    void shown();
};

// org.freedesktop.Notifications on a D-Bus connection (the session bus by default).
class FreedesktopNotificationServer final : public NotificationServer {
    Q_OBJECT

public:
    // Every notification names the program's desktop entry and carries
    // `appIcon` (a file; the installed program's icon by default).
    explicit FreedesktopNotificationServer(QDBusConnection connection = QDBusConnection::sessionBus(),
        QString appIcon = Installation::iconFile(), QObject* parent = nullptr);

    void show(const QString& title, const QString& body) override;
    void probe(std::function<void(bool answered, QString error)> done) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_connection;
    QString m_appIcon;
    // Ids the service gave to our notifications that are still open; the
    // service's signals reach every client, so the others are ignored.
    QSet<uint> m_ours;
};

} // namespace halvex
