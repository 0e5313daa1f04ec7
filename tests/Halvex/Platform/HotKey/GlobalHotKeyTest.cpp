#include "Halvex/Platform/HotKey/GlobalHotKey.h"

#include "Halvex/Platform/DesktopSession.h"
#include "support/FakeInput.h"
#include "support/fakes/FakeGlobalHotKey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace halvex {
namespace {

constexpr std::uint32_t keysymF11 = 0xffc8;
constexpr std::uint32_t keysymF12 = 0xffc9;
constexpr std::uint32_t keysymAltL = 0xffe9;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Runs inside a child test process on a virtual display (started by the tests
// below); skipped in an ordinary run. It registers Alt+N, reports each press,
// answers Alt+F11 with "probe" (after any press that came before it), and
// ends when Alt+F12 arrives, which the parent sends after everything else.
TEST(XcbHotKeyChild, ReportsPresses)
{
    if (!qEnvironmentVariableIsSet("HALVEX_HOTKEY_CHILD"))
        GTEST_SKIP() << "runs only as the child of XcbHotKey tests";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    int presses = 0;
    bool ended = false;
    // Lets go of the keyboard at a press, as the open panel does when Alt+N closes it.
    const bool ungrabOnPress = qEnvironmentVariableIsSet("HALVEX_HOTKEY_UNGRAB_ON_PRESS");
    auto hotKey = GlobalHotKey::create(GlobalHotKey::keysymN, GlobalHotKey::modAlt, [&] {
        ++presses;
        say("press");
        if (ungrabOnPress) {
            auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            xcb_ungrab_keyboard(x11->connection(), XCB_CURRENT_TIME);
            xcb_flush(x11->connection());
            std::printf("ungrabbed=1\n");
            std::fflush(stdout);
        }
    });
    auto probe = GlobalHotKey::create(keysymF11, GlobalHotKey::modAlt, [] { say("probe"); });
    auto end = GlobalHotKey::create(keysymF12, GlobalHotKey::modAlt, [&] { ended = true; });
    std::printf("registered=%d\n", hotKey->isRegistered() ? 1 : 0);
    std::fflush(stdout);
    if (!hotKey->isRegistered())
        return;
    hotKey->changed = [&] { say(hotKey->isRegistered() ? "changed registered=1" : "changed registered=0"); };
    // A window of the program holds the whole keyboard, as the open panel does under XWayland.
    QWidget window;
    if (qEnvironmentVariableIsSet("HALVEX_HOTKEY_GRAB")) {
        window.setGeometry(0, 0, 200, 100);
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11->connection();
        xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(connection,
            xcb_grab_keyboard(connection, 1, static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        std::printf("grabbed=%d\n", grab && grab->status == XCB_GRAB_STATUS_SUCCESS ? 1 : 0);
        std::fflush(stdout);
        std::free(grab);
    }
    ASSERT_TRUE(test::waitUntil([&] { return ended; }, 20'000));
    std::printf("presses=%d\n", presses);
    std::fflush(stdout);
}

class XcbHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : { "Xvfb", "xdotool" })
            ASSERT_TRUE(test::haveProgram(program)) << program << " is missing (see scripts/packages.txt)";
        ASSERT_TRUE(display.start());
    }

    // `grabbing`: a window of the child holds the whole keyboard, and with
    // `ungrabbing` lets go of it at a press of the shortcut.
    bool startChild(bool grabbing = false, bool ungrabbing = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (grabbing)
            env.insert(QStringLiteral("HALVEX_HOTKEY_GRAB"), QStringLiteral("1"));
        if (ungrabbing)
            env.insert(QStringLiteral("HALVEX_HOTKEY_UNGRAB_ON_PRESS"), QStringLiteral("1"));
        env.insert(QStringLiteral("DISPLAY"), display.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HALVEX_HOTKEY_CHILD"), QStringLiteral("1"));
        return child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=XcbHotKeyChild.ReportsPresses") }, env);
    }

    // The child's next line that starts with `prefix`, without the prefix.
    QString childLine(const QString& prefix)
    {
        for (int i = 0; i < 50; ++i) {
            const QString line = child.firstLine();
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
            if (line.isEmpty() && child.process.state() == QProcess::NotRunning)
                break;
        }
        return {};
    }

    // Presses and releases each of `keys` (xdotool's names; a number is a key code); `how` "keydown" or
    // "keyup" only presses or only releases them.
    void keys(const QStringList& keys, const QString& how = QStringLiteral("key"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        const test::RunResult xdotool = test::run(QStringLiteral("xdotool"), QStringList{ how } + keys, env);
        ASSERT_TRUE(xdotool.finished);
        ASSERT_EQ(xdotool.exitCode, 0);
    }

    void layout(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        const test::RunResult setxkbmap = test::run(QStringLiteral("setxkbmap"), arguments, env);
        ASSERT_TRUE(setxkbmap.finished);
        ASSERT_EQ(setxkbmap.exitCode, 0) << setxkbmap.errors.toStdString();
    }

    // Presses Alt and the key with key code `code` and answers whether the child took it as its shortcut. Its
    // Alt+F11, pressed right after, answers after any press that came first, so nothing waits on time and nothing
    // but the child grabs a key. The keys go to the server by key code: a tool that looks a key up by its name
    // (xdotool) switches to the layout it found it in while pressing it, so the key pressed beside Alt or F11 would
    // be typed in the first layout, not in the one in use.
    bool childTakes(std::uint8_t code)
    {
        test::FakeInput input(display.display);
        EXPECT_TRUE(input.usable()) << "the virtual display has no XTEST";
        const std::uint8_t alt = input.keycode(keysymAltL);
        input.keyCodes({ alt, code });
        input.keyCodes({ alt, input.keycode(keysymF11) });
        input.flush();
        bool taken = false;
        for (int i = 0; i < 50; ++i) {
            const QString line = child.firstLine();
            if (line == QLatin1String("probe"))
                return taken;
            taken = taken || line == QLatin1String("press");
            if (line.isEmpty() && child.process.state() == QProcess::NotRunning)
                break;
        }
        ADD_FAILURE() << "the child did not answer the probe";
        return false;
    }

    // Makes layout `group` (0 the first) the one in use, as a switch of layout does: the keyboard extension's
    // LatchLockState request, sent as it stands since the xcb here has no header for the extension. (xdotool
    // pressing a key that switches layouts puts the layout it found back when it is done.)
    void useLayout(std::uint8_t group)
    {
        xcb_connection_t* connection = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        static xcb_extension_t xkb = { "XKEYBOARD", 0 };
        // UseExtension 1.0 first: the server takes no other request of the extension before it.
        std::uint8_t use[8] = { 0, 0, 0, 0, 1, 0, 0, 0 };
        iovec useParts[3] = { {}, {}, { use, sizeof use } };
        const xcb_protocol_request_t useRequest = { 1, &xkb, 0, 0 };
        xcb_generic_error_t* error = nullptr;
        std::free(xcb_wait_for_reply(connection, xcb_send_request(connection, 0, useParts + 2, &useRequest), &error));
        ASSERT_EQ(error, nullptr);
        // On the core keyboard (0x100), lock group `group`; nothing else.
        std::uint8_t lock[16] = { 0, 5, 0, 0, 0x00, 0x01, 0, 0, 1, group, 0, 0, 0, 0, 0, 0 };
        iovec lockParts[3] = { {}, {}, { lock, sizeof lock } };
        const xcb_protocol_request_t lockRequest = { 1, &xkb, 5, 1 };
        error = xcb_request_check(
            connection, { xcb_send_request(connection, XCB_REQUEST_CHECKED, lockParts + 2, &lockRequest) });
        EXPECT_EQ(error, nullptr);
        std::free(error);
        xcb_disconnect(connection);
    }

    // The first key code that types N in layout `group` (0 the first) of the display's current keymap; 0 for none.
    std::uint8_t keycodeOfN(int group = 0)
    {
        xcb_connection_t* probe = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
        int found = 0;
        if (!xcb_connection_has_error(probe)) {
            const xcb_setup_t* setup = xcb_get_setup(probe);
            xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(probe);
            for (int code = setup->min_keycode; code <= setup->max_keycode && !found; ++code) {
                if (xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(code), 2 * group) == GlobalHotKey::keysymN)
                    found = code;
            }
            xcb_key_symbols_free(symbols);
        }
        xcb_disconnect(probe);
        return static_cast<std::uint8_t>(found);
    }

    test::VirtualDisplay display;
    test::Child child;
};

TEST_F(XcbHotKeyTest, AltNWithAndWithoutLockKeys)
{
    ASSERT_TRUE(startChild());
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    // Counted: Alt+N plain, with Caps Lock on and with Num Lock on. Not counted:
    // N alone, Ctrl+Alt+N, Shift+Alt+N.
    keys({ QStringLiteral("alt+n"), QStringLiteral("n"), QStringLiteral("ctrl+alt+n"), QStringLiteral("shift+alt+n"),
        QStringLiteral("Caps_Lock"), QStringLiteral("alt+n"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock"),
        QStringLiteral("alt+n"), QStringLiteral("Num_Lock"), QStringLiteral("alt+F12") });
    EXPECT_EQ(childLine(QStringLiteral("presses=")), QStringLiteral("3"));
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

// While a window of the program holds the whole keyboard, the shortcut's
// press comes to that window instead of through the grab of the key: it is
// still the shortcut, not a letter typed there.
TEST_F(XcbHotKeyTest, AltNWhileAWindowOfTheProgramHoldsTheKeyboard)
{
    ASSERT_TRUE(startChild(true));
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    ASSERT_EQ(childLine(QStringLiteral("grabbed=")), QStringLiteral("1"));
    keys({ QStringLiteral("alt+n"), QStringLiteral("n"), QStringLiteral("alt+n"), QStringLiteral("alt+F12") });
    EXPECT_EQ(childLine(QStringLiteral("presses=")), QStringLiteral("2"));
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

// The key code of N is not fixed: after a switch to Dvorak, N sits where L
// was. The shortcut follows the layout, and back again; the key it held
// before is free then.
TEST_F(XcbHotKeyTest, FollowsTheKeyboardLayout)
{
    ASSERT_TRUE(test::haveProgram("setxkbmap")) << "setxkbmap is missing (see scripts/packages.txt)";
    ASSERT_TRUE(startChild());
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    const std::uint8_t us = keycodeOfN();
    EXPECT_TRUE(childTakes(us));
    layout({ QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"), QStringLiteral("dvorak") });
    const std::uint8_t dvorak = keycodeOfN();
    ASSERT_NE(dvorak, us);
    // The child grabs the new key once it hears of the new keymap: until then
    // the press goes by, and is pressed again.
    EXPECT_TRUE(test::waitUntil([&] { return childTakes(dvorak); }));
    EXPECT_FALSE(childTakes(us));
    layout({ QStringLiteral("-layout"), QStringLiteral("us") });
    EXPECT_TRUE(test::waitUntil([&] { return childTakes(us); }));
    EXPECT_FALSE(childTakes(dvorak));
    keys({ QStringLiteral("alt+F12") });
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

// One keymap with two layouts, US and Dvorak, switched between: the shortcut is on the key that types N in the one in
// use.
TEST_F(XcbHotKeyTest, FollowsASwitchBetweenTheLayoutsOfTheKeymap)
{
    ASSERT_TRUE(test::haveProgram("setxkbmap")) << "setxkbmap is missing (see scripts/packages.txt)";
    ASSERT_TRUE(startChild());
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    EXPECT_TRUE(childTakes(keycodeOfN()));
    layout(
        { QStringLiteral("-layout"), QStringLiteral("us,us"), QStringLiteral("-variant"), QStringLiteral(",dvorak") });
    const std::uint8_t us = keycodeOfN(0);
    const std::uint8_t dvorak = keycodeOfN(1);
    ASSERT_NE(us, dvorak);
    // Still US: the same key, grabbed all along.
    EXPECT_TRUE(childTakes(us));
    useLayout(1);
    EXPECT_TRUE(test::waitUntil([&] { return childTakes(dvorak); }));
    EXPECT_FALSE(childTakes(us));
    useLayout(0);
    EXPECT_TRUE(test::waitUntil([&] { return childTakes(us); }));
    EXPECT_FALSE(childTakes(dvorak));
    keys({ QStringLiteral("alt+F12") });
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

// Another program holds Alt and the key that types N in the new layout: the
// shortcut says it is no longer there, and that it is back once that key is
// free and the layout changes again.
TEST_F(XcbHotKeyTest, ASwitchOfLayoutToAKeyHeldElsewhereSaysTheShortcutIsGone)
{
    ASSERT_TRUE(test::haveProgram("setxkbmap")) << "setxkbmap is missing (see scripts/packages.txt)";
    ASSERT_TRUE(startChild());
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    layout(
        { QStringLiteral("-layout"), QStringLiteral("us,us"), QStringLiteral("-variant"), QStringLiteral(",dvorak") });
    const std::uint8_t us = keycodeOfN(0);
    const std::uint8_t dvorak = keycodeOfN(1);
    ASSERT_NE(us, dvorak);
    xcb_connection_t* other = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_generic_error_t* error = xcb_request_check(other,
        xcb_grab_key_checked(
            other, 1, root, GlobalHotKey::modAlt, xcb_keycode_t(dvorak), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);
    useLayout(1);
    EXPECT_EQ(childLine(QStringLiteral("changed registered=")), QStringLiteral("0"));
    xcb_disconnect(other);
    useLayout(0);
    EXPECT_EQ(childLine(QStringLiteral("changed registered=")), QStringLiteral("1"));
    EXPECT_TRUE(childTakes(us));
    keys({ QStringLiteral("alt+F12") });
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

// The window that held the keyboard let go of it while the key was down (the
// panel closing under XWayland), so the release went to another window: the
// next press is a press, not the key held down.
TEST_F(XcbHotKeyTest, EveryPressCountsWhenTheReleaseWentElsewhere)
{
    ASSERT_TRUE(startChild(true, true));
    ASSERT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("1"));
    ASSERT_EQ(childLine(QStringLiteral("grabbed=")), QStringLiteral("1"));
    keys({ QStringLiteral("alt+n") }, QStringLiteral("keydown"));
    ASSERT_EQ(childLine(QStringLiteral("ungrabbed=")), QStringLiteral("1"));
    keys({ QStringLiteral("alt+n") }, QStringLiteral("keyup"));
    keys({ QStringLiteral("alt+n"), QStringLiteral("alt+n"), QStringLiteral("alt+F12") });
    EXPECT_EQ(childLine(QStringLiteral("presses=")), QStringLiteral("3"));
    EXPECT_TRUE(child.process.waitForFinished(10'000));
}

TEST_F(XcbHotKeyTest, ShortcutHeldByAnotherProgramFailsQuietly)
{
    // Another client grabs Alt+N first.
    xcb_connection_t* other = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, GlobalHotKey::keysymN);
    ASSERT_TRUE(codes);
    xcb_generic_error_t* error = xcb_request_check(other,
        xcb_grab_key_checked(other, 1, root, GlobalHotKey::modAlt, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(error, nullptr);
    std::free(error);
    std::free(codes);
    xcb_key_symbols_free(symbols);

    ASSERT_TRUE(startChild());
    EXPECT_EQ(childLine(QStringLiteral("registered=")), QStringLiteral("0"));
    EXPECT_TRUE(child.process.waitForFinished(10'000));
    EXPECT_EQ(child.process.exitCode(), 0); // no crash, no failure
    xcb_disconnect(other);
}

TEST(GlobalHotKeyTest, TheKeyIsTheOneThatGivesTheKeysymInTheActiveLayout)
{
    const std::uint32_t n = GlobalHotKey::keysymN;
    // Key codes 46 to 49, four columns each: the first layout's two levels, then the second's.
    const std::vector<std::uint32_t> usAndDvorak = {
        'l', 'L', 'n', 'N', // 46: N in the second layout (as Dvorak has it)
        'n', 'N', 'b', 'B', // 47: N in the first layout, B in the second
        'm', 'M', 0, 0, // 48: one layout only
        'N', 0, 0, 0, // 49: one layout, its letter given in upper case only
    };
    // The second layout without Latin letters.
    const std::vector<std::uint32_t> usAndCyrillic = {
        'l', 'L', 0x6c4, 0x6e4, // 46
        'n', 'N', 0x6d4, 0x6f4, // 47
    };
    const struct {
        const char* name;
        const std::vector<std::uint32_t>& mapping;
        int group;
        std::vector<std::uint8_t> codes;
    } cases[] = {
        { "first layout", usAndDvorak, 0, { 47, 49 } },
        { "second layout; a key of one layout has it in every one", usAndDvorak, 1, { 46, 49 } },
        { "a third layout, beyond what the mapping shows: any layout's", usAndDvorak, 2, { 46, 47 } },
        { "no N in the active layout: the key of the other", usAndCyrillic, 1, { 47 } },
        { "first layout of those", usAndCyrillic, 0, { 47 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlobalHotKey::keycodesGiving(n, c.group, 46, 4, c.mapping), c.codes);
    }
}

// Each step: "d" the keyboard pressed the key (a raw press), "r" it was released, "t" a press of the shortcut came,
// which answers 1 when taken as a new press and 0 as the key held down.
TEST(GlobalHotKeyTest, APressWhileTheKeyIsDownRepeatsItUnlessTheKeyboardPressedItAgain)
{
    const struct {
        const char* name;
        const char* steps;
        const char* taken;
    } cases[] = {
        { "pressed, auto-repeated while held", "dttt", "100" },
        { "pressed, released, pressed", "dtrdt", "11" },
        { "the release went where nothing told of it, pressed again", "dtdt", "11" },
        { "pressed again, its repeats", "dtdttt", "1100" },
        { "no raw events on this server: only a release ends the hold", "ttrt", "101" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalHotKey::HeldKey held;
        std::string taken;
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'd')
                held.pressedOnDevice();
            else if (*step == 'r')
                held.released();
            else
                taken += held.take() ? '1' : '0';
        }
        EXPECT_EQ(taken, c.taken);
    }
}

TEST(GlobalHotKeyTest, OffX11TheShortcutIsInert)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    int presses = 0;
    auto hotKey = GlobalHotKey::create(GlobalHotKey::keysymN, GlobalHotKey::modAlt, [&] { ++presses; });
    EXPECT_FALSE(hotKey->isRegistered());
}

TEST(GlobalHotKeyTest, FakePressRunsTheActionOnALaterTurn)
{
    int presses = 0;
    {
        FakeGlobalHotKey hotKey([&] { ++presses; });
        hotKey.press();
        EXPECT_EQ(presses, 0); // never inside the press itself
        ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }));
        hotKey.press();
    } // destroyed before its queued press ran
    QCoreApplication::processEvents(); // what is still queued runs now, or never
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace halvex
