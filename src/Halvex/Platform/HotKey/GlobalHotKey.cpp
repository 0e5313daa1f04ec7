#include "Halvex/Platform/HotKey/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <tuple>
#include <utility>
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
    std::free(mapping);
    std::free(numLockCodes);
    return mask ? mask : static_cast<std::uint16_t>(XCB_MOD_MASK_2);
}

class XcbHotKey final : public GlobalHotKey, public QAbstractNativeEventFilter {
public:
    XcbHotKey(xcb_connection_t* connection, std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action)
        : m_connection(connection), m_keysym(keysym), m_modifiers(modifiers), m_action(std::move(action))
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        // A changed keyboard layout moves the key to another key code: the
        // keyboard extension tells of a new keyboard or keymap, the core
        // protocol of a changed mapping.
        xcb_query_extension_reply_t* xkb
            = xcb_query_extension_reply(connection, xcb_query_extension(connection, 9, "XKEYBOARD"), nullptr);
        if (xkb && xkb->present)
            m_xkbEvent = xkb->first_event;
        std::free(xkb);
        grab();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~XcbHotKey() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrabAll();
    }

    bool isRegistered() const override { return m_registered; }
    Activation lastActivation() const override { return { m_lastPress, {} }; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & ~0x80;
        if (isMappingChange(event, type)) {
            regrabSoon();
            return false;
        }
        if (!m_registered || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE))
            return false;
        // The press comes to the root window through our grab of the key,
        // or, while one of our windows holds the whole keyboard (the panel
        // under XWayland), to that window, where it is still the shortcut and
        // never text for the field that has the focus.
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (!isOurKey(key->detail))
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
        m_lastPress = key->time;
        // Run later, never inside the filter; dropped if this object goes first.
        QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
        return true;
    }

private:
    // The key codes of the keysym in the current keyboard mapping, and the
    // modifier Num Lock sets (no key codes when the mapping cannot be read).
    std::pair<std::vector<xcb_keycode_t>, std::uint16_t> lookUp() const
    {
        std::pair<std::vector<xcb_keycode_t>, std::uint16_t> found{ {}, m_numLock };
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        if (!symbols)
            return found;
        found.second = numLockMask(m_connection, symbols);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, m_keysym)) {
            for (const xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
                found.first.push_back(*c);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
        return found;
    }

    // Grabs each key code of the keysym with every lock state.
    void grab()
    {
        std::tie(m_keycodes, m_numLock) = lookUp();

        // One grab per lock state, so the key works with Caps Lock or Num Lock on.
        struct Grab {
            xcb_keycode_t keycode;
            std::uint16_t modifiers;
            xcb_void_cookie_t cookie;
        };
        std::vector<Grab> grabs;
        for (xcb_keycode_t code : m_keycodes) {
            for (std::uint16_t locks : lockVariants()) {
                const auto mods = static_cast<std::uint16_t>(m_modifiers | locks);
                // Not owner events: while one of our own windows has the focus
                // the press must still come to the root window, where we look.
                grabs.push_back({ code, mods,
                    xcb_grab_key_checked(
                        m_connection, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC) });
            }
        }
        bool plainTaken = grabs.empty();
        for (Grab& grab : grabs) {
            if (xcb_generic_error_t* error = xcb_request_check(m_connection, grab.cookie)) {
                std::free(error);
                plainTaken = plainTaken || grab.modifiers == m_modifiers;
            } else {
                m_grabbed.push_back({ grab.keycode, grab.modifiers });
            }
        }
        // Another program holds the shortcut: give back what we got and stay quiet.
        if (plainTaken)
            ungrabAll();
        m_registered = !plainTaken;
    }

    bool isMappingChange(const xcb_generic_event_t* event, std::uint8_t type) const
    {
        if (type == XCB_MAPPING_NOTIFY) {
            const auto* mapping = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
            return mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER;
        }
        // The keyboard extension's events share one code; the second byte
        // says which: 0 a new keyboard (a new layout), 1 a changed keymap.
        if (m_xkbEvent && type == m_xkbEvent) {
            const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
            return xkbType == 0 || xkbType == 1;
        }
        return false;
    }

    // A layout change comes as a burst of notifications: grab again once,
    // after the burst, outside the filter.
    void regrabSoon()
    {
        if (m_regrabPending)
            return;
        m_regrabPending = true;
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_regrabPending = false;
                // A notification that moved nothing the shortcut uses (such as
                // another input device typing) keeps the grabs: between letting
                // go and grabbing again a press would go by.
                if (m_registered && lookUp() == std::pair(m_keycodes, m_numLock))
                    return;
                ungrabAll();
                m_down = false;
                grab();
            },
            Qt::QueuedConnection);
    }

    std::vector<std::uint16_t> lockVariants() const
    {
        return { 0, XCB_MOD_MASK_LOCK, m_numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock) };
    }

    bool hasOurModifiers(std::uint16_t state) const
    {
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
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    std::uint32_t m_keysym;
    std::uint16_t m_modifiers;
    std::uint16_t m_numLock = XCB_MOD_MASK_2;
    std::uint8_t m_xkbEvent = 0;
    std::vector<xcb_keycode_t> m_keycodes;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> m_grabbed;
    std::function<void()> m_action;
    QObject m_context;
    bool m_registered = false;
    bool m_down = false;
    bool m_regrabPending = false;
    std::uint32_t m_lastPress = 0;
};

class InertHotKey final : public GlobalHotKey {
public:
    bool isRegistered() const override { return false; }
};

} // namespace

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
