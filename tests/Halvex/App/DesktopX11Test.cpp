// The notch panel on a real X server (Xvfb with openbox, started once for this
// program): without a compositing manager only the drawn notch shows, with one
// (xcompmgr, started and ended by the test) all of the window does, its clear
// parts blended; a dock with a top strut pushes the notch below it; and under a
// Wayland session the program runs through XWayland. The panel runs in a child
// test process on the virtual display, which reports its window and its state.

#include "Halvex/App/NotchPanelHost.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Services/Services.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/X11Probe.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace halvex {
namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Runs only as the child of the tests below: the panel as the program builds
// it, on this session's display, until the parent ends it.
TEST(DesktopX11Child, Runs)
{
    if (!qEnvironmentVariableIsSet("HALVEX_DESKTOP_CHILD"))
        GTEST_SKIP() << "runs only as the child of DesktopX11 tests";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    NotchViewModel vm{ prefs, Scheduler::main() };
    FakeUrlOpener urls;
    Services services{ ServiceEnvironment{ prefs, Clock::system(), Scheduler::main(),
        [] { return Calendar::make("UTC"); }, home.path() / "data", nullptr, urls, std::nullopt, QStringLiteral("1.0"),
        test::fakePlatformProviders() } };
    LiveActivity activity;
    NotchPanelHost host(vm, services, activity, prefs, NotchPlatform::forDisplay());
    report(QStringLiteral("window %1").arg(host.controller().panel().winId()));
    QString last;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QString state = QStringLiteral("state expanded=%1").arg(vm.expanded() ? 1 : 0);
        if (state != last) {
            last = state;
            report(state);
        }
    });
    poll.start(20);
    test::waitUntil([] { return false; }, 120'000);
}

// The 1280 x 800 display. The panel's window is 1040 wide at x 120; in it the
// collapsed notch is 192 x 24 at x 424, the expanded one 700 x 420 at x 170.
const QRect collapsedNotch(424, 0, 192, 24);
const QRect expandedNotch(170, 0, 700, 420);

class DesktopX11 : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        for (const char* program : { "Xvfb", "openbox", "xdotool" }) {
            if (!test::haveProgram(program)) {
                s_missing = QStringLiteral("%1 is missing (see scripts/packages.txt)").arg(QLatin1String(program));
                return;
            }
        }
        s_display = std::make_unique<test::VirtualDisplay>();
        if (!s_display->start()) {
            s_missing = QStringLiteral("Xvfb could not start");
            return;
        }
        s_env = QProcessEnvironment::systemEnvironment();
        s_env.insert(QStringLiteral("DISPLAY"), s_display->display);
        s_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        s_windowManager = std::make_unique<test::Child>();
        test::X11Probe probe(s_display->display);
        if (!s_windowManager->start(QStringLiteral("openbox"), {}, s_env) || !probe.connected()
            || !test::waitUntil([&] { return probe.workAreaTop().has_value(); })) {
            s_missing = QStringLiteral("openbox could not start");
            return;
        }
    }
    static void TearDownTestSuite()
    {
        s_windowManager.reset();
        s_display.reset();
    }

protected:
    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << s_missing.toStdString();
        probe = std::make_unique<test::X11Probe>(s_display->display);
    }

    // Starts the panel and answers its window.
    std::uint32_t startPanel()
    {
        QProcessEnvironment env = s_env;
        env.insert(QStringLiteral("HALVEX_DESKTOP_CHILD"), QStringLiteral("1"));
        if (!child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=DesktopX11Child.Runs") }, env))
            return 0;
        const QString line = waitForPrefix(QStringLiteral("window "));
        return line.isEmpty() ? 0 : line.mid(7).toUInt();
    }

    // The first line of the child's that starts with `prefix`, or empty.
    QString waitForPrefix(const QString& prefix, int ms = 30'000)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            for (const QString& line : std::as_const(seen)) {
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || child.process.state() == QProcess::NotRunning)
                return {};
            child.process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            while (child.process.canReadLine())
                seen << QString::fromUtf8(child.process.readLine()).trimmed();
        }
    }

    // Whether the window shows exactly the notch in `frame`: cut to it, and
    // covering its body across.
    bool shapedTo(std::uint32_t window, const QRect& frame, int inset) const
    {
        const std::optional<QRegion> shape = probe->boundingShape(window);
        return shape && frame.contains(shape->boundingRect())
            && shape->contains(QRect(frame.left() + inset, frame.height() / 2, frame.width() - 2 * inset, 1));
    }

    static inline std::unique_ptr<test::VirtualDisplay> s_display;
    static inline std::unique_ptr<test::Child> s_windowManager;
    static inline QProcessEnvironment s_env;
    static inline QString s_missing;

    std::unique_ptr<test::X11Probe> probe;
    test::Child child;
    QStringList seen;
};

TEST_F(DesktopX11, OnlyTheDrawnNotchShowsWithoutACompositor)
{
    if (!test::haveProgram("xcompmgr"))
        GTEST_SKIP() << "xcompmgr is missing (see scripts/packages.txt)";
    const std::uint32_t window = startPanel();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(test::waitUntil([&] { return shapedTo(window, collapsedNotch, 6); })) << "collapsed";

    // Hovering expands it; the shape follows the notch as it grows.
    ASSERT_TRUE(test::run(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("639"), QStringLiteral("10"),
            QStringLiteral("mousemove_relative"), QStringLiteral("1"), QStringLiteral("0") },
        s_env)
                    .succeeded());
    ASSERT_FALSE(waitForPrefix(QStringLiteral("state expanded=1")).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return shapedTo(window, expandedNotch, 14); })) << "expanded";

    // A compositing manager starts: the whole window shows, blended.
    test::Child compositor;
    ASSERT_TRUE(compositor.start(QStringLiteral("xcompmgr"), {}, s_env));
    EXPECT_TRUE(test::waitUntil([&] { return !probe->boundingShape(window).has_value(); })) << "with xcompmgr";
    // And stops again.
    compositor.stop();
    EXPECT_TRUE(test::waitUntil([&] { return shapedTo(window, expandedNotch, 14); })) << "after xcompmgr";
}

// xcompmgr -c draws shadows: with it running before the panel's window is
// first mapped, nothing but the notch shows, the rest of the window not even
// as a shadow.
TEST_F(DesktopX11, NoShadowWhenTheCompositorWasThereFirst)
{
    if (!test::haveProgram("xcompmgr"))
        GTEST_SKIP() << "xcompmgr is missing (see scripts/packages.txt)";
    test::Child compositor;
    ASSERT_TRUE(compositor.start(QStringLiteral("xcompmgr"), { QStringLiteral("-c") }, s_env));
    auto pixel = [&](int x, int y) -> std::optional<QRgb> {
        const QImage image = probe->grab(QRect(x, y, 1, 1));
        return image.isNull() ? std::nullopt : std::optional<QRgb>(image.pixel(0, 0) & 0xffffff);
    };
    // Where the panel never is, the desktop as the compositor paints it.
    const QPoint far(40, 760);
    ASSERT_TRUE(test::waitUntil([&] { return pixel(far.x(), far.y()) == QRgb(0x808080); }))
        << "xcompmgr paints the bare desktop grey";

    const std::uint32_t window = startPanel();
    ASSERT_NE(window, 0u);
    // On the screen: the window is at x 120.
    const QPoint notch = collapsedNotch.center() + QPoint(120, 0);
    const QPoint underNotch(notch.x(), 300); // in the window, below the notch
    const QPoint beside(300, 100); // in the window, beside the notch
    ASSERT_TRUE(test::waitUntil([&] { return pixel(notch.x(), notch.y()) == QRgb(0); })) << "the notch shows";
    EXPECT_TRUE(test::waitUntil([&] {
        return pixel(underNotch.x(), underNotch.y()) == pixel(far.x(), far.y())
            && pixel(beside.x(), beside.y()) == pixel(far.x(), far.y());
    })) << "no shadow: "
        << std::hex << pixel(underNotch.x(), underNotch.y()).value_or(0);
    compositor.stop();
}

TEST_F(DesktopX11, TheNotchHangsBelowATopDockAndFollowsIt)
{
    const std::uint32_t window = startPanel();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(test::waitUntil([&] { return probe->geometry(window).topLeft() == QPoint(120, 0); }))
        << probe->geometry(window).y();

    probe->addTopDock(1280, 40);
    EXPECT_TRUE(test::waitUntil([&] { return probe->geometry(window).topLeft() == QPoint(120, 40); }))
        << probe->geometry(window).y();
    probe->removeDock();
    EXPECT_TRUE(test::waitUntil([&] { return probe->geometry(window).topLeft() == QPoint(120, 0); }))
        << probe->geometry(window).y();
}

// With QT_QPA_PLATFORM=wayland inherited and an X display there, the program
// runs on X (through XWayland in a Wayland session), and a signal ends it in order.
TEST_F(DesktopX11, RunsOnXWhenWaylandIsInheritedAndEndsOnASignal)
{
    test::TempHome home;
    QProcessEnvironment env = s_env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-orvane-test"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((home.path() / "data").string()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((home.path() / "config").string()));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.path().string()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    test::Child program;
    ASSERT_TRUE(program.start(test::orvaneProgram(), {}, env));
    const auto onDisplay = [&] {
        const test::RunResult search = test::run(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(program.process.processId()) }, s_env);
        return search.succeeded() && !search.output.isEmpty();
    };
    EXPECT_TRUE(test::waitUntil(onDisplay, 30'000)) << "no window of the program on the X display";
    ASSERT_EQ(::kill(static_cast<pid_t>(program.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.process.waitForFinished(10'000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
}

} // namespace
} // namespace halvex
