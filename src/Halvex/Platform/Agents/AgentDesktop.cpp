/*
 * Brings the window of a running program to the front over XCB, and serves the agent hub's
 * clipboard and default terminal requests. raise() makes sure of a connection, reads the window
 * list from the root window, pairs each window with its process id, lets AgentTerminals choose one
 * and asks the window manager to activate it. The connection, the root and the atoms are filled in
 * together by connect(), so the other private methods may run only after it has returned true.
 */
#include "Halvex/Platform/Agents/AgentDesktop.h"
#include "Halvex/Platform/Agents/LinuxAgentDesktop.h"

#include "HalvexCore/Agents/AgentTerminals.h"

#include <QClipboard>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvex {

namespace {

class XcbTerminalWindows final : public TerminalWindows {
public:
    explicit XcbTerminalWindows(QString display) : m_display(std::move(display)) { }
    ~XcbTerminalWindows() override
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool raise(const QString& program) override
    {
        if (!connect())
            return false;
        std::vector<AgentTerminals::Window> windows;
        for (const xcb_window_t window : clients())
            windows.push_back({ window, pidOf(window) });
        const std::optional<std::uint32_t> found = AgentTerminals::windowOf(program, windows);
        if (!found)
            return false;
        activate(*found);
        // True means that the request was sent; no answer from the window manager is awaited.
        return true;
    }

private:
    // Keeps a working connection and replaces a broken one, so a later raise() can succeed after
    // the X server has gone and come back. Root and atoms are fetched again each time, as they
    // belong to the server connected to.
    bool connect()
    {
        if (m_connection && !xcb_connection_has_error(m_connection))
            return true;
        if (m_connection) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
        }
        const QByteArray name = m_display.toLocal8Bit();
        m_connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
        // xcb_connect() returns an object even on failure, never null, so the error has to be
        // asked for and the object still has to be released.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_clientList = atom("_NET_CLIENT_LIST");
        m_pid = atom("_NET_WM_PID");
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
        return true;
    }

    xcb_atom_t atom(const char* name)
    {
        // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE results only
        // from a failed request.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The managed windows, oldest first, as the window manager lists them.
    std::vector<xcb_window_t> clients()
    {
        std::vector<xcb_window_t> windows;
        // The 4096 counts 32-bit units, so at most that many windows are read.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            // The length is in bytes: 12 bytes hold 3 window ids.
            const int count = xcb_get_property_value_length(reply) / 4;
            windows.assign(values, values + count);
        }
        std::free(reply);
        return windows;
    }

    std::int64_t pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // Stays 0 when the window has no such property or the request fails; the window is still
        // listed for the choice, with that 0.
        std::int64_t pid = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    void activate(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_activeWindow;
        // Asked for by the user, as a pager asks: window managers then never refuse it.
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        event.data.data32[2] = XCB_WINDOW_NONE;
        // The message goes to the root window, where the window manager listens with these masks;
        // the window to activate is named only inside the event.
        xcb_send_event(m_connection, 0, m_root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        // XCB buffers requests, and no reply is awaited after this one, so without the flush it
        // could sit unsent.
        xcb_flush(m_connection);
    }

    QString m_display;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_clientList = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
};

} // namespace

std::unique_ptr<TerminalWindows> TerminalWindows::x11(const QString& display)
{
    return std::make_unique<XcbTerminalWindows>(display);
}

LinuxAgentDesktop::LinuxAgentDesktop(std::unique_ptr<TerminalWindows> windows) : m_windows(std::move(windows)) { }

void LinuxAgentDesktop::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

bool LinuxAgentDesktop::raiseTerminal(const QString& program)
{
    // Without a TerminalWindows object the answer is simply false.
    return m_windows && m_windows->raise(program);
}

QStringList LinuxAgentDesktop::defaultTerminals()
{
    return AgentTerminals::defaultTerminals(qEnvironmentVariable("PATH"));
}

} // namespace halvex
