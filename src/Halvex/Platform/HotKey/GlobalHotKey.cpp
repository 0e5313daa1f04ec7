#include "Halvex/Platform/HotKey/GlobalHotKey.h"

#include "Halvex/Platform/Window/XInputRoot.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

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

// Every press and release of a key on the keyboard itself, wherever it goes:
// XInput2 raw events on the root window, read on a connection of its own. A
// release that goes to another program's window (the panel let go of the
// keyboard while the key was down) never reaches the program's own windows;
// and the server makes no raw event for an auto-repeat.
class RawKeys final : public QObject {
public:
    using Seen = std::function<void(xcb_keycode_t, bool pressed)>;

    // None without XInput 2.2 (the connection closed).
    static std::unique_ptr<RawKeys> open(Seen seen)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_query_extension_reply_t* extension
            = xcb_connection_has_error(connection) ? nullptr : xcb_get_extension_data(connection, &xcb_input_id);
        bool usable = extension && extension->present;
        if (usable) {
            xcb_input_xi_query_version_reply_t* version
                = xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
            // From 2.1 on raw events come whoever holds the keyboard.
            usable = version && (version->major_version > 2 || version->minor_version >= 1);
            std::free(version);
        }
        if (!usable) {
            xcb_disconnect(connection);
            return nullptr;
        }
        return std::unique_ptr<RawKeys>(new RawKeys(connection, extension->major_opcode, std::move(seen)));
    }

    ~RawKeys() override
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    // Reads every raw event that the server made before now: a round trip, whose answer comes after them.
    void catchUp()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        read();
    }

private:
    RawKeys(xcb_connection_t* connection, std::uint8_t opcode, Seen seen)
        : m_connection(connection), m_opcode(opcode), m_seen(std::move(seen))
    {
        selectXInputEvents(m_connection, xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root,
            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { read(); });
    }

    void read()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & ~0x80) == XCB_GE_GENERIC && ge->extension == m_opcode
                && (ge->event_type == XCB_INPUT_RAW_KEY_PRESS || ge->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                m_seen(
                    static_cast<xcb_keycode_t>(reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event)->detail),
                    ge->event_type == XCB_INPUT_RAW_KEY_PRESS);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            m_notifier->setEnabled(false);
    }

    xcb_connection_t* m_connection;
    std::uint8_t m_opcode;
    Seen m_seen;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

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
        m_rawKeys = RawKeys::open([this](xcb_keycode_t keycode, bool pressed) {
            if (!isOurKey(keycode))
                return;
            if (pressed)
                m_held.pressedOnDevice();
            else
                m_held.released();
        });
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
            m_held.released();
            return false;
        }
        if (!hasOurModifiers(key->state))
            return false;
        // The raw press of this key, if the keyboard made one, came before this event.
        if (m_rawKeys)
            m_rawKeys->catchUp();
        if (!m_held.take()) // auto-repeat while held
            return true;
        m_lastPress = key->time;
        // Run later, never inside the filter; dropped if this object goes first.
        QMetaObject::invokeMethod(&m_context, m_action, Qt::QueuedConnection);
        return true;
    }

private:
    // The keyboard's active group (layout): the core state of a pointer
    // query carries it in bits 13 and 14.
    int activeGroup() const
    {
        xcb_query_pointer_reply_t* pointer
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const int group = pointer ? (pointer->mask >> 13) & 3 : 0;
        std::free(pointer);
        return group;
    }

    // The key codes that give the keysym in the active group of the current
    // keyboard mapping, and the modifier Num Lock sets (no key codes when the
    // mapping cannot be read).
    std::pair<std::vector<xcb_keycode_t>, std::uint16_t> lookUp() const
    {
        std::pair<std::vector<xcb_keycode_t>, std::uint16_t> found{ {}, m_numLock };
        if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection)) {
            found.second = numLockMask(m_connection, symbols);
            xcb_key_symbols_free(symbols);
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode,
                static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (mapping) {
            const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
            found.first = GlobalHotKey::keycodesGiving(m_keysym, activeGroup(), setup->min_keycode,
                mapping->keysyms_per_keycode,
                std::vector<std::uint32_t>(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping)));
        }
        std::free(mapping);
        return found;
    }

    // Grabs each key code of the keysym with every lock state.
    void grab()
    {
        m_group = static_cast<std::uint8_t>(activeGroup());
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
        // says which: 0 a new keyboard (a new layout), 1 a changed keymap, 2
        // a changed state, whose byte 13 is the active group (another layout
        // of the keymap; the state changes with every modifier too).
        if (m_xkbEvent && type == m_xkbEvent) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
            return bytes[1] == 0 || bytes[1] == 1 || (bytes[1] == 2 && bytes[13] != m_group);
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
                m_group = static_cast<std::uint8_t>(activeGroup());
                if (m_registered && lookUp() == std::pair(m_keycodes, m_numLock))
                    return;
                const bool wasRegistered = m_registered;
                ungrabAll();
                m_held.released();
                grab();
                // Another program may hold the key of the new layout, or have let go of it.
                if (m_registered != wasRegistered && changed)
                    changed();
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
    std::uint8_t m_group = 0; // the keyboard's active group when last looked up
    std::unique_ptr<RawKeys> m_rawKeys;
    std::vector<xcb_keycode_t> m_keycodes;
    std::vector<std::pair<xcb_keycode_t, std::uint16_t>> m_grabbed;
    std::function<void()> m_action;
    QObject m_context;
    bool m_registered = false;
    HeldKey m_held;
    bool m_regrabPending = false;
    std::uint32_t m_lastPress = 0;
};

class InertHotKey final : public GlobalHotKey {
public:
    bool isRegistered() const override { return false; }
};

} // namespace

std::vector<std::uint8_t> GlobalHotKey::keycodesGiving(std::uint32_t keysym, int group, std::uint8_t firstKeycode,
    int perKeycode, const std::vector<std::uint32_t>& keysyms)
{
    constexpr std::uint32_t noSymbol = 0;
    const auto lower = [](std::uint32_t symbol) { return symbol >= 'A' && symbol <= 'Z' ? symbol + 32 : symbol; };
    const auto at = [&](std::size_t key, int column) {
        return column < perKeycode ? keysyms[key * std::size_t(perKeycode) + std::size_t(column)] : noSymbol;
    };
    std::vector<std::uint8_t> codes;
    const std::size_t keys = perKeycode > 0 ? keysyms.size() / std::size_t(perKeycode) : 0;
    // The core mapping has the first two groups' first level in columns 0 and
    // 2; a key of one group has the second column pair empty (or repeated).
    if (group == 0 || group == 1) {
        for (std::size_t key = 0; key < keys; ++key) {
            std::uint32_t symbol = at(key, 2 * group);
            if (group == 1 && symbol == noSymbol && at(key, 3) == noSymbol)
                symbol = at(key, 0);
            if (symbol != noSymbol && lower(symbol) == keysym)
                codes.push_back(static_cast<std::uint8_t>(firstKeycode + key));
        }
    }
    // No key gives it in the active layout (one without Latin letters): the
    // key that gives it in another.
    const bool inActiveGroup = !codes.empty();
    for (std::size_t key = 0; !inActiveGroup && key < keys; ++key) {
        for (int column = 0; column < perKeycode; ++column) {
            if (at(key, column) == keysym) {
                codes.push_back(static_cast<std::uint8_t>(firstKeycode + key));
                break;
            }
        }
    }
    return codes;
}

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
