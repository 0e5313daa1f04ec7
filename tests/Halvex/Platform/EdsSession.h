#pragma once

// A private Evolution Data Server for integration tests: a session bus of its
// own in a temporary home, on which the registry and the calendar factory start
// on demand. This process talks to that bus from start() on. Everything that
// ran on the bus is ended by its process id when the session goes.

#include "Halvex/Platform/DesktopSession.h"
#include "support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <set>
#include <vector>

namespace halvex::test {

class EdsSession {
public:
    EdsSession() = default;
    EdsSession(const EdsSession&) = delete;
    EdsSession& operator=(const EdsSession&) = delete;
    ~EdsSession() { stop(); }

    // Why start() failed; empty once it succeeded.
    QString problem;

    bool start()
    {
        if (!haveProgram("dbus-daemon") || !QFile::exists(QStringLiteral("/usr/libexec/evolution-source-registry"))
            || !QFile::exists(QStringLiteral("/usr/libexec/evolution-calendar-factory"))) {
            problem = QStringLiteral("dbus-daemon or evolution-data-server is not installed");
            return false;
        }
        if (!m_home.isValid()) {
            problem = QStringLiteral("no temporary folder");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        const std::pair<const char*, QString> folders[]
            = { { "HOME", home }, { "XDG_DATA_HOME", home + QStringLiteral("/data") },
                  { "XDG_CONFIG_HOME", home + QStringLiteral("/config") },
                  { "XDG_CACHE_HOME", home + QStringLiteral("/cache") },
                  { "XDG_RUNTIME_DIR", home + QStringLiteral("/runtime") } };
        for (const auto& [name, value] : folders) {
            QDir().mkpath(value);
            env.insert(QString::fromLatin1(name), value);
        }
        // No dconf: settings stay in memory.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        QFile::setPermissions(
            home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address=1") },
                env)) {
            problem = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        address = m_daemon.firstLine();
        if (address.isEmpty()) {
            problem = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
        // This process: the same bus and folders (GLib reads them at first use).
        for (const auto& [name, value] : folders)
            m_environment.set(name, value.toUtf8().constData());
        m_environment.set("GSETTINGS_BACKEND", "memory");
        m_environment.set("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData());
        return true;
    }

    // Ends every process on the bus but this one, then the bus.
    void stop()
    {
        if (address.isEmpty())
            return;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("eds-session-stop"));
            if (bus.isConnected()) {
                std::set<uint> pids;
                const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
                for (const QString& name : names.value()) {
                    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
                    if (pid.isValid() && pid.value() != static_cast<uint>(QCoreApplication::applicationPid())
                        && pid.value() != static_cast<uint>(m_daemon.process.processId()))
                        pids.insert(pid.value());
                }
                for (const uint pid : pids)
                    ::kill(static_cast<pid_t>(pid), SIGTERM);
                waitUntil(
                    [&] {
                        for (const uint pid : pids) {
                            if (::kill(static_cast<pid_t>(pid), 0) == 0)
                                return false;
                        }
                        return true;
                    },
                    5'000);
                for (const uint pid : pids)
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
            }
            QDBusConnection::disconnectFromBus(QStringLiteral("eds-session-stop"));
        }
        m_daemon.stop();
        address.clear();
    }

    // Kills (SIGKILL) the calendar factory and its backend processes, as a
    // crash would; true once none of them owns its name on the bus any more
    // (a new factory may have been started on demand meanwhile).
    bool killCalendarFactory()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("eds-session-kill"));
        const auto ownerOf = [&](const QString& name) {
            const QDBusReply<uint> pid = bus.interface()->servicePid(name);
            return pid.isValid() ? pid.value() : 0u;
        };
        std::vector<std::pair<QString, uint>> killed;
        const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
        for (const QString& name : names.value()) {
            if (!name.startsWith(QStringLiteral("org.gnome.evolution.dataserver.Calendar"))
                && !name.startsWith(QStringLiteral("org.gnome.evolution.dataserver.Subprocess.Backend.Calendar")))
                continue;
            const uint pid = ownerOf(name);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
                killed.emplace_back(name, pid);
        }
        const bool gone = !killed.empty() && waitUntil([&] {
            return std::all_of(
                killed.begin(), killed.end(), [&](const auto& entry) { return ownerOf(entry.first) != entry.second; });
        });
        QDBusConnection::disconnectFromBus(QStringLiteral("eds-session-kill"));
        return gone;
    }

    QString homePath() const { return m_home.path(); }

    QString address;

private:
    QTemporaryDir m_home;
    Child m_daemon;
    ScopedEnvironment m_environment;
};

} // namespace halvex::test
