#pragma once

// Real desktop facilities for integration tests: a virtual X display, a
// private session bus and a notification server on them. Each test starts
// what it needs and each process is ended by its id when the object goes.

#include "support/Processes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>
#include <memory>

namespace halvex::test {

// Xvfb on a free display number.
class VirtualDisplay {
public:
    bool start()
    {
        if (!m_xvfb.start(QStringLiteral("Xvfb"),
                { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24") },
                QProcessEnvironment::systemEnvironment()))
            return false;
        const QString number = m_xvfb.firstLine();
        if (number.isEmpty())
            return false;
        display = QLatin1Char(':') + number;
        return true;
    }
    qint64 pid() const { return m_xvfb.process.processId(); }

    QString display;

private:
    Child m_xvfb;
};

// A private session bus (dbus-daemon) with its own address.
class SessionBus {
public:
    ~SessionBus()
    {
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_name);
    }

    // With a configuration file instead of the standard session one when given.
    bool start(const QString& configFile = {})
    {
        if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                { configFile.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--config-file=") + configFile,
                    QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1") },
                QProcessEnvironment::systemEnvironment()))
            return false;
        address = m_daemon.firstLine();
        if (address.isEmpty())
            return false;
        static int counter = 0;
        m_name = QStringLiteral("test-bus-%1").arg(++counter);
        m_connected = true;
        return connection().isConnected();
    }

    // A bus that starts no service on demand, so nothing the programs on it
    // ask for (a secret service, a calendar store) starts outside the test.
    bool startWithoutActivation()
    {
        if (!m_config.open())
            return false;
        m_config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        m_config.close();
        return start(m_config.fileName());
    }

    // A connection of this process to the bus.
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address, m_name); }
    // A second, separate connection (another client).
    QDBusConnection otherConnection() const
    {
        return QDBusConnection::connectToBus(address, m_name + QStringLiteral("-other"));
    }

    QProcessEnvironment environment(const QString& display = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        return env;
    }

    // Runs a program on this bus to its end (at most 10 s); answers its output.
    QString run(const QString& program, const QStringList& args) const
    {
        return QString::fromLocal8Bit(test::run(program, args, environment()).output).trimmed();
    }

    QString address;

private:
    Child m_daemon;
    QTemporaryFile m_config;
    QString m_name;
    bool m_connected = false;
};

// dunst serving org.freedesktop.Notifications on a bus, drawing on a display.
class NotificationDaemon {
public:
    bool start(const SessionBus& bus, const QString& display, const QString& configFile)
    {
        if (!m_dunst.start(QStringLiteral("dunst"), { QStringLiteral("-conf"), configFile }, bus.environment(display)))
            return false;
        QDBusConnection connection = bus.connection();
        return waitUntil([&] {
            return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value();
        });
    }

private:
    Child m_dunst;
};

} // namespace halvex::test
