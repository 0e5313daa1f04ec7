// What the panel asks of the window manager when it takes the keyboard, read
// on Xvfb by a stand-in window manager: the parent process selects the root
// window's redirection, maps what the child maps and records its requests.

#include "Halvex/Platform/Window/PanelWindowSystem.h"

#include "Halvex/Platform/DesktopSession.h"
#include "support/X11Probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Runs only as the child of the test below: a window asks for the keyboard
// with the startup id it was given, then waits to be ended.
TEST(PanelActivationChild, AsksForTheKeyboard)
{
    if (!qEnvironmentVariableIsSet("HALVEX_ACTIVATION_CHILD"))
        GTEST_SKIP() << "runs only as the child of PanelActivationX11 tests";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    std::unique_ptr<PanelWindowSystem> windows = PanelWindowSystem::forDisplay();
    windows->prepare(window);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    windows->takeKeyFocus(window, Activation{ 0, qEnvironmentVariable("HALVEX_ACTIVATION_ID") });
    std::printf("asked=%u\n", static_cast<unsigned>(window.winId()));
    std::fflush(stdout);
    test::waitUntil([] { return false; }, 20'000);
}

QByteArray property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    QByteArray value;
    if (reply) {
        const int bytes = xcb_get_property_value_length(reply);
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), bytes);
    }
    std::free(reply);
    return value;
}

// Xvfb, and a connection to it that has taken the root window's redirection,
// as a window manager does.
class PanelActivationX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : { "Xvfb" })
            ASSERT_TRUE(test::haveProgram(program)) << program << " is missing (see scripts/packages.txt)";
        ASSERT_TRUE(display.start());
        wm = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(wm));
        root = xcb_setup_roots_iterator(xcb_get_setup(wm)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
            | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_generic_error_t* error
            = xcb_request_check(wm, xcb_change_window_attributes_checked(wm, root, XCB_CW_EVENT_MASK, &mask));
        ASSERT_EQ(error, nullptr);
    }

    void TearDown() override
    {
        if (wm)
            xcb_disconnect(wm);
    }

    test::VirtualDisplay display;
    xcb_connection_t* wm = nullptr;
    xcb_window_t root = 0;
};

// A second start handed over the desktop's startup id: the window carries it,
// the activation request carries its time, and the launch feedback ends.
TEST_F(PanelActivationX11, TheStartupIdAndItsTimeGoToTheWindowManager)
{
    const xcb_atom_t activeWindow = test::internAtom(wm, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t startupBegin = test::internAtom(wm, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t startupMore = test::internAtom(wm, "_NET_STARTUP_INFO");

    const QString id = QStringLiteral("launcher/orvane/31-0-desk_TIME4242");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HALVEX_ACTIVATION_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HALVEX_ACTIVATION_ID"), id);
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    test::Child child;
    ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=PanelActivationChild.AsksForTheKeyboard") }, env));

    // Serve as the window manager until the request and the end of the launch have come.
    std::optional<xcb_client_message_event_t> activation;
    QByteArray startupText;
    bool startupEnded = false;
    QDeadlineTimer deadline(15'000);
    while (!(activation && startupEnded) && !deadline.hasExpired()) {
        xcb_generic_event_t* event = xcb_poll_for_event(wm);
        if (!event) {
            pollfd ready{ xcb_get_file_descriptor(wm), POLLIN, 0 };
            ::poll(&ready, 1, 100);
            continue;
        }
        switch (event->response_type & ~0x80) {
        case XCB_MAP_REQUEST:
            xcb_map_window(wm, reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            xcb_flush(wm);
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == activeWindow) {
                activation = *message;
            } else if (message->type == startupBegin || message->type == startupMore) {
                if (message->type == startupBegin)
                    startupText.clear();
                const char* bytes = reinterpret_cast<const char*>(message->data.data8);
                const int length = static_cast<int>(qstrnlen(bytes, 20));
                startupText.append(bytes, length);
                startupEnded = length < 20;
            }
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    QString asked;
    for (int i = 0; i < 50 && !asked.startsWith(QStringLiteral("asked=")); ++i)
        asked = child.firstLine();
    ASSERT_TRUE(asked.startsWith(QStringLiteral("asked="))) << asked.toStdString();
    const auto window = static_cast<xcb_window_t>(asked.mid(6).toUInt());

    ASSERT_TRUE(activation.has_value());
    EXPECT_EQ(activation->window, window);
    EXPECT_EQ(activation->data.data32[0], 1u); // asked by the program itself
    EXPECT_EQ(activation->data.data32[1], 4242u); // the time of the launch
    EXPECT_EQ(property(wm, window, test::internAtom(wm, "_NET_STARTUP_ID")), id.toLatin1());
    const QByteArray userTime = property(wm, window, test::internAtom(wm, "_NET_WM_USER_TIME"));
    ASSERT_EQ(userTime.size(), 4);
    std::uint32_t time = 0;
    std::memcpy(&time, userTime.constData(), sizeof time);
    EXPECT_EQ(time, 4242u);
    EXPECT_TRUE(startupEnded);
    EXPECT_EQ(startupText, "remove: ID=\"" + id.toLatin1() + "\"");
}

// Under XWayland, window managers that give the compositor's keyboard only to
// the X windows they manage get a managed window of a pixel at the top edge of
// the panel to focus; the others see the panel's own window shown anew, which
// their compositor answers by giving it the keyboard, but only while an X
// window has the keyboard (the X focus is on one): their compositor would tell
// X nothing of the user going back to a Wayland program's window. The
// stand-in window manager announces itself by each name.
TEST_F(PanelActivationX11, UnderXWaylandTheWindowManagersNameChoosesHowTheKeyboardIsTaken)
{
    const xcb_window_t check = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, test::internAtom(wm, "_NET_SUPPORTING_WM_CHECK"),
        XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, check, test::internAtom(wm, "_NET_SUPPORTING_WM_CHECK"),
        XCB_ATOM_WINDOW, 32, 1, &check);

    // A window of another X program, which the window manager manages.
    const xcb_window_t client = xcb_generate_id(wm);
    xcb_create_window(wm, XCB_COPY_FROM_PARENT, client, root, 0, 300, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(wm, client);
    xcb_change_property(
        wm, XCB_PROP_MODE_REPLACE, root, test::internAtom(wm, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &client);

    const struct {
        const char* name;
        bool focusOnX; // else a Wayland program has the keyboard: the X focus is on none
        bool holds;
        bool showsAnew;
    } cases[] = { { "Mutter", true, true, false }, { "GNOME Shell", false, true, false }, { "KWin", true, true, false },
        { "wlroots", true, false, true }, { "wlroots", false, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.focusOnX ? ", an X window has the keyboard" : ""));
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, check, test::internAtom(wm, "_NET_WM_NAME"),
            test::internAtom(wm, "UTF8_STRING"), 8, static_cast<std::uint32_t>(std::strlen(c.name)), c.name);
        xcb_set_input_focus(
            wm, XCB_INPUT_FOCUS_POINTER_ROOT, c.focusOnX ? client : xcb_window_t(XCB_WINDOW_NONE), XCB_CURRENT_TIME);
        xcb_flush(wm);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-stand-in"));
        env.insert(QStringLiteral("HALVEX_ACTIVATION_CHILD"), QStringLiteral("1"));
        test::Child child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=PanelActivationChild.AsksForTheKeyboard") }, env));
        // The panel's window is not managed: it shows without the window manager.
        QString asked;
        for (int i = 0; i < 50 && !asked.startsWith(QStringLiteral("asked=")); ++i)
            asked = child.firstLine();
        ASSERT_TRUE(asked.startsWith(QStringLiteral("asked="))) << asked.toStdString();
        const auto panel = static_cast<xcb_window_t>(asked.mid(6).toUInt());

        // Serve as the window manager until a window of a pixel asks to be
        // mapped at the top centre of the panel (at 100, 100, 200 wide), or the
        // panel's window is taken off the screen to be shown anew.
        bool holderMapped = false;
        xcb_window_t holder = XCB_WINDOW_NONE;
        bool unmapped = false;
        // Where the keyboard stays, what the window system did is done by the
        // time it answered: a second is plenty for its requests to come.
        QDeadlineTimer deadline(c.holds || c.showsAnew ? 15'000 : 1'000);
        while (!holderMapped && !unmapped && !deadline.hasExpired()) {
            xcb_generic_event_t* event = xcb_poll_for_event(wm);
            if (!event) {
                pollfd ready{ xcb_get_file_descriptor(wm), POLLIN, 0 };
                ::poll(&ready, 1, 100);
                continue;
            }
            const std::uint8_t type = event->response_type & ~0x80;
            if (type == XCB_CONFIGURE_REQUEST) {
                const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
                const std::uint32_t values[]
                    = { std::uint32_t(request->x), std::uint32_t(request->y), request->width, request->height };
                xcb_configure_window(wm, request->window,
                    XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                    values);
                xcb_flush(wm);
            } else if (type == XCB_MAP_REQUEST) {
                const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
                xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(wm, xcb_get_geometry(wm, window), nullptr);
                holderMapped = geometry && geometry->width == 1 && geometry->height == 1 && geometry->x == 200
                    && geometry->y == 100;
                if (holderMapped)
                    holder = window;
                std::free(geometry);
                xcb_map_window(wm, window);
                xcb_flush(wm);
            } else if (type == XCB_UNMAP_NOTIFY) {
                const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
                unmapped = unmap->event == root && unmap->window == panel;
            }
            std::free(event);
        }
        EXPECT_EQ(holderMapped, c.holds);
        EXPECT_EQ(unmapped, c.showsAnew);
        // On every desktop, so that a switch to another leaves the keyboard with it.
        if (holderMapped) {
            EXPECT_EQ(property(wm, holder, test::internAtom(wm, "_NET_WM_DESKTOP")), QByteArray("\xff\xff\xff\xff", 4));
        }
        child.stop();
        // What the ended child's windows said on their way out is read before the next one starts (its windows
        // may get the same ids): the answer about the gone panel comes after those events.
        ASSERT_TRUE(test::waitUntil([&] {
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(wm, xcb_get_window_attributes(wm, panel), nullptr);
            std::free(attributes);
            return attributes == nullptr;
        }));
        while (xcb_generic_event_t* event = xcb_poll_for_event(wm))
            std::free(event);
    }
}

} // namespace
} // namespace halvex
