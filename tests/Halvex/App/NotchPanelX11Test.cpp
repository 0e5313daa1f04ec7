// The notch panel on a real X server: Xvfb with openbox, driven by xdotool,
// and XWayland in a headless Wayland compositor, driven by its virtual input
// devices. The panel runs in a child test process on the display; the parent
// moves the pointer, clicks and presses keys, and reads what the child reports.

#include "Halvex/Notch/NotchController.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/TabTable.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/MutterInput.h"
#include "support/TempDir.h"
#include "support/WaylandInput.h"
#include "support/X11Probe.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The real window system, telling the parent when the panel starts or stops
// taking pointer events.
class ReportingWindowSystem final : public PanelWindowSystem {
public:
    explicit ReportingWindowSystem(std::unique_ptr<PanelWindowSystem> real) : m_real(std::move(real))
    {
        m_real->onKeyboardTaken = [this] {
            report(QStringLiteral("keyboard taken"));
            if (onKeyboardTaken)
                onKeyboardTaken();
        };
    }
    void prepare(QWidget& window) override { m_real->prepare(window); }
    void setInputRegion(QWidget& window, const QRegion& region) override
    {
        m_real->setInputRegion(window, region);
        report(region.isEmpty() ? QStringLiteral("input=off") : QStringLiteral("input=on"));
    }
    void setVisibleRegion(QWidget& window, const std::optional<QRegion>& region) override
    {
        m_real->setVisibleRegion(window, region);
    }
    void takeKeyFocus(QWidget& window, const Activation& activation) override
    {
        m_real->takeKeyFocus(window, activation);
    }
    void releaseKeyFocus(QWidget& window) override { m_real->releaseKeyFocus(window); }
    bool ignoresInputRegion() const override { return m_real->ignoresInputRegion(); }
    bool clickLeavesKeyboard() const override { return m_real->clickLeavesKeyboard(); }

private:
    std::unique_ptr<PanelWindowSystem> m_real;
};

// A window under the panel that reports the clicks it gets.
class Below : public QWidget {
public:
    explicit Below(const QString& name) { setWindowTitle(name); }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint p = event->globalPosition().toPoint();
        report(QStringLiteral("%1-click %2 %3").arg(windowTitle()).arg(p.x()).arg(p.y()));
    }
};

class EnterWatch : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            report(QStringLiteral("panel-enter"));
        if (event->type() == QEvent::MouseButtonPress)
            report(QStringLiteral("panel-press"));
        return false;
    }
};

// Tells the parent once the window system has put the panel's window on the screen.
class ExposeWatch : public QObject {
public:
    explicit ExposeWatch(QWindow* window)
    {
        window->installEventFilter(this);
        if (window->isExposed())
            report(QStringLiteral("panel-exposed"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            report(QStringLiteral("panel-exposed"));
        return false;
    }
};

// Tells of each letter pressed with Alt, as "typist-alt B".
class AltKeyWatch : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & Qt::AltModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
                report(QStringLiteral("typist-alt ") + QChar(key->key()));
        }
        return false;
    }
};

class ClickWatch : public QObject {
public:
    explicit ClickWatch(QString what) : m_what(std::move(what)) { }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            report(m_what);
        return false;
    }

private:
    QString m_what;
};

// Runs only as the child of the tests below. It shows the panel over a plain
// window and runs until the parent ends it.
TEST(NotchPanelX11Child, Runs)
{
    if (!qEnvironmentVariableIsSet("HALVEX_PANEL_CHILD"))
        GTEST_SKIP() << "runs only as the child of NotchPanelX11 tests";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    if (qEnvironmentVariableIsSet("HALVEX_PANEL_NO_HOVER"))
        prefs.setBool(QStringLiteral("hoverToExpand"), false);
    NotchViewModel vm{ prefs, Scheduler::main() };
    FakeUrlOpener urls;
    Services services{ ServiceEnvironment{ prefs, Clock::system(), Scheduler::main(),
        [] { return Calendar::make("UTC"); }, home.path() / "data", nullptr, urls, std::nullopt, QStringLiteral("1.0"),
        test::fakePlatformProviders() } };
    LiveActivity activity;
    const ViewContext context(vm, services);

    // Under a tiling compositor a second window shares the display with the
    // first (which it places on the left half) and has the keyboard.
    Below below(QStringLiteral("below"));
    below.setGeometry(0, 60, 1280, 700);
    below.show();
    Below other(QStringLiteral("other"));
    if (qEnvironmentVariableIsSet("HALVEX_PANEL_OTHER"))
        other.show();

    auto* root = new NotchRootView(context, activity, tabTable());
    NotchPlatform platform = NotchPlatform::forDisplay();
    platform.windows = std::make_unique<ReportingWindowSystem>(std::move(platform.windows));
    PointerSource* pointer = platform.pointer.get();
    QObject::connect(pointer, &PointerSource::moved, [pointer] {
        report(QStringLiteral("pointer %1 %2").arg(pointer->position().x()).arg(pointer->position().y()));
    });
    NotchController controller(
        root, vm, [&] { return activity.isLive(); }, prefs, std::move(platform), Scheduler::main());
    vm.requestExpand = [&] { controller.expand(true); };
    // A menu, as the status menu is, on a right-click that nothing in the panel took.
    controller.onContextMenu = [](QPoint at) {
        QMenu menu;
        menu.addAction(QStringLiteral("Nothing"));
        QObject::connect(&menu, &QMenu::aboutToShow, [] { report(QStringLiteral("menu shown")); });
        menu.exec(at);
        report(QStringLiteral("menu closed"));
    };
    auto hotKey = GlobalHotKey::create(GlobalHotKey::keysymN, GlobalHotKey::modAlt, [&] {
        report(QStringLiteral("hotkey"));
        controller.toggleFromHotkey();
    });

    // Reports the expansion state whenever it changes.
    QString last;
    QTimer poll;
    QString typed;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString state = QStringLiteral("state expanded=%1 sticky=%2")
                                  .arg(vm.expanded() ? 1 : 0)
                                  .arg(controller.isSticky() ? 1 : 0);
        if (state != last) {
            last = state;
            report(state);
        }
        // What is typed into the panel's text field (quick add): keys that
        // come to the window through a keyboard grab go there also while
        // Qt does not count the window as active.
        const auto* field = qobject_cast<QLineEdit*>(root->window()->focusWidget());
        if (field && field->text() != typed) {
            typed = field->text();
            report(QStringLiteral("panel-text ") + typed);
        }
    });
    poll.start(20);
    // Tells the parent when the panel has the keyboard, so keys are sent only then.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* window) {
        report(window && window == root->window()->windowHandle() ? QStringLiteral("keyboard=panel")
                                                                  : QStringLiteral("keyboard=elsewhere"));
        if (window)
            report(QStringLiteral("keyboard in ") + window->title());
    });
    // Tells the parent when the window system puts the pointer over the panel.
    EnterWatch enters;
    controller.panel().installEventFilter(&enters);
    controller.panel().windowHandle()->installEventFilter(&enters);
    ExposeWatch exposes(controller.panel().windowHandle());
    // A line "start" from the parent is a second start of the program, which shows the panel with the keyboard.
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line);
        if (got <= 0)
            commands.setEnabled(false);
        else if (QByteArray(line, got).startsWith("start"))
            controller.showWithKeyboard();
    });
    report(QStringLiteral("ready hotkey=%1").arg(hotKey->isRegistered() ? 1 : 0));
    test::waitUntil([] { return false; }, 60'000);
}

// Runs the child above on a display and reads what it says.
class PanelChild : public ::testing::Test {
protected:
    // Starts the child with `env` and waits until its panel is collapsed.
    void startChild(QProcessEnvironment env, bool hover)
    {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HALVEX_PANEL_CHILD"), QStringLiteral("1"));
        if (!hover)
            env.insert(QStringLiteral("HALVEX_PANEL_NO_HOVER"), QStringLiteral("1"));
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=NotchPanelX11Child.Runs") }, env));
        ASSERT_TRUE(waitFor(QStringLiteral("ready hotkey=1"))) << transcript();
        ASSERT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
    }

    // Whether the child has said `wanted` since the last action (reading on for at most `ms`).
    bool waitFor(const QString& wanted, int ms = 5'000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            for (qsizetype i = mark; i < seen.size(); ++i) {
                if (seen[i] == wanted)
                    return true;
            }
            if (deadline.hasExpired() || child.process.state() == QProcess::NotRunning)
                return false;
            child.process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            while (child.process.canReadLine())
                seen << QString::fromUtf8(child.process.readLine()).trimmed();
        }
    }

    // Whether the latest state the child has said (at any time) is, or within 5 s becomes, `wanted`.
    bool waitForState(const QString& wanted)
    {
        QDeadlineTimer deadline(5'000);
        for (;;) {
            for (qsizetype i = seen.size() - 1; i >= 0; --i) {
                if (seen[i].startsWith(QLatin1String("state "))) {
                    if (seen[i] == wanted)
                        return true;
                    break;
                }
            }
            if (deadline.hasExpired() || child.process.state() == QProcess::NotRunning)
                return false;
            child.process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            while (child.process.canReadLine())
                seen << QString::fromUtf8(child.process.readLine()).trimmed();
        }
    }

    // Reads what the child says for `ms` and answers whether `unwanted` was among it.
    bool saysWithin(const QString& unwanted, int ms) { return waitFor(unwanted, ms); }

    // What the child says from now on answers the next action.
    void nextAction()
    {
        while (child.process.canReadLine())
            seen << QString::fromUtf8(child.process.readLine()).trimmed();
        mark = seen.size();
    }

    std::string transcript() const { return seen.join(QLatin1Char('\n')).toStdString(); }

    test::Child child;
    QStringList seen;
    qsizetype mark = 0;
};

// Runs only as a child of the tests below: a window of a program of its own
// with a text field, telling what is typed into it.
TEST(NotchPanelX11Child, Typist)
{
    if (!qEnvironmentVariableIsSet("HALVEX_PANEL_CHILD"))
        GTEST_SKIP() << "runs only as the child of NotchPanelWayland tests";
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("typist"));
    QObject::connect(
        &field, &QLineEdit::textChanged, [](const QString& text) { report(QStringLiteral("typist-text ") + text); });
    // Where a compositor does not tile it, it is large enough to click beside the open panel.
    field.resize(1000, 700);
    ClickWatch clicks(QStringLiteral("typist-click"));
    field.installEventFilter(&clicks);
    AltKeyWatch altKeys;
    field.installEventFilter(&altKeys);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [](QWindow* window) {
        report(window ? QStringLiteral("typist-keyboard") : QStringLiteral("typist-no-keyboard"));
    });
    field.show();
    report(QStringLiteral("typist ready"));
    test::waitUntil([] { return false; }, 60'000);
}

class NotchPanelX11 : public PanelChild {
protected:
    void start(bool hover = true)
    {
        for (const char* program : { "Xvfb", "openbox", "xdotool" }) {
            if (!test::haveProgram(program))
                GTEST_SKIP() << program << " is missing (see scripts/packages.txt)";
        }
        if (!display.start())
            GTEST_SKIP() << "Xvfb could not start";
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ASSERT_TRUE(windowManager.start(QStringLiteral("openbox"), {}, env));
        ASSERT_TRUE(waitForWindowManager());
        startChild(env, hover);
        // The window manager maps the child's windows and gives the new window below the keyboard in its own
        // time, which a loaded machine draws out: a key sent before then finds no panel on the screen to give the
        // keyboard to, or sees the keyboard go to the window below after the panel took it.
        ASSERT_TRUE(waitFor(QStringLiteral("panel-exposed"))) << transcript();
        ASSERT_TRUE(waitFor(QStringLiteral("keyboard in below"))) << transcript();
    }

    // Whether openbox has announced itself on the root window and handles requests: asked for the frame extents a
    // window of ours would have, it sets them on the window. It announces itself while it still starts, and what
    // comes then (the child's windows asking to be mapped) waits until another event reaches it.
    bool waitForWindowManager()
    {
        xcb_connection_t* connection = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const auto atom = [&](const char* name) { return test::internAtom(connection, name); };
        const auto has = [&](xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr);
            const bool present = reply && xcb_get_property_value_length(reply) >= 4;
            std::free(reply);
            return present;
        };
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const bool ready = test::waitUntil([&] {
            if (!has(root, check, XCB_ATOM_WINDOW))
                return false;
            if (has(window, extents, XCB_ATOM_CARDINAL))
                return true;
            // Asked again until answered: each request is an event that reaches it.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = request;
            xcb_send_event(connection, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
            xcb_flush(connection);
            return false;
        });
        xcb_disconnect(connection);
        return ready;
    }

    void xdotool(const QStringList& args)
    {
        nextAction();
        const test::RunResult xdotool = test::run(QStringLiteral("xdotool"), args, env);
        ASSERT_TRUE(xdotool.finished);
        ASSERT_EQ(xdotool.exitCode, 0) << xdotool.errors.toStdString();
    }

    // Puts the pointer next to the point and nudges it there, as a mouse does:
    // a warp alone moves the pointer without any device motion.
    void moveTo(int x, int y)
    {
        xdotool({ QStringLiteral("mousemove"), QString::number(x - 1), QString::number(y),
            QStringLiteral("mousemove_relative"), QStringLiteral("1"), QStringLiteral("0") });
    }
    void click() { xdotool({ QStringLiteral("click"), QStringLiteral("1") }); }
    void key(const QString& keys) { xdotool({ QStringLiteral("key"), keys }); }

    test::VirtualDisplay display;
    test::Child windowManager;
    QProcessEnvironment env;
};

// The 1280 x 800 display has no top panel: the collapsed notch is 192 x 24 at
// the top centre (x 544 to 736), the expanded one 700 x 420 (x 290 to 990).

TEST_F(NotchPanelX11, HoverExpandsAndLeavingCollapses)
{
    start();
    if (IsSkipped() || HasFatalFailure())
        return;
    moveTo(640, 10);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=0"))) << transcript();
    moveTo(640, 700);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
}

TEST_F(NotchPanelX11, ClickExpandsStickyAndAClickOutsideReachesTheWindowBelow)
{
    start(false); // no hovering, so that the click alone expands
    if (IsSkipped() || HasFatalFailure())
        return;
    moveTo(640, 10);
    ASSERT_TRUE(waitFor(QStringLiteral("input=on"))) << transcript();
    click();
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    // Leaving does not collapse a sticky panel.
    moveTo(640, 700);
    EXPECT_FALSE(saysWithin(QStringLiteral("state expanded=0 sticky=0"), 800)) << transcript();

    // Inside the panel's window but outside the expanded notch: the click goes
    // through to the window below, and collapses the notch.
    moveTo(200, 300);
    click();
    EXPECT_TRUE(waitFor(QStringLiteral("below-click 200 300"))) << transcript();
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
}

TEST_F(NotchPanelX11, AltNTogglesAndEscapeCollapses)
{
    start();
    if (IsSkipped() || HasFatalFailure())
        return;
    moveTo(200, 600);
    key(QStringLiteral("alt+n"));
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    key(QStringLiteral("alt+n"));
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();

    // The hot key gives the panel the keyboard, so Escape collapses it.
    key(QStringLiteral("alt+n"));
    ASSERT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    ASSERT_TRUE(waitFor(QStringLiteral("keyboard=panel"))) << transcript();
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
}

// The panel on XWayland inside a Wayland compositor that places and stacks
// the windows it manages by its own rules, driven by the compositor's own
// pointer and keyboard, so that it routes what they do. The compositor runs
// once for all of the tests of a compositor.
template <typename Compositor, typename Input>
class CompositorPanel : public PanelChild {
protected:
    static void SetUpTestSuite()
    {
        compositor = std::make_unique<Compositor>();
        whyNot = compositor->start();
    }
    static void TearDownTestSuite() { compositor.reset(); }

    // The panel's child, with "below" and (where `other`) a window of its own beside it.
    void startPanel(bool other)
    {
        if (!whyNot.isEmpty())
            GTEST_SKIP() << whyNot.toStdString();
        const std::string failed = connectInput();
        ASSERT_TRUE(failed.empty()) << failed;
        QProcessEnvironment env = compositor->environment();
        if (other)
            env.insert(QStringLiteral("HALVEX_PANEL_OTHER"), QStringLiteral("1"));
        startChild(env, false); // no hovering, so that a click alone expands
    }
    virtual std::string connectInput() = 0;

    // Moves the pointer onto the point, from further down, until the
    // compositor puts it over the panel (it shows the panel a moment after it
    // has been mapped); answers whether it did within 5 s.
    bool pointAtPanel(int x, int y)
    {
        QDeadlineTimer deadline(5'000);
        while (!deadline.hasExpired()) {
            nextAction();
            if (!input.moveTo(x, 700, 1280, 800) || !input.moveTo(x, y, 1280, 800))
                return false;
            if (waitFor(QStringLiteral("panel-enter"), 100))
                return true;
        }
        return false;
    }

    // The X windows from the bottom of the stacking up and the one under the pointer, to tell what went wrong.
    std::string xWindows() const
    {
        const QProcessEnvironment env = compositor->environment();
        return (
            test::run(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") }, env).output
            + test::run(QStringLiteral("xdotool"), { QStringLiteral("getmouselocation") }, env).output)
            .toStdString();
    }

    // Clicks at the point once the panel has seen the pointer there (the
    // compositor tells XWayland where the pointer is only over its windows).
    void clickAt(int x, int y)
    {
        nextAction();
        ASSERT_TRUE(input.moveTo(x - 1, y, 1280, 800) && input.moveTo(x, y, 1280, 800));
        ASSERT_TRUE(waitFor(QStringLiteral("pointer %1 %2").arg(x).arg(y))) << transcript();
        nextAction();
        ASSERT_TRUE(input.click());
    }

    // Starts a window of another program (an X11 one, or a Wayland one where
    // `platform` says so), which the compositor gives the keyboard.
    void startTypist(const QString& platform = QStringLiteral("xcb"))
    {
        QProcessEnvironment env = compositor->environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("HALVEX_PANEL_CHILD"), QStringLiteral("1"));
        ASSERT_TRUE(typist.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=NotchPanelX11Child.Typist") }, env));
        ASSERT_TRUE(typistSays(QStringLiteral("typist ready")));
    }

    // Whether the typist has said `wanted` (at any time), waiting for it at most `ms`.
    bool typistSays(const QString& wanted, int ms = 5'000)
    {
        return typistSaysAny([&](const QString& line) { return line == wanted; }, ms);
    }
    // Whether the typist's text has ended in `letter` since `typistMark`, waiting for it at most `ms`.
    bool typistGets(const QString& letter, int ms = 5'000)
    {
        const qsizetype from = typistMark;
        return typistSaysAny(
            [&, index = qsizetype(0)](const QString& line) mutable {
                return index++ >= from && line.startsWith(QLatin1String("typist-text ")) && line.endsWith(letter);
            },
            ms);
    }
    // Presses Alt and `key` until the typist says it got Alt and `letter`, at most 10 times (until the window
    // it went to has the keyboard); answers whether it did.
    bool typistGetsAlt(std::uint32_t key, QChar letter)
    {
        const QString wanted = QStringLiteral("typist-alt ") + letter;
        for (int tries = 0; tries < 10; ++tries) {
            markTypist();
            if (!input.press(key, true))
                return false;
            const qsizetype from = typistMark;
            if (typistSaysAny([&, index = qsizetype(0)](
                                  const QString& line) mutable { return index++ >= from && line == wanted; },
                    500))
                return true;
        }
        return false;
    }
    // What the typist says from now on answers the next action.
    void markTypist()
    {
        typistSaysAny([](const QString&) { return false; }, 0);
        typistMark = typistLines.size();
    }
    bool typistSaysAny(const std::function<bool(const QString&)>& wanted, int ms)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            while (typist.process.canReadLine())
                typistLines << QString::fromUtf8(typist.process.readLine()).trimmed();
            if (std::any_of(typistLines.cbegin(), typistLines.cend(), wanted))
                return true;
            if (deadline.hasExpired() || typist.process.state() == QProcess::NotRunning)
                return false;
            typist.process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    std::string typistTranscript() const { return typistLines.join(QLatin1Char('\n')).toStdString(); }

    // Types the letter until the typist's text ends in it, at most 10 times:
    // a window that has just been given the keyboard may not have it yet.
    bool typistTypes(const std::string& letter)
    {
        for (int tries = 0; tries < 10; ++tries) {
            markTypist();
            if (!input.type(letter))
                return false;
            if (typistGets(QString::fromStdString(letter), 500))
                return true;
        }
        return false;
    }

    // Presses the key (with Alt) until the child says `wanted`, at most 10
    // times. XWayland takes the keymap anew whenever the keyboard comes to it,
    // and the hot key's grab follows a moment later: until then Alt+N goes by;
    // and until the panel has the keyboard, Escape goes to the window that has it.
    // A press the hot key has taken is not pressed again (which would toggle
    // the panel back) but waited for: a loaded machine may take its time.
    bool pressesUntil(std::uint32_t key, bool alt, const QString& wanted)
    {
        for (int tries = 0; tries < 10; ++tries) {
            nextAction();
            if (!input.press(key, alt))
                return false;
            if (waitFor(wanted, 500))
                return true;
            if (waitFor(QStringLiteral("hotkey"), 0))
                return waitFor(wanted);
        }
        return false;
    }
    bool escapeCloses() { return pressesUntil(KEY_ESC, false, QStringLiteral("state expanded=0 sticky=0")); }
    // Whether the compositor has moved its keyboard where the panel asked for it (answered within 5 s).
    virtual bool keyboardSettled() { return true; }
    // Whether the compositor has given its keyboard back to the typist after the panel closed (answered within 5 s).
    virtual bool keyboardBackWithTheTypist() { return true; }

    // Over an X11 program's window (the typist's, which has the keyboard) every Alt+N toggles the panel, each
    // held down as a person does until the panel has answered (so that the release of the one that closed it goes
    // to the typist): none goes by, also the first after one that closed the panel.
    void everyAltNToggles()
    {
        // The first press can find XWayland taking the keymap anew, as the
        // keyboard has just come to it (see pressesUntil).
        ASSERT_TRUE(pressesUntil(KEY_N, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
        ASSERT_TRUE(keyboardSettled());
        for (int press = 1; press <= 10; ++press) {
            SCOPED_TRACE(press);
            nextAction();
            ASSERT_TRUE(input.hold(KEY_N, true));
            EXPECT_TRUE(waitFor(press % 2 == 0 ? QStringLiteral("state expanded=1 sticky=1")
                                               : QStringLiteral("state expanded=0 sticky=0")))
                << transcript();
            ASSERT_TRUE(input.release(KEY_N, true));
            ASSERT_FALSE(HasFailure());
            EXPECT_FALSE(typistSays(QStringLiteral("typist-alt N"), 0)) << typistTranscript();
            // Pressed as a person does, once the compositor has moved its keyboard: a key pressed while it moves
            // between windows reaches none.
            ASSERT_TRUE(press % 2 == 0 ? keyboardSettled() : keyboardBackWithTheTypist());
        }
    }

    // Alt+N opens the panel ready for typing into quick add; what is typed
    // goes there and not to the typist, and Alt+N again closes it, not typed
    // there either.
    void hotKeyOpensForTypingAndCloses()
    {
        ASSERT_TRUE(pressesUntil(KEY_N, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
        ASSERT_TRUE(keyboardSettled());
        markTypist();
        // The first key can go by while XWayland takes the keymap anew (see
        // pressesUntil); one that reached the typist instead fails below.
        ASSERT_TRUE(pressesUntil(KEY_M, false, QStringLiteral("panel-text m"))) << transcript();
        ASSERT_TRUE(input.type("ilk"));
        EXPECT_TRUE(waitFor(QStringLiteral("panel-text milk"))) << transcript();
        EXPECT_FALSE(typistGets(QStringLiteral("m"), 300));
        nextAction();
        ASSERT_TRUE(input.press(KEY_N, true));
        EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
        EXPECT_FALSE(saysWithin(QStringLiteral("panel-text milkn"), 300)) << transcript();
    }

    static inline std::unique_ptr<Compositor> compositor;
    static inline QString whyNot;
    Input input;
    test::Child typist;
    QStringList typistLines;
    qsizetype typistMark = 0;
};

// sway, headless, which tiles the windows it manages.
class NotchPanelWayland : public CompositorPanel<test::WaylandCompositor, test::WaylandInput> {
protected:
    // `typist`: the window beside "below" is the typist's, of another program, instead of "other".
    void start(bool typing = false)
    {
        if (!whyNot.isEmpty())
            GTEST_SKIP() << whyNot.toStdString();
        compositor->swaymsg({ QStringLiteral("workspace"), QStringLiteral("1") });
        startPanel(!typing);
        if (HasFatalFailure())
            return;
        if (typing) {
            startTypist();
            ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("typist"); }))
                << focusedWindow().toStdString();
            return;
        }
        // Both windows are mapped and tiled: "below" on the left half, "other"
        // on the right, with the keyboard (and so on top of the X stacking,
        // until the panel goes back above it).
        ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("other"); }))
            << compositor->swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree") }).toStdString();
        ASSERT_TRUE(waitFor(QStringLiteral("keyboard in other"))) << transcript();
    }

    std::string connectInput() override { return input.connect(compositor->waylandSocket.toStdString()); }

    // The title of the window that has the compositor's keyboard focus.
    QString focusedWindow() const
    {
        const QJsonObject tree = QJsonDocument::fromJson(
            compositor->swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree") }).toUtf8())
                                     .object();
        std::function<QString(const QJsonObject&)> find = [&](const QJsonObject& node) -> QString {
            if (node.value(QStringLiteral("focused")).toBool())
                return node.value(QStringLiteral("name")).toString();
            for (const char* children : { "nodes", "floating_nodes" }) {
                for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
                    if (const QString name = find(child.toObject()); !name.isEmpty())
                        return name;
                }
            }
            return {};
        };
        return find(tree);
    }
};

TEST_F(NotchPanelWayland, TheNotchIsAtTheTopCentreOnEveryWorkspaceAndClicksBesideItReachTheWindowBelow)
{
    start();
    if (IsSkipped() || HasFatalFailure())
        return;
    // The notch, not the window the compositor tiled there, takes the click.
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    EXPECT_EQ(focusedWindow(), QStringLiteral("other"));

    // Inside the panel's 1040 x 560 area but beside the expanded notch: the
    // window below gets the click and the keyboard, and the notch collapses.
    clickAt(200, 500);
    EXPECT_TRUE(waitFor(QStringLiteral("below-click 200 500"))) << transcript();
    EXPECT_TRUE(waitForState(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
    EXPECT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("below"); }))
        << focusedWindow().toStdString();

    // On another workspace, without any window, the notch is still there.
    ASSERT_TRUE(
        compositor->swaymsg({ QStringLiteral("workspace"), QStringLiteral("2") }).contains(QLatin1String("true")));
    // The compositor has taken the keyboard from the windows left behind.
    ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("2"); }))
        << focusedWindow().toStdString();
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
}

TEST_F(NotchPanelWayland, TheOpenPanelHasTheKeyboardAndGivesItBackWhenItCloses)
{
    start(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(input.type(QStringLiteral("a").toStdString()));
    ASSERT_TRUE(typistSays(QStringLiteral("typist-text a")));

    // Alt+N (through the X grab, since an X window has the keyboard) opens the
    // panel ready for typing into quick add.
    ASSERT_TRUE(pressesUntil(KEY_N, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    markTypist();
    ASSERT_TRUE(input.type("milk"));
    EXPECT_TRUE(waitFor(QStringLiteral("panel-text milk"))) << transcript();
    EXPECT_FALSE(typistGets(QStringLiteral("m"), 300));

    // Escape closes it, and the typist has the keyboard again.
    nextAction();
    ASSERT_TRUE(input.press(KEY_ESC));
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
    markTypist();
    ASSERT_TRUE(input.type("b"));
    EXPECT_TRUE(typistGets(QStringLiteral("b"))) << typistLines.join(QLatin1Char('\n')).toStdString();
    hotKeyOpensForTypingAndCloses();

    // A menu of the panel takes the keyboard while it is open and gives it back to the panel.
    ASSERT_TRUE(pressesUntil(KEY_N, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    ASSERT_TRUE(pointAtPanel(640, 400)) << transcript() << xWindows();
    nextAction();
    ASSERT_TRUE(input.click(BTN_RIGHT));
    ASSERT_TRUE(waitFor(QStringLiteral("menu shown"))) << transcript();
    nextAction();
    ASSERT_TRUE(input.press(KEY_ESC));
    ASSERT_TRUE(waitFor(QStringLiteral("menu closed"))) << transcript();
    // Escape reaches the panel (whichever of its widgets the click left with the focus) and closes it, once
    // the panel has taken the grab back from the closed menu.
    ASSERT_TRUE(escapeCloses()) << transcript();

    // A click opens the panel and gives it the keyboard too: Escape closes it.
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    ASSERT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    // The panel asks for the keyboard once the click is done; until it has it, Escape goes to the typist.
    EXPECT_TRUE(escapeCloses()) << transcript();
    markTypist();
    ASSERT_TRUE(input.type("c"));
    EXPECT_TRUE(typistGets(QStringLiteral("c"))) << typistLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(NotchPanelWayland, EveryAltNOverAnX11WindowTogglesThePanel)
{
    start(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();
    everyAltNToggles();
}

// With two layouts, US and Dvorak, the shortcut is Alt and the key that types
// N in the one in use, and follows a switch of layout; Alt and the key that
// typed N before then reaches the window that has the keyboard.
TEST_F(NotchPanelWayland, AltNIsTheKeyThatTypesNInTheActiveLayout)
{
    start(true);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(input.useUsAndDvorak());
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();
    // Alt and `key` opens the panel and closes it, and Alt and `other` reaches the typist as Alt and `letter`.
    // Until the panel has grabbed the key of the new layout, Alt and it go to the typist.
    const auto onlyTheKeyOfNIsTaken = [&](std::uint32_t key, std::uint32_t other, QChar letter) {
        ASSERT_TRUE(pressesUntil(key, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
        nextAction();
        ASSERT_TRUE(input.press(key, true));
        ASSERT_TRUE(waitFor(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
        nextAction();
        EXPECT_TRUE(typistGetsAlt(other, letter)) << typistTranscript();
        EXPECT_FALSE(saysWithin(QStringLiteral("hotkey"), 0)) << transcript();
    };
    // In Dvorak the key of L types N, and the key of N types B.
    ASSERT_TRUE(input.useLayout(1));
    onlyTheKeyOfNIsTaken(KEY_L, KEY_N, QLatin1Char('B'));
    ASSERT_TRUE(input.useLayout(0));
    onlyTheKeyOfNIsTaken(KEY_N, KEY_L, QLatin1Char('L'));
}

// sway tells X nothing of a click into a Wayland program's window: the open
// panel never keeps the keys the user then types there, however it was opened.
TEST_F(NotchPanelWayland, KeysTypedIntoAWaylandWindowAfterAClickThereNeverReachThePanel)
{
    if (!QFile::exists(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")))
        GTEST_SKIP() << "Qt's Wayland platform is missing (see scripts/packages.txt)";
    if (!whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    compositor->swaymsg({ QStringLiteral("workspace"), QStringLiteral("1") });
    startPanel(false);
    if (HasFatalFailure())
        return;
    // "below" on the left half, the Wayland typist on the right with the keyboard.
    startTypist(QStringLiteral("wayland"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("typist"); }))
        << focusedWindow().toStdString();
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();

    const auto typedGoesToTheTypist = [&](const std::string& letter) {
        nextAction();
        EXPECT_TRUE(typistTypes(letter)) << typistTranscript() << transcript();
        EXPECT_FALSE(saysWithin(QStringLiteral("panel-text ") + QString::fromStdString(letter), 300)) << transcript();
    };
    const auto startAgain = [&](const QString& state) {
        nextAction();
        child.process.write("start\n");
        return waitFor(state);
    };

    // While the Wayland program has the keyboard, the panel opens (here by a
    // second start, as sway's own shortcut for it does) without taking it:
    // X would never hear that the user clicked back into that window.
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    ASSERT_TRUE(startAgain(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    typedGoesToTheTypist("b");
    // Started again, it closes.
    ASSERT_TRUE(startAgain(QStringLiteral("state expanded=0 sticky=0"))) << transcript();

    // An X11 window has the keyboard: the panel takes it, by a second start
    // or Alt+N, and a click into the Wayland program's window gives the keys
    // back to it and closes the panel.
    for (const bool hotKey : { false, true }) {
        SCOPED_TRACE(hotKey ? "Alt+N" : "second start");
        clickAt(300, 600);
        ASSERT_TRUE(waitFor(QStringLiteral("below-click 300 600"))) << transcript();
        ASSERT_TRUE(test::waitUntil([&] { return focusedWindow() == QStringLiteral("below"); }))
            << focusedWindow().toStdString();
        if (hotKey)
            ASSERT_TRUE(pressesUntil(KEY_N, true, QStringLiteral("state expanded=1 sticky=1"))) << transcript();
        else
            ASSERT_TRUE(startAgain(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
        ASSERT_TRUE(pressesUntil(KEY_M, false, QStringLiteral("panel-text m"))) << transcript();
        nextAction();
        markTypist();
        ASSERT_TRUE(input.moveTo(960, 600, 1280, 800) && input.click());
        EXPECT_TRUE(typistSays(QStringLiteral("typist-click"))) << typistTranscript();
        EXPECT_TRUE(waitForState(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
        typedGoesToTheTypist("c");
        ASSERT_TRUE(input.type("hunter"));
        EXPECT_FALSE(saysWithin(QStringLiteral("panel-text mhunter"), 300)) << transcript();
        EXPECT_TRUE(typistGets(QStringLiteral("hunter"))) << typistTranscript();
    }
}

// The panel on XWayland inside mutter (headless), which is the window manager
// of its XWayland too, driven by the devices of a remote desktop session.

// mutter, headless, the window manager of its XWayland too, which gives the
// compositor's keyboard to no X window it does not manage.
class NotchPanelMutter : public CompositorPanel<test::MutterCompositor, test::MutterInput> {
protected:
    std::string connectInput() override { return input.connect(compositor->bus.connection()); }

    // The window that holds the keyboard for the open panel (named after the program) is the active one.
    bool keyboardSettled() override { return becomesActive(QCoreApplication::applicationName()); }
    bool keyboardBackWithTheTypist() override { return becomesActive(QStringLiteral("typist")); }

    // Whether the window named `name` is, or within 10 s becomes, the active one.
    bool becomesActive(const QString& name)
    {
        return test::waitUntil([&] {
            return xdotool({ QStringLiteral("getactivewindow"), QStringLiteral("getwindowname") }) == name;
        });
    }

    QString xdotool(const QStringList& args) const
    {
        return QString::fromUtf8(test::run(QStringLiteral("xdotool"), args, compositor->environment()).output)
            .trimmed();
    }
};

TEST_F(NotchPanelMutter, TheNotchIsAtTheTopCentreOnEveryWorkspace)
{
    startPanel(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(input.pressWith(KEY_LEFTMETA, KEY_PAGEDOWN));
    ASSERT_TRUE(test::waitUntil([&] { return xdotool({ QStringLiteral("get_desktop") }) == QStringLiteral("1"); }))
        << xdotool({ QStringLiteral("get_num_desktops") }).toStdString();
    // On another workspace, without any window, the notch is there and takes the click.
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript() << xWindows();
    EXPECT_TRUE(escapeCloses()) << transcript();
    ASSERT_TRUE(input.pressWith(KEY_LEFTMETA, KEY_PAGEUP));
    ASSERT_TRUE(test::waitUntil([&] { return xdotool({ QStringLiteral("get_desktop") }) == QStringLiteral("0"); }));
}

TEST_F(NotchPanelMutter, ClicksBesideTheOpenNotchReachTheWindowBelow)
{
    startPanel(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    EXPECT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();

    // Inside the panel's 1040 x 560 area but beside the expanded notch: the
    // window below gets the click, and the notch collapses.
    clickAt(200, 500);
    EXPECT_TRUE(waitFor(QStringLiteral("below-click 200 500"))) << transcript();
    EXPECT_TRUE(waitForState(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
}

TEST_F(NotchPanelMutter, TheOpenPanelHasTheKeyboardAndGivesItBackWhenItCloses)
{
    startPanel(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    startTypist();
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();

    // Alt+N (through the X grab, since an X window has the keyboard).
    hotKeyOpensForTypingAndCloses();
    ASSERT_TRUE(typistTypes("b")) << typistTranscript();

    // A click opens the panel and gives it the keyboard too, and a click into
    // the open panel keeps both: Escape closes it.
    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    ASSERT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    ASSERT_TRUE(pointAtPanel(640, 400)) << transcript() << xWindows();
    clickAt(640, 400);
    EXPECT_FALSE(saysWithin(QStringLiteral("state expanded=0 sticky=0"), 500)) << transcript();
    EXPECT_TRUE(escapeCloses()) << transcript();
    EXPECT_TRUE(typistTypes("c")) << typistTranscript();
}

TEST_F(NotchPanelMutter, EveryAltNOverAnX11WindowTogglesThePanel)
{
    startPanel(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    startTypist();
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();
    everyAltNToggles();
}

// A Wayland program's window had the keyboard: the open panel takes it, and a
// click into that window, which XWayland tells the panel nothing of, closes
// the panel and leaves the keyboard there.
TEST_F(NotchPanelMutter, AClickIntoAWaylandWindowClosesThePanel)
{
    if (!QFile::exists(
            QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")))
        GTEST_SKIP() << "Qt's Wayland platform is missing (see scripts/packages.txt)";
    startPanel(false);
    if (IsSkipped() || HasFatalFailure())
        return;
    startTypist(QStringLiteral("wayland"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(typistTypes("a")) << typistTranscript();

    ASSERT_TRUE(pointAtPanel(640, 10)) << transcript() << xWindows();
    clickAt(640, 10);
    ASSERT_TRUE(waitFor(QStringLiteral("state expanded=1 sticky=1"))) << transcript();
    // The panel does not close by itself as it takes the keyboard, and the
    // typist no longer has it.
    EXPECT_FALSE(saysWithin(QStringLiteral("state expanded=0 sticky=0"), 500)) << transcript();
    ASSERT_TRUE(keyboardSettled());
    markTypist();
    ASSERT_TRUE(input.type("m"));
    EXPECT_FALSE(typistGets(QStringLiteral("m"), 300)) << typistTranscript();

    // Below the open panel, into the typist's window (mutter centres it).
    nextAction();
    markTypist();
    ASSERT_TRUE(input.moveTo(640, 600, 1280, 800) && input.click());
    EXPECT_TRUE(typistSays(QStringLiteral("typist-click"))) << typistTranscript();
    EXPECT_TRUE(waitForState(QStringLiteral("state expanded=0 sticky=0"))) << transcript();
    EXPECT_TRUE(typistTypes("b")) << typistTranscript();
}

} // namespace
} // namespace halvex
