/*
 * Claims a system-wide shortcut on X11 by grabbing its key on the root window and watching Qt's
 * native events for it. create() picks the grabbing class when Qt runs on an X11 connection and an
 * inert one otherwise. The constructor does the whole setup: it turns the keysym into key codes,
 * grabs each one with the lock modifiers, and installs the event filter only when the plain grabs
 * were accepted. From then on nativeEventFilter() matches key events against those codes and
 * queues the action.
 */
#include "Halvex/Platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <vector>

namespace halvex {

namespace {

constexpr xcb_keysym_t keysymNumLock = 0xff7f;

// The modifier bit that Num Lock sets on this server; Mod2 when none is mapped.
std::uint16_t numLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    std::uint16_t mask = 0;
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, keysymNumLock);
    xcb_get_modifier_mapping_reply_t* mapping
        = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping && numLockCodes) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        // The mapping is a table of eight rows, one per modifier bit, with perModifier key codes
        // in each; a zero code is an unused slot. Num Lock's code found in row 4 gives 1 << 4 =
        // 16, which is Mod2.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t* n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        mask = static_cast<std::uint16_t>(1u << modifier);
                }
            }
        }
    }
    // xcb hands over replies and key code lists as malloc'd memory, and free() accepts the null of
    // a failed request.
    std::free(mapping);
    std::free(numLockCodes);
    return mask ? mask : static_cast<std::uint16_t>(XCB_MOD_MASK_2);
}

class XcbHotKey final : public GlobalHotKey, public QAbstractNativeEventFilter {
public:
    XcbHotKey(xcb_connection_t* connection, std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action)
        : m_connection(connection), m_modifiers(modifiers), m_action(std::move(action))
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;

        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        if (!symbols)
            return;
        m_numLock = numLockMask(connection, symbols);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
            for (const xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
                m_keycodes.push_back(*c);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);

        // One grab per lock state, so the key works with Caps Lock or Num Lock on.
        struct Grab {
            xcb_keycode_t keycode;
            std::uint16_t modifiers;
            xcb_void_cookie_t cookie;
        };
        // All grabs are sent before the first answer is checked, so the loop below does not wait
        // for a full round trip per grab.
        std::vector<Grab> grabs;
        for (xcb_keycode_t code : m_keycodes) {
            for (std::uint16_t locks : lockVariants()) {
                const auto mods = static_cast<std::uint16_t>(modifiers | locks);
                // Not owner events: while one of our own windows has the focus
                // the press must still come to the root window, where we look.
                grabs.push_back({ code, mods,
                    xcb_grab_key_checked(
                        connection, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC) });
            }
        }
        // A keysym that no key produces leaves nothing to grab and counts as a failure too.
        bool plainTaken = grabs.empty();
        for (Grab& grab : grabs) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, grab.cookie)) {
                std::free(error);
                // Only a refused grab without lock bits gives up the shortcut. A refusal for, say,
                // the Caps Lock variant just leaves that combination out.
                plainTaken = plainTaken || grab.modifiers == modifiers;
            } else {
                m_grabbed.push_back({ grab.keycode, grab.modifiers });
            }
        }
        if (plainTaken) {
            // Another program holds the shortcut: give back what we got and stay quiet.
            ungrabAll();
            return;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_registered = true;
    }

    ~XcbHotKey() override
    {
        if (m_registered && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrabAll();
    }

    bool isRegistered() const override { return m_registered; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by a client, so 0x82 is still a key press (2).
        const std::uint8_t type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Key releases have the same layout as presses, so one cast serves both.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event != m_root || !isOurKey(key->detail))
            return false;
        if (type == XCB_KEY_RELEASE) {
            // The modifier may already be up when the key is released.
            m_down = false;
            return false;
        }
        if (!hasOurModifiers(key->state))
            return false;
        if (m_down) // auto-repeat while held
            return true;
        m_down = true;
        // Run later, never inside the filter; dropped if this object goes first.
        QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
        return true;
    }

private:
    // With Caps Lock at 2 and Num Lock at 16 the variants are 0, 2, 16 and 18.
    std::vector<std::uint16_t> lockVariants() const
    {
        return { 0, XCB_MOD_MASK_LOCK, m_numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock) };
    }

    bool hasOurModifiers(std::uint16_t state) const
    {
        // The low eight bits are the modifiers; pointer buttons sit above them and are ignored.
        // Control (4) with Num Lock (16) arrives as 20 and compares as 4.
        return static_cast<std::uint16_t>(state & 0xff & ~(XCB_MOD_MASK_LOCK | m_numLock)) == m_modifiers;
    }

    bool isOurKey(xcb_keycode_t keycode) const
    {
        for (xcb_keycode_t code : m_keycodes) {
            if (code == keycode)
                return true;
        }
        return false;
    }

    void ungrabAll()
    {
        for (const auto& [code, mods] : m_grabbed)
            xcb_ungrab_key(m_connection, code, m_root, mods);
        m_grabbed.clear();
        // xcb buffers requests, so without the flush the ungrabs could stay unsent and the keys
        // remain taken.
        xcb_flush(m_connection);
    }

    // Borrowed from Qt and not closed here; it must outlive this object, whose destructor still
    // sends on it.
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::uint16_t m_modifiers;
    std::uint16_t m_numLock = XCB_MOD_MASK_2;
    std::vector<xcb_keycode_t> m_keycodes;
    // Holds just the grabs the server accepted, so that ungrabAll() releases exactly those.
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> m_grabbed;
    std::function<void()> m_action;
    QObject m_context;
    bool m_registered = false;
    bool m_down = false;
};

class InertHotKey final : public GlobalHotKey {
public:
    bool isRegistered() const override { return false; }
};

} // namespace

// The result is never null: without X11 the caller gets an object whose isRegistered() is false,
// and the action is dropped.
std::unique_ptr<GlobalHotKey> GlobalHotKey::create(
    std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::make_unique<InertHotKey>();
    return std::make_unique<XcbHotKey>(x11->connection(), keysym, modifiers, std::move(action));
}

} // namespace halvex
