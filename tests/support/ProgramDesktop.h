#pragma once

// The real program on a desktop of its own, for end-to-end tests and the
// start benchmark: a virtual X display with openbox and a private session
// bus that starts no services (each started once and ended by its id), and
// a home of temporary folders so the program never sees the user's data,
// settings, keyring or sockets.

#include "Halvex/Platform/DesktopSession.h"
#include "support/Processes.h"
#include "support/X11Probe.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace halvex::test {

class ProgramDesktop {
public:
    static constexpr std::uint32_t desktopGrey = 0x808080;

    ProgramDesktop() = default;
    ProgramDesktop(const ProgramDesktop&) = delete;
    ProgramDesktop& operator=(const ProgramDesktop&) = delete;
    ~ProgramDesktop() { stop(); }

    // Starts what is missing; answers why it cannot run (empty when it runs).
    QString start(const QString& program)
    {
        for (const char* tool : { "Xvfb", "openbox", "xdotool", "dbus-daemon" }) {
            if (!haveProgram(tool))
                return QStringLiteral("%1 is missing (see scripts/packages.txt)").arg(QLatin1String(tool));
        }
        if (!QFileInfo::exists(program))
            return QStringLiteral("%1 is not built").arg(program);
        m_display = std::make_unique<VirtualDisplay>();
        if (!m_display->start())
            return QStringLiteral("Xvfb could not start");
        m_bus = std::make_unique<SessionBus>();
        if (!m_bus->startWithoutActivation())
            return QStringLiteral("dbus-daemon could not start");
        env = m_bus->environment(m_display->display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        probe = std::make_unique<X11Probe>(m_display->display);
        m_windowManager = std::make_unique<Child>();
        if (!probe->connected() || !m_windowManager->start(QStringLiteral("openbox"), {}, env)
            || !waitUntil([&] { return probe->workAreaTop().has_value(); }))
            return QStringLiteral("openbox could not start");
        // Grey, which no theme's notch is.
        probe->paintDesktop(desktopGrey);
        return {};
    }

    // Ends openbox, the bus and the display, in that order.
    void stop()
    {
        probe.reset();
        m_windowManager.reset();
        m_bus.reset();
        m_display.reset();
    }

    // Runs xdotool on this display to its end (at most `ms` milliseconds).
    RunResult xdotool(const QStringList& args, int ms = 10'000) const
    {
        return run(QStringLiteral("xdotool"), args, env, ms);
    }
    // Presses keys or moves and clicks the pointer; answers whether it went.
    bool act(const QStringList& args) const { return xdotool(args).succeeded(); }

    // The first visible window whose title is exactly `title`, waiting for it
    // at most `ms` milliseconds; 0 when none came. xdotool's search ends with
    // an X error when a window goes away while it reads it (the welcome window
    // closing as the notch comes, say), so an early end is tried again.
    std::uint32_t waitForWindow(const QString& title, int ms = 20'000) const
    {
        const QDeadlineTimer deadline(ms);
        do {
            const RunResult search
                = xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$') },
                    static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            const std::uint32_t window = search.output.split('\n').value(0).trimmed().toUInt();
            if (window != 0)
                return window;
        } while (!deadline.hasExpired());
        return 0;
    }

    // Whether a window titled exactly `title` is visible now.
    bool windowShown(const QString& title) const
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QLatin1Char('^') + title + QLatin1Char('$') })
            .succeeded();
    }

    QProcessEnvironment env;
    std::unique_ptr<X11Probe> probe;

private:
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<Child> m_windowManager;
};

// Fresh data, config, cache and runtime folders (and HOME) for one start of
// the program.
class ProgramHome {
public:
    ProgramHome()
    {
        for (const char* folder : { "home", "config/Orvane", "data", "cache", "runtime" })
            std::filesystem::create_directories(path() / folder);
        std::filesystem::permissions(path() / "runtime", std::filesystem::perms::owner_all);
    }

    std::filesystem::path path() const { return m_dir.path().toStdString(); }

    QProcessEnvironment environment(QProcessEnvironment env) const
    {
        const auto set = [&](const char* name, const char* folder) {
            env.insert(QLatin1String(name), QString::fromStdString((path() / folder).string()));
        };
        set("HOME", "home");
        set("XDG_CONFIG_HOME", "config");
        set("XDG_DATA_HOME", "data");
        set("XDG_CACHE_HOME", "cache");
        set("XDG_RUNTIME_DIR", "runtime");
        return env;
    }

    std::filesystem::path preferencesFile() const { return path() / "config" / "Orvane" / "preferences.json"; }

    // The preferences the program has written (empty before it writes any).
    QJsonObject preferences() const
    {
        QFile file(QString::fromStdString(preferencesFile().string()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    void setPreferences(const QJsonObject& values) const
    {
        QFile file(QString::fromStdString(preferencesFile().string()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(values).toJson());
    }

private:
    QTemporaryDir m_dir;
};

} // namespace halvex::test
