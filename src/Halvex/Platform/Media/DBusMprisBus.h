#pragma once

#include "Halvex/Platform/Media/MprisBus.h"
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QDBusServiceWatcher;

namespace halvex {

// MPRIS over QtDBus on a connection (the session bus by default). Signals of
// the players are matched on their object path, so the process wakes only
// when a player speaks or an MPRIS name comes or goes.
class DBusMprisBus final : public MprisBus {
    Q_OBJECT

public:
    explicit DBusMprisBus(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void start() override;
    void query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done) override;
    void send(const QString& busName, const MprisCommand& command, std::function<void(MprisResult)> done) override;
    void identify(const QString& busName, std::function<void(QString)> done) override;

    // How long a call may take before it counts as failed.
    static constexpr int callTimeoutMs = 5'000;

    // D-Bus values as plain Qt values: nested a{sv} maps become QVariantMap,
    // arrays QVariantList (string arrays QStringList), object paths their
    // text. Anything else that QtDBus could not demarshal becomes invalid.
    static QVariant plain(const QVariant& value);
    // Whether a text is a valid D-Bus object path.
    static bool isObjectPath(const QString& path);

private Q_SLOTS:
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
        const QDBusMessage& message);
    void onSeeked(qlonglong position, const QDBusMessage& message);

private:
    void appear(const QString& name, const QString& owner);
    void vanish(const QString& name);
    // The MPRIS names owned by the unique name that sent a signal.
    QStringList namesOwnedBy(const QString& sender) const;
    void call(const QDBusMessage& message, std::function<void(MprisResult, const QDBusMessage&)> done);

    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher = nullptr;
    QHash<QString, QString> m_owners; // MPRIS name -> its owner's unique name
    bool m_started = false;
};

} // namespace halvex
