#pragma once

// A pointer and a keyboard for tests under mutter, as a user's devices: the
// virtual devices of a remote desktop session of mutter's, asked for on its
// session bus, so that mutter routes what they do by its own rules of
// stacking, input regions and focus. mutter moves such a pointer only by
// steps without a screen cast stream: it is first pushed into the top left
// corner, where the monitor stops it, and stepped from there.

#include "support/KeyCodes.h"

#include <linux/input-event-codes.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

namespace halvex::test {

class MutterInput {
public:
    ~MutterInput()
    {
        if (!m_session.isEmpty())
            call(QStringLiteral("Stop"), {});
    }

    // Starts a remote desktop session on the bus; answers what failed, empty when its devices are there.
    std::string connect(const QDBusConnection& bus)
    {
        m_bus = bus;
        const QDBusMessage created = m_bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession")));
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
            return "no remote desktop session: " + created.errorMessage().toStdString();
        m_session = created.arguments().front().value<QDBusObjectPath>().path();
        if (!call(QStringLiteral("Start"), {}))
            return "the remote desktop session did not start: " + m_error;
        return {};
    }

    // Moves the pointer to `x`, `y` of the monitor (whose size mutter knows).
    bool moveTo(int x, int y, int /*width*/, int /*height*/)
    {
        return call(QStringLiteral("NotifyPointerMotionRelative"), { -100'000.0, -100'000.0 })
            && call(QStringLiteral("NotifyPointerMotionRelative"), { double(x), double(y) });
    }

    bool click(std::uint32_t button = BTN_LEFT)
    {
        return call(QStringLiteral("NotifyPointerButton"), { int(button), true })
            && call(QStringLiteral("NotifyPointerButton"), { int(button), false });
    }

    // Presses and releases `key` (a Linux key code) with Alt held when asked.
    bool press(std::uint32_t key, bool alt = false) { return alt ? pressWith(KEY_LEFTALT, key) : tap(key); }

    // Presses `key` with Alt when asked, and keeps them down until release().
    bool hold(std::uint32_t key, bool alt = false)
    {
        return (!alt || keyState(KEY_LEFTALT, true)) && keyState(key, true);
    }
    bool release(std::uint32_t key, bool alt = false)
    {
        return keyState(key, false) && (!alt || keyState(KEY_LEFTALT, false));
    }

    // Presses and releases `key` with `modifier` (a Linux key code) held.
    bool pressWith(std::uint32_t modifier, std::uint32_t key)
    {
        return keyState(modifier, true) && tap(key) && keyState(modifier, false);
    }

    // Types lower-case letters, digits and spaces.
    bool type(const std::string& text) { return typeText(*this, text); }

private:
    bool tap(std::uint32_t key) { return keyState(key, true) && keyState(key, false); }

    bool keyState(std::uint32_t key, bool down)
    {
        return call(QStringLiteral("NotifyKeyboardKeycode"), { QVariant::fromValue(key), down });
    }

    // Calls the session's method and waits for its answer, so that events arrive in order.
    bool call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
            m_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(message);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        m_error = reply.errorMessage().toStdString();
        return false;
    }

    QDBusConnection m_bus{ QString() };
    QString m_session;
    std::string m_error;
};

} // namespace halvex::test
