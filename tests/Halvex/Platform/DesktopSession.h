#pragma once

// Real desktop facilities for integration tests: a virtual X display, a
// headless Wayland compositor with XWayland, a private session bus and a
// notification server on them. Each test starts what it needs and each process
// is ended by its id when the object goes.

#include "support/Processes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <xcb/xcb.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

namespace halvex::test {

// Whether the X display takes a connection within 10 s.
inline bool xDisplayAnswers(const QString& display)
{
    return waitUntil([&] {
        xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const bool ok = !xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        return ok;
    });
}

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

// sway on a headless 1280 x 800 output, without window borders, with XWayland.
// sway refuses to run as root; there it runs as the user nobody, and the X
// display admits this process's user too.
class WaylandCompositor {
public:
    ~WaylandCompositor()
    {
        // Ending sway ends its XWayland too, which a signal would leave behind.
        if (m_sway.process.state() != QProcess::NotRunning) {
            swaymsg({ QStringLiteral("exit") });
            m_sway.process.waitForFinished(3'000);
        }
    }

    // Answers why it could not start; empty once the compositor and its X display answer.
    QString start()
    {
        for (const char* program : { "sway", "swaymsg", "Xwayland", "xhost", "setpriv" }) {
            if (!haveProgram(program))
                return QString::fromUtf8(program) + QStringLiteral(" is missing (see scripts/packages.txt)");
        }
        if (!m_runtime.isValid())
            return QStringLiteral("no temporary folder");
        const bool root = ::geteuid() == 0;
        if (root && ::chown(m_runtime.path().toLocal8Bit().constData(), nobody, nobody) != 0)
            return QStringLiteral("cannot hand the runtime folder to nobody");
        const QString dir = m_runtime.path();
        QFile config(dir + QStringLiteral("/config"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the configuration");
        config.write("output HEADLESS-1 resolution 1280x800 position 0 0\n"
                     "xwayland enable\n"
                     "default_border none\n"
                     "default_floating_border none\n"
                     "focus_follows_mouse no\n"
                     "exec echo \"$DISPLAY $WAYLAND_DISPLAY $SWAYSOCK\" > "
            + dir.toLocal8Bit() + "/names.new && mv " + dir.toLocal8Bit() + "/names.new " + dir.toLocal8Bit()
            + "/names\n");
        config.close();
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        const QStringList sway{ QStringLiteral("sway"), QStringLiteral("-c"), config.fileName() };
        QStringList command = root ? QStringList{ QStringLiteral("setpriv") } + asNobody() + sway : sway;
        if (root && !sharedMemoryIsOpenToAll())
            command = withSharedMemoryOfItsOwn(command);
        if (!m_sway.start(command.front(), command.mid(1), env))
            return QStringLiteral("sway could not start");
        QFile names(dir + QStringLiteral("/names"));
        if (!waitUntil([&] { return names.exists() || m_sway.process.state() == QProcess::NotRunning; })
            || !names.open(QIODevice::ReadOnly))
            return QStringLiteral("sway did not start: ")
                + QString::fromLocal8Bit(m_sway.process.readAllStandardError());
        const QStringList parts = QString::fromLocal8Bit(names.readAll()).trimmed().split(QLatin1Char(' '));
        if (parts.size() != 3)
            return QStringLiteral("sway did not say its names");
        display = parts[0];
        waylandSocket = dir + QLatin1Char('/') + parts[1];
        m_swaySocket = parts[2];
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket);
        m_environment.remove(QStringLiteral("XAUTHORITY"));
        if (root) {
            // XWayland admits only sway's user; this process's joins it. (The
            // X server starts on this first connection.)
            QProcessEnvironment xhostEnv = env;
            xhostEnv.insert(QStringLiteral("DISPLAY"), display);
            const passwd* self = ::getpwuid(::geteuid());
            const RunResult xhost = run(QStringLiteral("setpriv"),
                asNobody() << QStringLiteral("xhost")
                           << QStringLiteral("+si:localuser:") + QString::fromLocal8Bit(self ? self->pw_name : "root"),
                xhostEnv);
            if (!xhost.succeeded())
                return QStringLiteral("xhost failed: ") + QString::fromLocal8Bit(xhost.errors);
        }
        return xDisplayAnswers(display) ? QString() : QStringLiteral("XWayland did not answer on ") + display;
    }

    // Runs swaymsg with `args`; answers its output.
    QString swaymsg(const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
        return QString::fromUtf8(run(QStringLiteral("swaymsg"), args, env).output);
    }

    // For programs on this compositor: its X display and Wayland socket.
    QProcessEnvironment environment() const { return m_environment; }

    QString display;
    QString waylandSocket; // absolute path

private:
    static constexpr uid_t nobody = 65534;
    static QStringList asNobody()
    {
        return { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups") };
    }

    // Whether every user may make shared memory, as sway's renderer must: a system set up by hand or a chroot can
    // leave /dev/shm a plain folder of root's.
    static bool sharedMemoryIsOpenToAll()
    {
        struct stat info { };
        return ::stat("/dev/shm", &info) == 0 && (info.st_mode & S_IWOTH) && (info.st_mode & S_ISVTX);
    }

    // Runs `command` with a /dev/shm of its own, open to all, in a mount namespace of its own, so that the mount is
    // seen by it alone (where / is not a mount point, as in a chroot, /dev is made private instead).
    static QStringList withSharedMemoryOfItsOwn(const QStringList& command)
    {
        return QStringList{ QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
            QStringLiteral("unchanged"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("{ mount --make-rprivate / 2>/dev/null || mount --make-rprivate /dev; } && "
                           "mount -t tmpfs -o mode=1777 shm /dev/shm && exec \"$0\" \"$@\"") }
        + command;
    }

    QTemporaryDir m_runtime;
    Child m_sway;
    QString m_swaySocket;
    QProcessEnvironment m_environment;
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

// mutter as a headless Wayland compositor on one 1280 x 800 virtual monitor,
// with XWayland, on a session bus of its own (where its remote desktop
// service makes the test's pointer and keyboard).
class MutterCompositor {
public:
    ~MutterCompositor()
    {
        // mutter ends its XWayland on the way out.
        m_mutter.stop();
        if (m_authorityWas)
            qputenv("XAUTHORITY", *m_authorityWas);
        else
            qunsetenv("XAUTHORITY");
    }

    // Answers why it could not start; empty once the compositor and its X display answer.
    QString start()
    {
        for (const char* program : { "mutter", "Xwayland", "dbus-daemon" }) {
            if (!haveProgram(program))
                return QString::fromUtf8(program) + QStringLiteral(" is missing (see scripts/packages.txt)");
        }
        if (!m_runtime.isValid())
            return QStringLiteral("no temporary folder");
        if (!bus.startWithoutActivation())
            return QStringLiteral("the session bus did not start");
        QProcessEnvironment env = bus.environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.path());
        // Its settings in a file of its own: without animations (while it
        // slides from one workspace to the next, clicks reach no window), and
        // without key repeat, so that a key whose release comes late on a
        // busy machine is not typed again and again.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        QDir().mkpath(m_runtime.path() + QStringLiteral("/glib-2.0/settings"));
        QFile settings(m_runtime.path() + QStringLiteral("/glib-2.0/settings/keyfile"));
        if (!settings.open(QIODevice::WriteOnly)
            || settings.write("[org/gnome/desktop/interface]\nenable-animations=false\n\n"
                              "[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n")
                < 0)
            return QStringLiteral("cannot write the settings");
        settings.close();
        m_mutter.process.setProcessChannelMode(QProcess::MergedChannels);
        if (!m_mutter.start(QStringLiteral("mutter"),
                { QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--virtual-monitor"),
                    QStringLiteral("1280x800"), QStringLiteral("--wayland-display=wayland-0") },
                env))
            return QStringLiteral("mutter could not start");
        // It says which X display its XWayland serves once it listens there.
        QString said;
        const bool named = waitUntil([&] {
            said += QString::fromLocal8Bit(m_mutter.process.readAll());
            return said.contains(QLatin1String("Using public X11 display"))
                || m_mutter.process.state() == QProcess::NotRunning;
        });
        const qsizetype at = said.indexOf(QLatin1String("Using public X11 display "));
        if (!named || at < 0)
            return QStringLiteral("mutter did not start: ") + said;
        display = said.mid(at + 25).section(QLatin1Char(','), 0, 0).trimmed();
        waylandSocket = m_runtime.path() + QStringLiteral("/wayland-0");
        const QStringList auth
            = QDir(m_runtime.path())
                  .entryList({ QStringLiteral(".mutter-Xwaylandauth.*") }, QDir::Files | QDir::Hidden);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket);
        if (auth.isEmpty())
            m_environment.remove(QStringLiteral("XAUTHORITY"));
        else
            m_environment.insert(QStringLiteral("XAUTHORITY"), m_runtime.path() + QLatin1Char('/') + auth.front());
        // This process connects to the display too (the test's checks); until the compositor goes.
        if (qEnvironmentVariableIsSet("XAUTHORITY"))
            m_authorityWas = qgetenv("XAUTHORITY");
        qputenv("XAUTHORITY", m_environment.value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
        return xDisplayAnswers(display) ? QString() : QStringLiteral("XWayland did not answer on ") + display;
    }

    // For programs on this compositor: its X display, Wayland socket and session bus.
    QProcessEnvironment environment() const { return m_environment; }

    QString display;
    QString waylandSocket; // absolute path
    SessionBus bus;

private:
    QTemporaryDir m_runtime;
    Child m_mutter;
    QProcessEnvironment m_environment;
    std::optional<QByteArray> m_authorityWas;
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
