/*
 * Chooses the Qt platform from the environment and sets it around the building of the application
 * object. The choice takes the first case that fits and yields a platform to set, nothing to
 * change, or a message to end with. Each environment setting remembers the user's value when it is
 * set and puts it back on restore, which the destructor also calls.
 */
#include "Halvex/Platform/Window/WindowSystemChoice.h"

#include <QStringList>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace halvex {

namespace {

// Platforms that show no window; a deliberate choice of one is kept.
bool isHeadless(const QString& platform)
{
    static const QStringList headless
        = { QStringLiteral("offscreen"), QStringLiteral("minimal"), QStringLiteral("vnc") };
    return headless.contains(platform);
}

} // namespace

WindowSystemChoice WindowSystemChoice::choose(const QProcessEnvironment& environment, bool supportMode,
    const std::function<bool(const QString& display)>& reachable)
{
    // "wayland:option=value" names the platform before the colon.
    const QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM")).section(u':', 0, 0).trimmed();
    if (isHeadless(platform))
        return {};
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    if (!display.isEmpty() && reachable(display)) {
        // Leaving the variable alone keeps options the user gave: "xcb:name=value" also arrives
        // here as "xcb".
        if (platform == QLatin1String("xcb"))
            return {};
        return { QByteArray("xcb"), std::nullopt };
    }
    if (supportMode)
        return { QByteArray("offscreen"), std::nullopt };
    if (display.isEmpty()) {
        return { std::nullopt,
            QStringLiteral("Orvane needs X11 or XWayland, and no X display was found (DISPLAY is not set). Start it in "
                           "an X11 session, or in a Wayland session that runs XWayland.") };
    }
    return { std::nullopt,
        QStringLiteral("Orvane needs X11 or XWayland, and the X display %1 does not answer.").arg(display) };
}

bool WindowSystemChoice::xServerAnswers(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error state gives the
    // answer, and the object must be disconnected either way.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

void PlatformForApplication::Setting::set(const char* variable, const QByteArray& value)
{
    name = variable;
    // A variable set to an empty value is remembered as empty; an unset one leaves `user` without
    // a value, so restore() unsets it again.
    if (qEnvironmentVariableIsSet(name))
        user = qgetenv(name);
    qputenv(name, value);
    changed = true;
}

void PlatformForApplication::Setting::restore()
{
    if (!changed)
        return;
    changed = false;
    if (user)
        qputenv(name, *user);
    else
        qunsetenv(name);
}

PlatformForApplication::PlatformForApplication(const std::optional<QByteArray>& platform)
{
    if (platform)
        m_platform.set("QT_QPA_PLATFORM", *platform);
    // Read by the X11 platform only.
    m_sharedMemory.set("QT_XCB_NO_MITSHM", "1");
}

void PlatformForApplication::restore()
{
    m_platform.restore();
    m_sharedMemory.restore();
}

} // namespace halvex
