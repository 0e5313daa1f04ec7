// Raising an agent's terminal window on a real X server: Xvfb with openbox.
#include "Halvex/Platform/Agents/AgentDesktop.h"
#include "Halvex/Platform/Agents/LinuxAgentDesktop.h"
#include "Halvex/Platform/DesktopSession.h"
#include "support/X11Probe.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace halvex;

namespace {

// Runs a virtual display with its own window manager, plus a sleep process that serves only as a
// second program with a pid. The tests make windows over a separate xcb connection and read the
// root window's properties to see what the window manager did.
class AgentDesktopX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing program skips the test instead of failing it. The skip returns from SetUp, and
        // the test body does not run.
        for (const char* program : { "Xvfb", "openbox", "sleep" }) {
            if (!test::haveProgram(program))
                GTEST_SKIP() << program << " is missing (see scripts/packages.txt)";
        }
        if (!display.start())
            GTEST_SKIP() << "Xvfb could not start";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the child processes get this DISPLAY; the environment of the test process stays as
        // it was.
        env.insert(QStringLiteral("DISPLAY"), display.display);
        ASSERT_TRUE(windowManager.start(QStringLiteral("openbox"), {}, env));
        ASSERT_TRUE(sleeper.start(QStringLiteral("sleep"), { QStringLiteral("600") }, env));
        connection = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
        // xcb_connect returns a connection object even on failure, so the error has to be asked
        // for.
        ASSERT_FALSE(xcb_connection_has_error(connection));
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // A window manager sets this property on the root once it has taken over, so its presence
        // shows that openbox is running.
        ASSERT_TRUE(test::waitUntil([&] { return !property(root, "_NET_SUPPORTING_WM_CHECK").empty(); }));
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no connection yet.
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name) { return test::internAtom(connection, name); }

    // Returns the 32-bit items of a property, or nothing if it is missing or has another format,
    // so callers must check for empty before reading.
    std::vector<std::uint32_t> property(xcb_window_t window, const char* name)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::vector<std::uint32_t> values;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length comes in bytes: 12 bytes make three items. They are copied out because
            // the reply is freed below.
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    // A managed top-level window whose process is `pid`.
    xcb_window_t window(std::uint32_t pid)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t id = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, root, 100, 100, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Set before mapping, so the pid is already there when the window manager lists the
        // window. sleep opens no window itself; this property alone ties one to it.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection, id);
        // xcb buffers requests, and without the flush the window might not reach the server before
        // others look for it.
        xcb_flush(connection);
        return id;
    }

    bool listed(xcb_window_t id)
    {
        for (std::uint32_t w : property(root, "_NET_CLIENT_LIST")) {
            if (w == id)
                return true;
        }
        return false;
    }

    // Whether the window manager took the window on. One that is still starting
    // up passes over windows mapped meanwhile; those are mapped again.
    bool managed(xcb_window_t id)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (test::waitUntil([&] { return listed(id); }, 500))
                return true;
            // Mapping a mapped window does nothing, so it is unmapped first to give the window
            // manager a fresh request.
            xcb_unmap_window(connection, id);
            xcb_map_window(connection, id);
            xcb_flush(connection);
        }
        return false;
    }

    bool active(xcb_window_t id)
    {
        const auto values = property(root, "_NET_ACTIVE_WINDOW");
        return !values.empty() && values.front() == id;
    }

    test::VirtualDisplay display;
    test::Child windowManager;
    test::Child sleeper;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

} // namespace

TEST_F(AgentDesktopX11, RaisesTheFirstWindowOfTheProgram)
{
    // Made first, so that our own window is the newest and takes the focus; raising this one is
    // then a visible change.
    const xcb_window_t sleeping = window(static_cast<std::uint32_t>(sleeper.process.processId()));
    const xcb_window_t ours = window(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(managed(sleeping) && managed(ours));
    ASSERT_TRUE(test::waitUntil([&] { return active(ours); })); // the newest window has the focus

    const auto windows = TerminalWindows::x11(display.display);
    EXPECT_TRUE(windows->raise(QStringLiteral("sleep")));
    // The window manager changes the active window in its own time, so the result is polled for.
    EXPECT_TRUE(test::waitUntil([&] { return active(sleeping); }));
    // Our window carries the pid of the test process, so this name has to follow the name of the
    // test program.
    EXPECT_TRUE(windows->raise(QStringLiteral("app_tests")));
    EXPECT_TRUE(test::waitUntil([&] { return active(ours); }));
    EXPECT_FALSE(windows->raise(QStringLiteral("kitty")));
}

TEST(AgentDesktop, WithoutAnXServerNothingIsRaised)
{
    // Making the object for an unreachable display must work; only raise reports the failure.
    const auto windows = TerminalWindows::x11(QStringLiteral(":4242"));
    EXPECT_FALSE(windows->raise(QStringLiteral("sleep")));
}

TEST(AgentDesktop, CopiesPlainTextToTheClipboard)
{
    LinuxAgentDesktop desktop(nullptr);
    // Seeds a different text, so a copy that does nothing cannot pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    desktop.copyText(QStringLiteral("next: the docs"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("next: the docs"));
    EXPECT_FALSE(desktop.raiseTerminal(QStringLiteral("kitty")));
}
