// The real program as a user meets it, on a virtual display with openbox and a
// private session bus (started once for this program and ended by their ids),
// driven with xdotool and watched through its windows and what the screen
// shows: the first start opens the welcome window; finishing it with Return
// leaves the collapsed notch; Alt+N opens the panel, Ctrl+, its Settings, and
// choosing the Paper theme there repaints the panel.

#include "support/ProgramDesktop.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The 1280 x 800 display: the collapsed notch is 192 x 24 in the middle of
// the top edge, the expanded panel 700 x 420 below it. The panel's window is
// 1040 wide at x 120; the notch's shapes are in its coordinates.
const QRect collapsedOnScreen(544, 0, 192, 24);
const QRect expandedOnScreen(290, 0, 700, 420);
// Inside its rounded corners.
const QRect panelBody = expandedOnScreen.adjusted(24, 0, -24, -24);
const QRect collapsedInWindow(424, 0, 192, 24);
const QRect expandedInWindow(170, 0, 700, 420);

int meanLightness(const QImage& image)
{
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    }
    return static_cast<int>(sum / (qint64(image.width()) * image.height()));
}

// The centre of the first 10 x 10 block drawn in the Paper theme's near-white
// grey (its swatch in Settings), in the image's coordinates.
std::optional<QPoint> paperBlock(const QImage& image)
{
    const auto paper = [&](int x, int y) {
        const QColor c(image.pixel(x, y));
        return c.red() >= 238 && c.green() >= 238 && c.blue() >= 238 && std::abs(c.red() - c.blue()) <= 4;
    };
    constexpr int side = 10;
    for (int y = 0; y + side <= image.height(); y += 2) {
        for (int x = 0; x + side <= image.width(); x += 2) {
            bool all = true;
            for (int dy = 0; dy < side && all; dy += 3) {
                for (int dx = 0; dx < side && all; dx += 3)
                    all = paper(x + dx, y + dy);
            }
            if (all)
                return QPoint(x + side / 2, y + side / 2);
        }
    }
    return std::nullopt;
}

class EndToEnd : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        s_desktop = std::make_unique<test::ProgramDesktop>();
        s_missing = s_desktop->start(test::orvaneProgram());
    }
    static void TearDownTestSuite() { s_desktop.reset(); }

protected:
    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << s_missing.toStdString();
    }

    // Whether the window shows exactly the notch in `frame` (window
    // coordinates): cut to it, and covering its body across.
    bool shapedTo(std::uint32_t window, const QRect& frame, int inset) const
    {
        const std::optional<QRegion> shape = probe().boundingShape(window);
        return shape && frame.contains(shape->boundingRect())
            && shape->contains(QRect(frame.left() + inset, frame.height() / 2, frame.width() - 2 * inset, 1));
    }

    const test::X11Probe& probe() const { return *s_desktop->probe; }

    static inline std::unique_ptr<test::ProgramDesktop> s_desktop;
    static inline QString s_missing;
};

TEST_F(EndToEnd, FirstStartWelcomesThenTheNotchOpensSettingsAndTakesATheme)
{
    const QString welcome = QStringLiteral("Welcome to Orvane");
    const QString panel = QStringLiteral("Orvane");
    test::ProgramHome home;
    test::Child program;
    ASSERT_TRUE(program.start(test::orvaneProgram(), {}, home.environment(s_desktop->env)));

    // First start: the welcome window, and no notch yet.
    const std::uint32_t welcomeWindow = s_desktop->waitForWindow(welcome);
    ASSERT_NE(welcomeWindow, 0u) << program.process.readAllStandardError().toStdString();
    EXPECT_FALSE(s_desktop->windowShown(panel));

    // Return presses the primary button on each of the four pages.
    // Tried again while the window manager may still be taking the new window in.
    ASSERT_TRUE(test::waitUntil([&] {
        return s_desktop->act(
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(welcomeWindow) });
    }));
    ASSERT_TRUE(s_desktop->act({ QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("Return"),
        QStringLiteral("Return"), QStringLiteral("Return") }));

    // Finished: recorded, the window gone and the collapsed notch drawn.
    EXPECT_TRUE(test::waitUntil([&] { return home.preferences().value(QStringLiteral("onboardingDone")).toBool(); }))
        << QJsonDocument(home.preferences()).toJson().toStdString();
    const std::uint32_t notch = s_desktop->waitForWindow(panel);
    ASSERT_NE(notch, 0u) << program.process.readAllStandardError().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !s_desktop->windowShown(welcome); }));
    EXPECT_TRUE(test::waitUntil([&] { return shapedTo(notch, collapsedInWindow, 6); })) << "collapsed";
    // Drawn in the Midnight theme: black, not the display's grey background.
    EXPECT_TRUE(test::waitUntil([&] {
        return meanLightness(probe().grab(collapsedOnScreen.adjusted(8, 2, -8, -2))) < 30;
    })) << meanLightness(probe().grab(collapsedOnScreen));

    // Alt+N from anywhere opens the panel.
    ASSERT_TRUE(s_desktop->act({ QStringLiteral("key"), QStringLiteral("alt+n") }));
    ASSERT_TRUE(test::waitUntil([&] { return shapedTo(notch, expandedInWindow, 14); })) << "expanded";
    // Grown to its full size, in the Midnight theme.
    EXPECT_TRUE(test::waitUntil([&] { return meanLightness(probe().grab(panelBody)) < 60; }))
        << meanLightness(probe().grab(panelBody));
    const int darkPanel = meanLightness(probe().grab(panelBody));
    EXPECT_FALSE(paperBlock(probe().grab(expandedOnScreen))) << "Home shows no theme swatches";

    // Ctrl+, shows Settings: the theme swatches, among them Paper's.
    ASSERT_TRUE(s_desktop->act({ QStringLiteral("key"), QStringLiteral("ctrl+comma") }));
    std::optional<QPoint> swatch;
    ASSERT_TRUE(test::waitUntil([&] { return (swatch = paperBlock(probe().grab(expandedOnScreen))).has_value(); }))
        << "Settings with the theme swatches";

    // Choosing Paper stores it and the whole panel repaints light.
    const QPoint at = expandedOnScreen.topLeft() + *swatch;
    ASSERT_TRUE(s_desktop->act({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") }));
    EXPECT_TRUE(test::waitUntil([&] {
        return home.preferences().value(QStringLiteral("theme")).toString() == QStringLiteral("paper");
    })) << QJsonDocument(home.preferences()).toJson().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return meanLightness(probe().grab(panelBody)) > 170; }))
        << "from " << darkPanel << " to " << meanLightness(probe().grab(panelBody));
    EXPECT_EQ(program.process.state(), QProcess::Running) << program.process.readAllStandardError().toStdString();
}

} // namespace
} // namespace halvex
