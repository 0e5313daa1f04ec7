#pragma once

// A media player of the test's own on a D-Bus connection: it serves the MPRIS
// player interface (properties, methods, PropertiesChanged and Seeked) at
// /org/mpris/MediaPlayer2 under a bus name of the test's choice, and
// remembers every call it got.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

namespace halvex::test {

class FakeMprisPlayer final : public QDBusVirtualObject {
public:
    static inline const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    static inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

    // Connects to the bus at `address` on a connection of its own.
    FakeMprisPlayer(const QString& address, QString busName)
        : m_connectionName(QStringLiteral("fake-player-%1").arg(++counter())),
          m_connection(QDBusConnection::connectToBus(address, m_connectionName)),
          m_busName(std::move(busName))
    {
        properties = { { QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped") },
            { QStringLiteral("Metadata"), QVariantMap{} }, { QStringLiteral("Position"), qlonglong(0) },
            { QStringLiteral("Volume"), 1.0 }, { QStringLiteral("Shuffle"), false },
            { QStringLiteral("LoopStatus"), QStringLiteral("None") }, { QStringLiteral("CanControl"), true } };
    }

    ~FakeMprisPlayer() override { quit(); }

    // Registers the object and takes the bus name; false when that failed.
    bool start()
    {
        return m_connection.isConnected() && m_connection.registerVirtualObject(path, this, QDBusConnection::SingleNode)
            && m_connection.registerService(m_busName);
    }

    // Gives the name back and leaves the bus, as a player that quits.
    void quit()
    {
        if (!m_connection.isConnected())
            return;
        m_connection.unregisterService(m_busName);
        m_connection.unregisterObject(path);
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connection = QDBusConnection(QString());
    }

    // A track, as players describe it in their Metadata.
    static QVariantMap track(const QString& title, qlonglong lengthUs, const QString& artUrl = {},
        const QString& url = {}, const QString& trackId = QStringLiteral("/org/example/track/1"))
    {
        QVariantMap metadata{ { QStringLiteral("xesam:title"), title },
            { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("The Artist") } },
            { QStringLiteral("xesam:album"), QStringLiteral("The Album") },
            { QStringLiteral("mpris:length"), lengthUs },
            { QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId)) } };
        if (!artUrl.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
        if (!url.isEmpty())
            metadata.insert(QStringLiteral("xesam:url"), url);
        return metadata;
    }

    // Changes properties and announces them with PropertiesChanged, as
    // players do for everything but the moving position.
    void change(const QVariantMap& changed)
    {
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            properties.insert(it.key(), it.value());
        QDBusMessage signal
            = QDBusMessage::createSignal(path, propertiesInterface, QStringLiteral("PropertiesChanged"));
        signal << playerInterface << changed << QStringList();
        m_connection.send(signal);
    }

    // Jumps to a position and says so with Seeked.
    void jump(qlonglong positionUs)
    {
        properties.insert(QStringLiteral("Position"), positionUs);
        QDBusMessage signal = QDBusMessage::createSignal(path, playerInterface, QStringLiteral("Seeked"));
        signal << positionUs;
        m_connection.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        calls.append(member);
        if (message.interface() == propertiesInterface && member == QStringLiteral("GetAll")) {
            ++queries;
            connection.send(message.createReply(QVariant(properties)));
            return true;
        }
        if (message.interface() == propertiesInterface && member == QStringLiteral("Set") && args.size() == 3) {
            const QString name = args.at(1).toString();
            const QVariant value = args.at(2).value<QDBusVariant>().variant();
            sets.append(name);
            properties.insert(name, value);
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == playerInterface && member == QStringLiteral("SetPosition") && args.size() == 2) {
            seekTrack = args.at(0).value<QDBusObjectPath>().path();
            seekPosition = args.at(1).toLongLong();
        }
        if (message.interface() == playerInterface && member == QStringLiteral("PlayPause")) {
            const bool playing = properties.value(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing");
            properties.insert(
                QStringLiteral("PlaybackStatus"), playing ? QStringLiteral("Paused") : QStringLiteral("Playing"));
        }
        connection.send(message.createReply());
        return true;
    }

    QVariantMap properties;
    QStringList calls; // every member called, in order
    QStringList sets; // every property set, in order
    int queries = 0; // GetAll calls
    QString seekTrack;
    qlonglong seekPosition = -1;

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_busName;
};

} // namespace halvex::test
