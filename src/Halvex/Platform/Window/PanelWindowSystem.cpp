#include "Halvex/Platform/Window/PanelWindowSystem.h"

#include <QGuiApplication>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace halvex {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Asks the window manager to keep the window above the others, on every
// desktop and out of task bars and pagers; `mode` replaces the window's
// states or adds to them. Both ways of saying "every desktop" are given:
// kwin reads _NET_WM_DESKTOP and not the sticky state.
void keepAboveOnEveryDesktop(xcb_connection_t* connection, xcb_window_t window, std::uint8_t mode)
{
    const std::uint32_t allDesktops = 0xffffffff;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_DESKTOP"),
        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t states[] = { internAtom(connection, "_NET_WM_STATE_STICKY"),
        internAtom(connection, "_NET_WM_STATE_ABOVE"), internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
        internAtom(connection, "_NET_WM_STATE_SKIP_PAGER") };
    xcb_change_property(connection, mode, window, internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(std::size(states)), states);
}

// Qt alone: focus through Qt; the input region cannot be set.
class QtPanelWindowSystem final : public PanelWindowSystem {
public:
    void prepare(QWidget&) override { }
    void setInputRegion(QWidget&, const QRegion&) override { }
    void setVisibleRegion(QWidget&, const std::optional<QRegion>&) override { }
    void takeKeyFocus(QWidget& window, const Activation&) override { window.activateWindow(); }
    void releaseKeyFocus(QWidget& window) override
    {
        if (QWidget* focus = window.focusWidget())
            focus->clearFocus();
    }
};

// Keeps one window on top of the X stacking: raises it again whenever the
// window manager maps or stacks a window it manages. It watches the root window
// on a connection of its own, since the root's event selection of Qt's
// connection is Qt's to set and reset.
//
// Where the window manager gives the compositor's keyboard only to the X
// windows it manages (mutter, kwin), it also holds the keyboard for the panel in a
// managed window of a pixel, shown at the top of the notch, which the window
// manager focuses when it is mapped: the keys then come to XWayland, whose
// grab of the keyboard hands them to the panel. That window is this
// connection's, not Qt's, so that the grab (which reports keys to the
// grabbing program's own focused window) does not hand them to it; the notch,
// above it, hides it. When the window manager takes the focus from it and
// gives it to no X window, the user has chosen a Wayland program's window,
// which the program sees nothing else of.
class StackingWatch final : public QObject {
public:
    // Takes ownership of the connection; `program` is the program's own (Qt's) connection.
    StackingWatch(xcb_connection_t* connection, xcb_window_t window, xcb_connection_t* program)
        : m_connection(connection), m_window(window)
    {
        const xcb_setup_t* ours = xcb_get_setup(program);
        m_programIds = ours->resource_id_base & ~ours->resource_id_mask;
        m_idMask = ~ours->resource_id_mask;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // The root hears of every move of the X focus to none, or away from it.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    }

    ~StackingWatch() override
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }

    // Shows the window that holds the keyboard at `x`, `y` (the top of the
    // notch); `taken` runs when the window manager gives the focus to another.
    void holdKeyboard(int x, int y, std::function<void()> taken)
    {
        if (!m_holder)
            createHolder();
        m_taken = std::move(taken);
        m_holderFocused = false;
        const std::int32_t place[] = { x, y };
        xcb_configure_window(m_connection, m_holder, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        xcb_map_window(m_connection, m_holder);
        xcb_flush(m_connection);
    }

    // `left` runs when the X focus leaves the X windows: the window manager
    // gave the compositor's keyboard to a window that is not an X window. For
    // where no window of ours holds the keyboard; none: stop watching.
    void watchFocusLeavingX(std::function<void()> left) { m_focusLeft = std::move(left); }

    void releaseKeyboard()
    {
        m_taken = nullptr;
        m_holderFocused = false;
        if (m_holder) {
            xcb_unmap_window(m_connection, m_holder);
            // The window manager forgets a withdrawn window once told so.
            xcb_unmap_notify_event_t withdrawn{};
            withdrawn.response_type = XCB_UNMAP_NOTIFY;
            withdrawn.event = m_root;
            withdrawn.window = m_holder;
            xcb_send_event(m_connection, 0, m_root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&withdrawn));
            xcb_flush(m_connection);
        }
    }

private:
    void createHolder()
    {
        m_holder = xcb_generate_id(m_connection);
        const std::uint32_t values[] = { 0, XCB_EVENT_MASK_FOCUS_CHANGE };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_holder, m_root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        const QByteArray name = QGuiApplication::applicationDisplayName().toUtf8();
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_holder, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
            static_cast<std::uint32_t>(name.size()), name.constData());
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, m_holder, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        // Left behind on a desktop switched away from, it would lose the focus and so close the panel.
        keepAboveOnEveryDesktop(m_connection, m_holder, XCB_PROP_MODE_REPLACE);
        // No frame (the Motif hints' decorations, none); the position is the program's (USPosition).
        const std::uint32_t motif[] = { 2, 0, 0, 0, 0 };
        const xcb_atom_t motifHints = atom("_MOTIF_WM_HINTS");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_holder, motifHints, motifHints, 32, 5, motif);
        std::uint32_t sizeHints[18] = {};
        sizeHints[0] = 1 | 16 | 32; // USPosition, PMinSize, PMaxSize
        sizeHints[5] = sizeHints[6] = sizeHints[7] = sizeHints[8] = 1;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_holder, XCB_ATOM_WM_NORMAL_HINTS,
            XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
        const std::uint32_t wmHints[9] = { 1, 1 }; // InputHint: it takes the keyboard
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, m_holder, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    }

    void drain()
    {
        bool raise = false;
        bool taken = false;
        bool focusMoved = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const std::uint8_t type = event->response_type & 0x7f;
            if ((type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT)
                && reinterpret_cast<const xcb_focus_in_event_t*>(event)->event == m_root) {
                focusMoved = true;
            }
            if (type == XCB_CONFIGURE_NOTIFY) {
                const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
                raise = raise || (configure->window != m_window && !configure->override_redirect);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                raise = raise || (map->window != m_window && !map->override_redirect);
            } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
                const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
                // Grabs moving the keyboard about, and the pointer's
                // wanderings with the focus at the root, say nothing of the
                // window manager's choice.
                const bool chosen = focus->event == m_holder && focus->mode != XCB_NOTIFY_MODE_GRAB
                    && focus->mode != XCB_NOTIFY_MODE_UNGRAB && focus->detail != XCB_NOTIFY_DETAIL_POINTER
                    && focus->detail != XCB_NOTIFY_DETAIL_INFERIOR;
                if (chosen && type == XCB_FOCUS_IN) {
                    m_holderFocused = true;
                } else if (chosen && m_holderFocused) {
                    m_holderFocused = false;
                    taken = true;
                }
            }
            std::free(event);
        }
        if (raise) {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(m_connection);
        }
        if (xcb_connection_has_error(m_connection))
            m_notifier->setEnabled(false);
        if (taken && focusStaysWithX()) {
            // The keys still come to XWayland, and the grab hands them to the
            // panel. A click into the open panel can make the window manager
            // focus the X window below it: the focus comes back here, so that
            // a later move to a Wayland program is seen.
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_holder, XCB_CURRENT_TIME);
            xcb_flush(m_connection);
            taken = false;
        }
        // Copies: what they run may stop the watch.
        if (taken && m_taken)
            std::function<void()>{ m_taken }();
        if (focusMoved && m_focusLeft && !focusStaysWithX())
            std::function<void()>{ m_focusLeft }();
    }

public:
    // Whether the X focus is with X windows: one of the program's own (the
    // panel, a menu of it) or a window the window manager manages (of another
    // X program), not none nor the window manager's own, where it goes when a
    // Wayland program has the keyboard.
    bool focusStaysWithX()
    {
        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(focus);
        if (window <= XCB_INPUT_FOCUS_POINTER_ROOT)
            return false;
        if ((window & m_idMask) == m_programIds)
            return true;
        xcb_get_property_reply_t* clients = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool managed = false;
        if (clients) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(clients));
            const int count = xcb_get_property_value_length(clients) / int(sizeof(xcb_window_t));
            managed = std::find(ids, ids + count, window) != ids + count;
        }
        std::free(clients);
        return managed;
    }

private:
    xcb_atom_t atom(const char* name) { return internAtom(m_connection, name); }

    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    // The part of an X resource id that tells the program's own windows.
    std::uint32_t m_programIds = 0;
    std::uint32_t m_idMask = 0;
    xcb_window_t m_root = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The window that holds the keyboard (none until first needed), whether
    // the window manager has given it the focus since it was last shown, and
    // what to do when it takes the focus away.
    xcb_window_t m_holder = XCB_WINDOW_NONE;
    bool m_holderFocused = false;
    std::function<void()> m_taken;
    std::function<void()> m_focusLeft;
};

class X11PanelWindowSystem final : public PanelWindowSystem {
public:
    X11PanelWindowSystem(xcb_connection_t* connection, bool xwayland) : m_connection(connection), m_xwayland(xwayland)
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            // XFixes answers nothing before its version has been asked.
            xcb_xfixes_query_version_reply_t* version
                = xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr);
            m_hasXFixes = version && version->major_version >= 2;
            std::free(version);
        }
        const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection, &xcb_shape_id);
        m_hasShape = shape && shape->present;
    }

    void prepare(QWidget& window) override
    {
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (m_xwayland)
            manageItself(id);
        // Added to the states Qt may have set.
        keepAboveOnEveryDesktop(m_connection, id, XCB_PROP_MODE_APPEND);
        // Compositors of the compton line leave a window with this at 0 without a shadow.
        const std::uint32_t noShadow = 0;
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, id, atom("_COMPTON_SHADOW"), XCB_ATOM_CARDINAL, 32, 1, &noShadow);
        setInputRegion(window, QRegion());
        xcb_flush(m_connection);
        if (QWindow* handle = window.windowHandle())
            handle->installEventFilter(&m_exposures);
    }

    void setInputRegion(QWidget& window, const QRegion& region) override
    {
        if (!m_hasXFixes)
            return;
        const auto id = static_cast<xcb_window_t>(window.winId());
        const std::vector<xcb_rectangle_t> rects = nativeRectangles(window, region);
        const xcb_xfixes_region_t shape = xcb_generate_id(m_connection);
        xcb_xfixes_create_region(m_connection, shape, static_cast<std::uint32_t>(rects.size()), rects.data());
        xcb_xfixes_set_window_shape_region(m_connection, id, XCB_SHAPE_SK_INPUT, 0, 0, shape);
        xcb_xfixes_destroy_region(m_connection, shape);
        xcb_flush(m_connection);
    }

    void setVisibleRegion(QWidget& window, const std::optional<QRegion>& region) override
    {
        if (!m_hasShape)
            return;
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (!region) {
            xcb_shape_mask(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_PIXMAP_NONE);
        } else {
            const std::vector<xcb_rectangle_t> rects = nativeRectangles(window, *region);
            xcb_shape_rectangles(m_connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id,
                0, 0, static_cast<std::uint32_t>(rects.size()), rects.data());
        }
        xcb_flush(m_connection);
    }

    void takeKeyFocus(QWidget& window, const Activation& activation) override
    {
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (m_xwayland) {
            takeCompositorKeyboard(window, id);
            return;
        }
        const xcb_window_t active = activeWindow();
        if (active != id && active != XCB_WINDOW_NONE)
            m_previous = active;
        // Window managers that prevent focus stealing compare the time of the
        // request with the user's latest action: the key press or click that
        // asked, else the one the desktop's startup id carries.
        const std::uint32_t time = activation.time ? activation.time : Activation::timeOf(activation.startupId);
        const QByteArray startupId = activation.startupId.toLatin1();
        if (Activation::isUsableStartupId(startupId)) {
            // The id of the launch the desktop announced; matching it lets the
            // window manager hand the focus to this window.
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_STARTUP_ID"), atom("UTF8_STRING"),
                8, static_cast<std::uint32_t>(startupId.size()), startupId.constData());
        }
        if (time) {
            xcb_change_property(
                m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &time);
        }
        window.raise();
        sendActivation(id, 1, time, active == id ? xcb_window_t(XCB_WINDOW_NONE) : active);
        // Window managers may refuse the request of a program that is not in
        // front; the hot key is the user's explicit wish, so set the focus too.
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, id, time ? time : XCB_CURRENT_TIME);
        if (Activation::isUsableStartupId(startupId))
            endStartup(startupId);
        xcb_flush(m_connection);
    }

    void releaseKeyFocus(QWidget& window) override
    {
        if (QWidget* focus = window.focusWidget())
            focus->clearFocus();
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (m_xwayland) {
            releaseCompositorKeyboard(id);
            return;
        }
        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool ours = focus && focus->focus == id;
        std::free(focus);
        if (!ours)
            return;
        if (m_previous != XCB_WINDOW_NONE && isViewable(m_previous)) {
            // Ask the window manager to activate it, as a pager would.
            sendActivation(m_previous, 2, XCB_CURRENT_TIME, id);
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_previous, XCB_CURRENT_TIME);
        } else {
            xcb_set_input_focus(
                m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        }
        m_previous = XCB_WINDOW_NONE;
        xcb_flush(m_connection);
    }

    bool ignoresInputRegion() const override { return m_xwayland; }
    bool clickLeavesKeyboard() const override { return m_xwayland; }

private:
    // XWayland hands the pointer to the window under it in the X stacking
    // order, restricted to the window whose surface the compositor put the
    // pointer on: a window of another X program stacked above the panel there
    // takes the panel's clicks, though the compositor shows the panel above
    // it. Wayland compositors place the windows they manage by their own rules
    // (centred, tiled), keep them on one workspace and stack X windows as
    // their users focus them. So the window is not managed: it stays where
    // the program puts it, shows above all others on every workspace, and is
    // put back on top of the X stacking whenever a managed window goes above.
    void manageItself(xcb_window_t id)
    {
        const std::uint32_t overrideRedirect = 1;
        xcb_change_window_attributes(m_connection, id, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        xcb_connection_t* watching = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(watching)) {
            xcb_disconnect(watching);
            return;
        }
        m_stacking = std::make_unique<StackingWatch>(watching, id, m_connection);
    }

    // A Wayland compositor gives its keyboard to an XWayland window it does
    // not manage when the window is mapped, unless the window's type says it
    // never takes the keyboard (a utility window, as the panel's is); it takes
    // it back, to the window that had it, when the window is unmapped. Inside
    // XWayland the window manager puts the X focus back where it was when a
    // program moves it by itself, so the keys reach the panel through a
    // keyboard grab while it is open.
    //
    // Where no window of ours holds the keyboard (sway), the compositor tells
    // X nothing of a click into a Wayland program's window, nor of the pointer
    // going there: the keys would go on coming to the panel. What X sees is
    // where the window manager puts the X focus: on the X window that has the
    // compositor's keyboard, on none when a Wayland program has it. So the
    // panel takes the keyboard only from an X window, and gives it back as
    // soon as the X focus leaves the X windows (a click on another X window is
    // seen as such); while a Wayland program has the keyboard, it leaves it there.
    void takeCompositorKeyboard(QWidget& window, xcb_window_t id)
    {
        if (m_grabbing)
            return;
        m_holding = m_stacking && keyboardOnlyForManagedWindows();
        if (!m_holding && m_stacking && !m_stacking->focusStaysWithX())
            return;
        if (m_holding) {
            const qreal ratio = window.devicePixelRatioF();
            const QRect frame = window.geometry();
            m_stacking->holdKeyboard(
                qRound((frame.x() + frame.width() / 2) * ratio), qRound(frame.y() * ratio), [this] {
                    if (m_grabbing && onKeyboardTaken)
                        onKeyboardTaken();
                });
        } else {
            setWindowType(id, "_NET_WM_WINDOW_TYPE_NORMAL");
            xcb_unmap_window(m_connection, id);
            xcb_map_window(m_connection, id);
        }
        m_grabbing = grabKeyboard(id);
        m_grabbed = id;
        if (m_grabbing)
            QCoreApplication::instance()->installEventFilter(&m_keyboard);
        if (m_grabbing && !m_holding && m_stacking) {
            m_stacking->watchFocusLeavingX([this] {
                if (!m_grabbing)
                    return;
                releaseCompositorKeyboard(m_grabbed);
                if (onKeyboardTaken)
                    onKeyboardTaken();
            });
        }
        xcb_flush(m_connection);
    }

    // Whether the window manager is mutter (also inside GNOME Shell) or kwin,
    // which hand the compositor's keyboard to no X window they do not manage.
    bool keyboardOnlyForManagedWindows()
    {
        xcb_window_t check = XCB_WINDOW_NONE;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        if (reply && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&check, xcb_get_property_value(reply), sizeof check);
        std::free(reply);
        if (check == XCB_WINDOW_NONE)
            return false;
        reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
        const QByteArray name = reply
            ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))
            : QByteArray();
        std::free(reply);
        return name == "Mutter" || name == "GNOME Shell" || name == "KWin";
    }

    bool grabKeyboard(xcb_window_t id)
    {
        xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(m_connection,
            xcb_grab_keyboard(m_connection, 1, id, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(grab);
        return grabbed;
    }

    void releaseCompositorKeyboard(xcb_window_t id)
    {
        if (!m_grabbing)
            return;
        m_grabbing = false;
        QCoreApplication::instance()->removeEventFilter(&m_keyboard);
        if (m_stacking)
            m_stacking->watchFocusLeavingX(nullptr);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        if (m_holding) {
            m_stacking->releaseKeyboard();
        } else {
            xcb_unmap_window(m_connection, id);
            setWindowType(id, "_NET_WM_WINDOW_TYPE_UTILITY");
            xcb_map_window(m_connection, id);
        }
        xcb_flush(m_connection);
    }

    void setWindowType(xcb_window_t id, const char* type)
    {
        const xcb_atom_t value = atom(type);
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &value);
    }

    // _NET_ACTIVE_WINDOW for `window`; `source` 1: an application, 2: a pager.
    void sendActivation(xcb_window_t window, std::uint32_t source, std::uint32_t time, xcb_window_t current)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = source;
        message.data.data32[1] = time;
        message.data.data32[2] = current;
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
    }

    // Ends the desktop's launch feedback (the busy pointer) for `startupId`:
    // the startup-notification "remove" message, 20 bytes per client message.
    void endStartup(const QByteArray& startupId)
    {
        QByteArray text = "remove: ID=\"";
        for (const char c : startupId) {
            if (c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += "\"";
        text += '\0';
        const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
        const xcb_atom_t more = atom("_NET_STARTUP_INFO");
        for (qsizetype at = 0; at < text.size(); at += 20) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 8;
            message.window = m_root;
            message.type = at == 0 ? begin : more;
            std::memcpy(message.data.data8, text.constData() + at,
                static_cast<size_t>(std::min<qsizetype>(20, text.size() - at)));
            xcb_send_event(
                m_connection, 0, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
        }
    }

    // xcompmgr works out a window's shadow when the window (or the window
    // manager's frame around it) is first configured, which happens before
    // the window is mapped and before it has looked at the window's visual, so
    // a translucent window mapped while it runs keeps a shadow the size of the
    // whole window. It works the shadow out again when the opacity property
    // of the window on screen changes (the window manager copies ours onto its
    // frame): once the window shows, it is said again, fully opaque, as it is.
    // On X11 the window is never resized, which would also do.
    class Exposures final : public QObject {
    public:
        explicit Exposures(X11PanelWindowSystem& owner) : m_owner(owner) { }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* window = qobject_cast<QWindow*>(watched);
            if (!window || event->type() != QEvent::Expose)
                return false;
            const bool exposed = window->isExposed();
            if (exposed && !m_shown.contains(window)) {
                const auto id = static_cast<xcb_window_t>(window->winId());
                m_owner.sayOpaque(id);
                // The compositor hears it only once it has taken the frame in,
                // which it does in its own time: say it once more a moment later.
                QTimer::singleShot(std::chrono::seconds(1), window, [this, id] { m_owner.sayOpaque(id); });
            }
            if (exposed)
                m_shown.insert(window);
            else
                m_shown.remove(window);
            return false;
        }

    private:
        X11PanelWindowSystem& m_owner;
        QSet<QWindow*> m_shown;
    };

    // Under XWayland, while the panel has the keyboard: Qt's popups (menus,
    // lists) take the keyboard grab over and end it when they close; it is
    // taken again then.
    class Keyboard final : public QObject {
    public:
        explicit Keyboard(X11PanelWindowSystem& owner) : m_owner(owner) { }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
                QTimer::singleShot(0, this, [this] {
                    if (m_owner.m_grabbing && m_owner.m_grabbed)
                        m_owner.grabKeyboard(m_owner.m_grabbed);
                });
            }
            return false;
        }

    private:
        X11PanelWindowSystem& m_owner;
    };

    void sayOpaque(xcb_window_t id)
    {
        const std::uint32_t opaque = 0xffffffff;
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &opaque);
        xcb_flush(m_connection);
    }

    // The region in the window's device pixels, each rectangle grown to whole pixels.
    static std::vector<xcb_rectangle_t> nativeRectangles(QWidget& window, const QRegion& region)
    {
        const qreal ratio = window.devicePixelRatioF();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : region) {
            const QRect n(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
            rects.push_back({ static_cast<std::int16_t>(n.x()), static_cast<std::int16_t>(n.y()),
                static_cast<std::uint16_t>(n.width()), static_cast<std::uint16_t>(n.height()) });
        }
        return rects;
    }

    xcb_atom_t atom(const char* name) { return internAtom(m_connection, name); }

    xcb_window_t activeWindow()
    {
        xcb_window_t result = XCB_WINDOW_NONE;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (reply && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&result, xcb_get_property_value(reply), sizeof result);
        std::free(reply);
        if (result != XCB_WINDOW_NONE)
            return result;
        xcb_get_input_focus_reply_t* focus
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        if (focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != m_root)
            result = focus->focus;
        std::free(focus);
        return result;
    }

    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    xcb_connection_t* m_connection;
    // The X server is XWayland, inside a Wayland compositor.
    bool m_xwayland = false;
    // Keeps the panel's window on top of the X stacking (under XWayland).
    std::unique_ptr<StackingWatch> m_stacking;
    // The keyboard is grabbed for the open panel (under XWayland), on this window.
    bool m_grabbing = false;
    xcb_window_t m_grabbed = XCB_WINDOW_NONE;
    // The keyboard is held for the open panel by a managed window (under mutter).
    bool m_holding = false;
    Keyboard m_keyboard{ *this };
    xcb_window_t m_root = 0;
    xcb_window_t m_previous = XCB_WINDOW_NONE;
    bool m_hasXFixes = false;
    bool m_hasShape = false;
    Exposures m_exposures{ *this };
};

} // namespace

std::unique_ptr<PanelWindowSystem> PanelWindowSystem::forDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        const bool xwayland
            = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
        return std::make_unique<X11PanelWindowSystem>(x11->connection(), xwayland);
    }
    return std::make_unique<QtPanelWindowSystem>();
}

} // namespace halvex
