/*
 * Tells whether windows are composited, and signals when that changes. forDisplay() picks the
 * watch: on an X connection one that asks once for the selection's owner and then follows XFixes
 * events through Qt's native event filter, elsewhere one with a fixed answer. The events update
 * m_active, which isActive() returns without asking the server. Where XFixes is not available, the
 * first answer stays.
 */
#include "Halvex/Platform/Window/CompositorWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace halvex {

namespace {

// A window system that always composites (Wayland, offscreen).
class AlwaysCompositing final : public CompositorWatch {
public:
    bool isActive() const override { return true; }
};

// The compositing manager of an X screen owns the selection _NET_WM_CM_S<n>;
// XFixes tells when its owner changes or goes away.
class X11CompositorWatch final : public CompositorWatch, public QAbstractNativeEventFilter {
public:
    X11CompositorWatch(xcb_connection_t* connection, int screen) : m_connection(connection)
    {
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
        // The 0 has the server create the atom if it is new, so the selection can be watched
        // before any compositing manager has started.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        m_selection = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(atom);

        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Stops at the last screen when the number is too high, so `roots.data` stays valid.
        for (int i = 0; i < screen && roots.rem > 1; ++i)
            xcb_screen_next(&roots);
        const xcb_window_t root = roots.data->root;

        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present && m_selection != XCB_ATOM_NONE) {
            // XFixes expects a client to ask for its version before it makes other requests.
            xcb_xfixes_query_version_reply_t* version
                = xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr);
            if (version && version->major_version >= 1) {
                m_notifyEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
                xcb_xfixes_select_selection_input(connection, root, m_selection,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
                xcb_flush(connection);
                QCoreApplication::instance()->installNativeEventFilter(this);
            }
            std::free(version);
        }
        // Asked after the events were selected: a change before this query shows in its answer,
        // and a later one arrives as an event, so none falls between.
        m_active = ownerExists();
    }

    ~X11CompositorWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool isActive() const override { return m_active; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        // m_notifyEvent is still 0 when the constructor could not select the events.
        if (m_notifyEvent == 0 || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked off before the
        // comparison.
        if ((event->response_type & 0x7f) != m_notifyEvent)
            return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != m_selection)
            return false;
        // A destroyed owner window or a closed client counts as no compositor, whatever `owner`
        // says. When one manager takes over from another, the state stays true and no signal goes
        // out.
        const bool active
            = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
        if (active != m_active) {
            m_active = active;
            Q_EMIT changed(active);
        }
        return false; // others may watch selections too
    }

private:
    bool ownerExists() const
    {
        if (m_selection == XCB_ATOM_NONE)
            return false;
        // The reply is null when the request fails, which counts as no owner; it is the caller's
        // to free.
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
        const bool exists = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return exists;
    }

    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    std::uint8_t m_notifyEvent = 0;
    bool m_active = false;
};

// The screen number of the display Qt connected to (":0.1" is screen 1).
int defaultScreen()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // With no name given, xcb reads DISPLAY; ":0" names no screen and gives 0, as does a name it
    // cannot parse.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return screen;
}

} // namespace

std::unique_ptr<CompositorWatch> CompositorWatch::forDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Null when Qt runs on a platform other than X11, or when there is no QGuiApplication.
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection())
        return std::make_unique<X11CompositorWatch>(x11->connection(), defaultScreen());
    return std::make_unique<AlwaysCompositing>();
}

} // namespace halvex
