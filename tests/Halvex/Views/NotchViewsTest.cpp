/*
 * Tests the notch's views without a desktop session's real services: geometry and text helpers are
 * checked on their own, the widgets through a fixture. The fixture wires a manual clock, a manual
 * scheduler, fake providers and a temporary home into one Services object, and the view model,
 * live activity and tab table feed the views built on top. A test changes that state, announces it
 * where the source is a callback, lets Qt deliver its events, and then reads the widgets' getters,
 * their geometry or the pixels they draw. Time moves only through the scheduler, and tests that
 * count or collect paints first let the initial paints pass.
 */
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/CollapsedView.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ExpandedView.h"
#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/Media/EqualizerBars.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/NotchShape.h"
#include "Halvex/Views/Spring.h"
#include "Halvex/Views/TodayStats.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/Drawn.h"
#include "support/HeldReading.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace halvex {
namespace {

// Reads the literals as UTF-8, because one expected list holds en dashes, which a Latin-1 reading
// would turn into three characters each.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

// An unknown id does not fail here but gives the first theme, so a misspelt id shows up as a wrong
// colour in the caller. The result refers into the list that Theme::all() hands out.
const Theme& themeNamed(const QString& id)
{
    for (const Theme& theme : Theme::all()) {
        if (theme.id == id)
            return theme;
    }
    return Theme::all().front();
}

// Compares the path element by element. With radii 6 and 10 in a 202 x 32 frame the body runs from
// x = 6 to x = 196, and the bottom curves start at y = 32 - 10 = 22.
TEST(NotchShape, PathFollowsTheEarsBodyAndBottomCorners)
{
    const QPainterPath path = NotchShape{ 6, 10 }.path(QRectF(0, 0, 202, 32));
    // move, then (control, end) pairs of the four curves with the lines between.
    struct Element {
        QPainterPath::ElementType type;
        QPointF point;
    };
    // Qt stores a quadratic curve as a cubic whose two controls lie 2/3 of the way from each end
    // to the quadratic's control. For the bottom left corner, from (6,22) over (6,32) to (16,32),
    // that gives y = 22 + 6.6667 = 28.6667 and x = 16 - 6.6667 = 9.3333.
    const Element expected[] = {
        { QPainterPath::MoveToElement, { 0, 0 } },
        { QPainterPath::CurveToElement, { 4, 0 } }, // the quadratic (6,0) as a cubic: 2/3 towards the control
        { QPainterPath::CurveToDataElement, { 6, 2 } },
        { QPainterPath::CurveToDataElement, { 6, 6 } },
        { QPainterPath::LineToElement, { 6, 22 } },
        { QPainterPath::CurveToElement, { 6, 28.6667 } },
        { QPainterPath::CurveToDataElement, { 9.3333, 32 } },
        { QPainterPath::CurveToDataElement, { 16, 32 } },
        { QPainterPath::LineToElement, { 186, 32 } },
        { QPainterPath::CurveToElement, { 192.6667, 32 } },
        { QPainterPath::CurveToDataElement, { 196, 28.6667 } },
        { QPainterPath::CurveToDataElement, { 196, 22 } },
        { QPainterPath::LineToElement, { 196, 6 } },
        { QPainterPath::CurveToElement, { 196, 2 } },
        { QPainterPath::CurveToDataElement, { 198, 0 } },
        { QPainterPath::CurveToDataElement, { 202, 0 } },
    };
    // Elements after the listed ones are allowed, such as a closing line. The assertion stops the
    // test before elementAt() could be asked for an index that does not exist.
    ASSERT_GE(path.elementCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        EXPECT_EQ(e.type, expected[i].type) << i;
        EXPECT_NEAR(e.x, expected[i].point.x(), 1e-3) << i;
        EXPECT_NEAR(e.y, expected[i].point.y(), 1e-3) << i;
    }
    // The top edge spans the frame; the body is 2 x 6 narrower.
    EXPECT_TRUE(path.contains(QPointF(100, 1)));
    // Below the ear the body starts at x = 6, so x = 3 is outside at y = 20 although it is under
    // the top edge.
    EXPECT_FALSE(path.contains(QPointF(3, 20)));
    EXPECT_TRUE(path.contains(QPointF(7, 20)));
    // The corner's curve passes through (8.5, 29.5) at its middle, and this point lies beyond it
    // towards the frame's corner.
    EXPECT_FALSE(path.contains(QPointF(7.5, 31.5))); // outside the rounded bottom corner
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 202, 32));
}

TEST(NotchShape, GradientStops)
{
    // The two middle stops are fractions of the expanded height: black ends at three quarters of
    // the header band, and the theme's top colour is reached 0.06 below the band. For midnight the
    // band is 30, not 24, so black ends at 22.5 / 370 = 0.0608 and the top colour comes at 0.0811
    // + 0.06 = 0.1411.
    struct Case {
        QString theme;
        qreal expandedHeight;
        qreal notchHeight;
        qreal blackEnd;
        qreal topAt;
    };
    const Case cases[] = {
        { QStringLiteral("ocean"), 420, 32, 0.75 * 32 / 420, 32.0 / 420 + 0.06 }, // 0.0571, 0.1362
        { QStringLiteral("midnight"), 370, 24, 0.75 * 30 / 370, 30.0 / 370 + 0.06 }, // a band of at least 30
        { QStringLiteral("sand"), 500, 32, 0.75 * 32 / 500, 32.0 / 500 + 0.06 },
    };
    for (const Case& c : cases) {
        const Theme& theme = themeNamed(c.theme);
        const GradientStops stops = panelGradientStops(theme, c.expandedHeight, c.notchHeight);
        // Has to be an assertion, since the lines below index up to the fourth stop.
        ASSERT_EQ(stops.size(), 4u);
        EXPECT_EQ(stops[0], std::make_pair(qreal(0), NamedColor::black()));
        EXPECT_NEAR(stops[1].first, c.blackEnd, 1e-9);
        EXPECT_EQ(stops[1].second, NamedColor::black());
        EXPECT_NEAR(stops[2].first, c.topAt, 1e-9);
        EXPECT_EQ(stops[2].second, theme.top);
        EXPECT_EQ(stops[3], std::make_pair(qreal(1), theme.bottom));
    }
    // Written-out results beside the table's formulas, so a mistake made in both the formula and
    // the code would still be noticed.
    EXPECT_NEAR(panelGradientStops(themeNamed(QStringLiteral("ocean")), 420, 32)[1].first, 0.0571, 1e-4);
    EXPECT_NEAR(panelGradientStops(themeNamed(QStringLiteral("ocean")), 420, 32)[2].first, 0.1362, 1e-4);
    EXPECT_EQ(headerBand(24), 30);
    EXPECT_EQ(headerBand(32), 32);
}

// A focus session, running or paused, comes before playing music, and music before an agent's
// session. The slot shown and the live flag are separate answers, and the unknown asker is the
// case where they differ.
TEST(LiveActivity, PrecedenceOfWhatTheCollapsedNotchShows)
{
    using S = AgentActivity::Status;
    const AgentActivity none;
    // The session is optional: the slot needs one to name, while the flag after it can make the
    // notch live without any session.
    const AgentActivity working{ true, AgentActivity::Session{ AgentActivity::Kind::codex, S::working }, false };
    const AgentActivity unknownAsker{ true, std::nullopt, true }; // a question of a session the hub does not know
    const MediaActivity playing{ true, true, {} };
    const MediaActivity pausedTrack{ false, false, {} };
    struct Case {
        FocusState focus;
        MediaActivity media;
        AgentActivity agents;
        ActivitySlot shows;
        bool live;
    };
    // In the second row all three sources are active and focus wins. Taking focus away leaves
    // music, and taking music away leaves the agent. In the last row the first media flag alone is
    // not enough to be live.
    const Case cases[] = {
        { FocusState::idle, pausedTrack, none, ActivitySlot::none, false },
        { FocusState::running, playing, working, ActivitySlot::focus, true },
        { FocusState::paused, pausedTrack, none, ActivitySlot::focus, true },
        { FocusState::idle, playing, working, ActivitySlot::music, true },
        { FocusState::idle, pausedTrack, working, ActivitySlot::agent, true },
        { FocusState::idle, pausedTrack, unknownAsker, ActivitySlot::none, true }, // widened, but empty
        { FocusState::idle, MediaActivity{ true, false, {} }, none, ActivitySlot::none, false }, // no track known
    };
    for (const Case& c : cases) {
        const LiveActivityState state{ { c.focus, QStringLiteral("25:00") }, c.media, c.agents, std::nullopt };
        EXPECT_EQ(activityToShow(state), c.shows) << static_cast<int>(c.focus);
        EXPECT_EQ(hasLiveActivity(state), c.live) << static_cast<int>(c.focus);
    }
    // Services that are not there read as nothing to show.
    LiveActivity activity;
    // A default LiveActivity has no callbacks set, so reading it must cope with empty functions.
    EXPECT_FALSE(activity.isLive());
    // The callback is asked on each read: the new source counts at once, without an announcement.
    activity.agents = [&] { return working; };
    EXPECT_TRUE(activity.isLive());
    EXPECT_EQ(activityToShow(activity.current()), ActivitySlot::agent);
}

TEST(TodayStats, FocusTimeTexts)
{
    // Seconds are cut off, never rounded up: 3599 gives 59m, not 1h 0m. From one hour on the
    // minutes are written even when they are zero, and 36000 shows that hours may have two digits.
    const std::pair<std::int64_t, const char*> cases[]
        = { { 0, "0m" }, { 59, "0m" }, { 3599, "59m" }, { 3600, "1h 0m" }, { 5400, "1h 30m" }, { 36000, "10h 0m" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(focusTimeText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(Icons, EverySymbolTheNotchNamesExistsAndRecolours)
{
    QStringList needed;
    // Taking the names from the tab table makes a newly added tab subject to this check without a
    // change here.
    for (NotchTab tab : NotchTabs::all())
        needed << NotchTabs::icon(tab);
    needed << QStringLiteral("pause.fill") << QStringLiteral("asterisk")
           << QStringLiteral("chevron.left.forwardslash.chevron.right") << QStringLiteral("checkmark.circle")
           << QStringLiteral("hourglass") << QStringLiteral("flame") << QStringLiteral("music.note")
           << QStringLiteral("rectangle.topthird.inset.filled");
    // A plain expectation, so one run reports every missing symbol rather than only the first.
    for (const QString& name : needed)
        EXPECT_TRUE(Icons::has(name)) << name.toStdString();
    EXPECT_FALSE(Icons::has(QStringLiteral("no.such.symbol")));
    // An unknown name gives a null pixmap, which callers can test for, not a blank picture of the
    // size asked for.
    EXPECT_TRUE(Icons::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::white).isNull());

    const QImage image = Icons::pixmap(QStringLiteral("house"), 16, QColor(255, 0, 0)).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16));
    int painted = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels are compared, because the smoothed edges are partly
            // transparent and their stored colour may be off by rounding.
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), QColor(255, 0, 0).rgb());
            }
        }
    }
    // Without this floor a blank image would pass, as the loop would have compared nothing.
    EXPECT_GT(painted, 10);

    // The status item's icon: the same symbol at every small size, in the colour asked for.
    const QIcon status = Icons::icon(QStringLiteral("rectangle.topthird.inset.filled"), Qt::white);
    EXPECT_EQ(status.availableSizes(),
        (QList<QSize>{ { 16, 16 }, { 22, 22 }, { 24, 24 }, { 32, 32 }, { 48, 48 }, { 64, 64 } }));
    const QImage small = status.pixmap(22).toImage();
    // One opaque white pixel is enough: it proves that the small size is drawn at all and in the
    // colour given.
    bool white = false;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            white = white || small.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol"), Qt::white).isNull());
}

TEST(Spring, SettlesOnItsTargetWithASmallOvershoot)
{
    // The spring may pass its target, but by less than 2 percent, so an animated size swings only
    // slightly too far before it rests.
    const Spring spring{ 0.38, 0.82 };
    EXPECT_EQ(spring.progress(0), 0);
    EXPECT_GT(spring.progress(0.19), 0.5);
    double peak = 0;
    // Steps of 5 ms are fine enough to come close to the peak, whose exact time the test does not
    // need to know.
    for (double t = 0; t < 1; t += 0.005)
        peak = std::max(peak, spring.progress(t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02);
    // At the settling time the value must be within a thousandth of the target, so an animation
    // that stops there makes no visible jump.
    EXPECT_NEAR(spring.progress(spring.settlingTime()), 1, 1e-3);
    EXPECT_LT(spring.settlingTime(), 0.7);
}

// Shared state for the view tests. The members are built in the order they are declared and
// destroyed in reverse, and several take references or pointers to earlier ones, so their order
// must be kept: home before prefs, clock before scheduler, prefs and scheduler before vm, all of
// these and urls before services.
class NotchViewTest : public ::testing::Test {
protected:
    // Runs while services is being constructed, so it may use only members declared above that
    // one. Tests call it again to make a second Services over the same preferences and data
    // folder. The fixed UTC calendar keeps day boundaries independent of the machine's time zone.
    ServiceEnvironment environment()
    {
        return ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); }, home.path() / "data",
            nullptr, urls, std::nullopt, QStringLiteral("1.0"), test::fakePlatformProviders() };
    }
    // Puts the pointer on a header icon; answers the name that shows for it.
    static HoverName* hoverOver(const ExpandedView& view, TabIcon* icon)
    {
        // The event is sent straight to the icon, so the result does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), icon->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(icon, &enter);
        // Names are matched by title. The search follows object ownership, so it also finds a name
        // that is a window of its own as long as the view is among its ancestors.
        for (HoverName* candidate : view.findChildren<HoverName*>()) {
            if (candidate->title() == icon->title())
                return candidate;
        }
        // Callers assert on the result before using it.
        return nullptr;
    }
    // A task completed now.
    void addDoneTask()
    {
        // The completion time comes from the manual clock, the same one the figures for today are
        // measured against, and each call makes a task with its own id.
        TaskItem done;
        done.id = QUuid::createUuid();
        done.title = QStringLiteral("Done");
        done.done = true;
        done.completedAt = clock.now();
        done.createdAt = clock.now();
        services.store().mutate([&](AppData& data) { data.tasks.push_back(done); });
    }
    // The tab must be in the table, as the search result is dereferenced directly. The reference
    // stays good while no rows are added to or removed from tabs.
    TabDescriptor& row(NotchTab tab)
    {
        return *std::find_if(tabs.begin(), tabs.end(), [tab](const TabDescriptor& r) { return r.tab == tab; });
    }

    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    // The clock starts at 22:13:20 UTC, which leaves 6400 seconds until midnight. The midnight
    // test counts on this value.
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    NotchViewModel vm{ prefs, scheduler };
    Services services{ environment() };
    // Refers into services, so a test that builds its own Services has to take the theme manager
    // from that one instead.
    ThemeManager& themes = services.themes();
    LiveActivity activity;
    ViewContext context{ vm, services };
    // A copy of the program's tab table that tests may change.
    std::vector<TabDescriptor> tabs = tabTable();
};

// The steps build on each other: each starts from the state the previous one left, so they cannot
// be reordered or run alone.
TEST_F(NotchViewTest, RootLookFollowsTheState)
{
    NotchRootView root(context, activity, tabs);
    // Without animation the current look reaches the target at once, which lets the loop compare
    // both directly after each step.
    root.setAnimated(false);
    root.resize(1040, 560);
    FocusActivity focus;
    // The callback reads the local variable, so changing focus has no effect on the view until
    // activity.announce() makes it look again.
    activity.focus = [&] { return focus; };

    struct Step {
        const char* what;
        std::function<void()> act;
        // Holds the size, the top and bottom radii and four further numbers. Glass turns the last
        // three from 1, 1, 0 to 0, 0, 1, and closing the panel brings back the plain collapsed
        // look although glass is still the chosen style.
        NotchLook look;
        NotchRootView::Content content;
    };
    // The widened notch measures 330 = 202 + 2 x 64, one slot of 64 on each side, with the shape
    // unchanged.
    const Step steps[] = {
        { "collapsed, nothing live", [] {}, { { 202, 32 }, { 6, 10 }, 0, 1, 0, 0 }, NotchRootView::Content::collapsed },
        { "paused focus session widens it",
            [&] {
                focus.state = FocusState::paused;
                activity.announce();
            },
            { { 330, 32 }, { 6, 10 }, 0, 1, 0, 0 }, NotchRootView::Content::collapsed },
        { "peek",
            [&] {
                // The session ends first, so the look that follows comes from the peek alone.
                focus.state = FocusState::idle;
                activity.announce();
                vm.setPeek(Clip{ QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), Date{} });
            },
            { { 400, 98 }, { 6, 18 }, 0, 1, 0, 0 }, NotchRootView::Content::peek },
        { "expanded, solid",
            [&] {
                // The peek is cleared before expanding, otherwise it would still be set when a
                // later step collapses the panel.
                vm.setPeek(std::nullopt);
                vm.setExpanded(true);
            },
            { { 700, 420 }, { 14, 24 }, 0.45, 1, 1, 0 }, NotchRootView::Content::expanded },
        { "expanded, glass", [&] { themes.setTopBar(TopBarStyle::glass); }, { { 700, 420 }, { 14, 24 }, 0.45, 0, 0, 1 },
            NotchRootView::Content::expanded },
        { "collapsed with the glass preference: black base", [&] { vm.setExpanded(false); },
            { { 202, 32 }, { 6, 10 }, 0, 1, 0, 0 }, NotchRootView::Content::collapsed },
        { "large panel",
            [&] {
                // The size is chosen while collapsed and must show when the panel opens. Solid
                // comes last, so the final look also proves the way back from glass.
                vm.setPanelSize(PanelSize::large);
                vm.setExpanded(true);
                themes.setTopBar(TopBarStyle::solid);
            },
            { { 800, 500 }, { 14, 24 }, 0.45, 1, 1, 0 }, NotchRootView::Content::expanded },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(root.targetLook(), step.look) << step.what;
        EXPECT_EQ(root.currentLook(), step.look) << step.what;
        EXPECT_EQ(root.content(), step.content) << step.what;
        // The notch is centred at the top edge: a width of 202 starts at (1040 - 202) / 2 = 419,
        // and one of 700 at 170.
        EXPECT_EQ(root.notchFrame(),
            QRectF((1040 - step.look.size.width()) / 2, 0, step.look.size.width(), step.look.size.height()))
            << step.what;
        // Content is inset by the top radius on each side.
        EXPECT_EQ(
            root.contentView()->geometry().width(), qRound(step.look.size.width() - 2 * step.look.shape.topRadius))
            << step.what;
    }
}

// The panel's window is much larger than the notch: a change of the notch
// repaints what it covered and what it covers, not the whole window.
TEST_F(NotchViewTest, RootRepaintsOnlyWhereTheNotchWasAndIs)
{
    NotchRootView root(context, activity, tabs);
    root.setAnimated(false);
    root.resize(1040, 560);
    root.show();
    // The first showing paints the whole window. It has to be over before a case starts, or that
    // paint would be counted as the case's own.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QApplication::processEvents();

    // Adds up the regions of the widget's paint events, in the widget's own coordinates, so they
    // compare directly with the rectangles below. Its destruction takes it off the widget again,
    // which lets each case start with an empty region.
    class PaintedRegion : public QObject {
    public:
        explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
        QRegion region;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                region |= static_cast<QPaintEvent*>(event)->region();
            // The event is only observed: returning true would keep the widget from painting.
            return false;
        }
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        QRect within; // the notch before and after, its shadow and a pixel around
    };
    // The peek of 400 starts at (1040 - 400) / 2 = 320. The open panel starts at 170, and its
    // shadow reaches 36 to each side and 36 + 8 below, which with the extra pixel gives x = 133, a
    // width of 774 and a height of 465. Closing uses the same rectangle, because the area the
    // panel leaves must be repainted too.
    const Case cases[] = {
        { "a peek grows from the collapsed notch",
            [&] {
                vm.setPeek(Clip{ QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), Date{} });
            },
            QRect(320 - 1, 0, 400 + 2, 98 + 1) },
        { "the panel opens with its shadow",
            [&] {
                vm.setPeek(std::nullopt);
                vm.setExpanded(true);
            },
            QRect(170 - 36 - 1, 0, 700 + 72 + 2, 420 + 36 + 8 + 1) },
        { "and closes again", [&] { vm.setExpanded(false); }, QRect(170 - 36 - 1, 0, 700 + 72 + 2, 420 + 36 + 8 + 1) },
    };
    for (const Case& c : cases) {
        PaintedRegion painted(&root);
        c.act();
        // Updates are gathered by Qt and painted from the event loop, so nothing has been recorded
        // until this returns.
        QApplication::processEvents();
        EXPECT_FALSE(painted.region.isEmpty()) << c.what;
        EXPECT_TRUE(c.within.contains(painted.region.boundingRect()))
            << c.what << ": " << painted.region.boundingRect().x() << "," << painted.region.boundingRect().y() << " "
            << painted.region.boundingRect().width() << "x" << painted.region.boundingRect().height();
    }
}

// With glass and no blur, whatever lies below the panel shows through the
// header's band. Over the worst of it, a white page, every figure of the
// header, as drawn, keeps 4.5:1 against the band around it.
TEST_F(NotchViewTest, HeaderTextReadsOverGlassOnAWhitePage)
{
    // Gives each figure a value other than zero: one task, 25 minutes and a streak of one. A
    // streak of zero would be drawn in a fainter white instead of orange.
    addDoneTask();
    services.store().logFocus(FocusSession{ clock.now(), 1500, QString() });
    themes.setTopBar(TopBarStyle::glass);
    NotchRootView root(context, activity, tabs);
    root.setAnimated(false);
    root.resize(1040, 560);
    vm.setExpanded(true);
    root.show();
    QApplication::processEvents();
    QImage image(root.size(), QImage::Format_ARGB32);
    // The white fill plays the page below the panel. The root is drawn over it, so what its glass
    // lets through ends up in the sampled colours.
    image.fill(Qt::white);
    root.render(&image);

    const auto* expanded = qobject_cast<ExpandedView*>(root.contentView());
    ASSERT_NE(expanded, nullptr);
    const InsightsBar* bar = expanded->insightsBar();
    EXPECT_EQ(bar->streakColor(), NamedColor::orange()) << "the streak in its own colour";
    const QRect drawn(bar->mapTo(&root, QPoint(0, 0)), bar->size());
    // Two pixels in from the left is clear of the first symbol, which starts at 6.
    const QColor band = image.pixelColor(drawn.left() + 2, drawn.center().y()); // in the bar's padding
    // Each figure with its symbol, from the bar's padding, 10 points apart.
    const QFont font = scaledFont(11, 1.0, QFont::Medium);
    const QStringList icons
        = { QStringLiteral("checkmark.circle"), QStringLiteral("hourglass"), QStringLiteral("flame") };
    // The walk repeats the bar's own layout: padding of 6, each label's width in the bar's font,
    // then a gap of 10. A change to that layout has to be made here too, or the columns searched
    // would belong to the wrong figure.
    qreal x = drawn.left() + 6;
    for (int i = 0; i < 3; ++i) {
        const qreal width = CompactLabel::width(icons[i], bar->texts()[i], font);
        // 1 is the lowest contrast ratio there is, that of two equal colours. The best pixel
        // counts, since the smoothed edges of a stroke are paler than its core.
        double best = 1;
        for (int px = qFloor(x); px < qCeil(x + width); ++px) {
            for (int py = drawn.top(); py <= drawn.bottom(); ++py)
                best = std::max(best, contrastRatio(image.pixelColor(px, py), band));
        }
        EXPECT_GE(best, 4.5) << bar->texts()[i].toStdString();
        x += width + 10;
    }
}

TEST_F(NotchViewTest, RootSetsThemeAndTextScaleForEverythingInside)
{
    // The preference is written before the second Services is made, so the theme has to come from
    // the stored value and not from a setter.
    prefs.setString(QStringLiteral("theme"), QStringLiteral("ocean"));
    Services withOcean(environment());
    ThemeManager& chosen = withOcean.themes();
    NotchRootView root(ViewContext(vm, withOcean), activity, tabs);
    root.setAnimated(false);
    // Read through the content view, not the root, to prove that values set on the root reach the
    // widgets inside it.
    EXPECT_EQ(ViewEnvironment::theme(root.contentView()).id, QStringLiteral("ocean"));
    chosen.setTextSize(TextSize::large);
    EXPECT_DOUBLE_EQ(ViewEnvironment::textScale(root.contentView()), 1.15);
    chosen.setThemeID(QStringLiteral("sand"));
    EXPECT_EQ(ViewEnvironment::theme(root.contentView()).id, QStringLiteral("sand"));
}

TEST_F(NotchViewTest, CollapsedViewShowsOneActivityAndATapAsksForExpansion)
{
    vm.setNotchSize({ 190, 32 });
    CollapsedView view(vm, activity);
    // The width is the notch's 190 plus 2 x 64, which puts the right slot at 318 - 64 = 254 and
    // leaves the middle for the notch itself.
    view.resize(190 + 128, 32);
    EXPECT_EQ(view.shownActivity(), ActivitySlot::none);
    EXPECT_EQ(view.leftSlot(), QRectF(0, 0, 64, 32));
    EXPECT_EQ(view.rightSlot(), QRectF(318 - 64, 0, 64, 32));

    // No callback set: a tap does nothing and nothing fails.
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(150, 10), QPointF(150, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(150, 10), QPointF(150, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The first tap comes while requestExpand is still empty, so the view must check the callback
    // before it calls it.
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    int requests = 0;
    vm.requestExpand = [&] { ++requests; };
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    // One press and release make one request, and the tap made before the callback was set is not
    // caught up on.
    EXPECT_EQ(requests, 1);

    MediaActivity media{ true, true, {} };
    activity.media = [&] { return media; };
    activity.announce();
    EXPECT_EQ(view.shownActivity(), ActivitySlot::music);
    // Music is still playing here, so the view has to replace it by the focus session and not
    // merely fill an empty slot.
    activity.focus = [] { return FocusActivity{ FocusState::running, QStringLiteral("24:59") }; };
    activity.announce();
    EXPECT_EQ(view.shownActivity(), ActivitySlot::focus);
    // It draws without trouble in every state.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
}

TEST_F(NotchViewTest, CollapsedViewMarksChangesThatDoNotReachTheDisk)
{
    vm.setNotchSize({ 190, 32 });
    CollapsedView view(vm, activity);
    // Renders the view afresh on each call and looks at the middle pixel of the mark. The bounds
    // leave room for different reds but exclude black and white, so text or an empty background
    // does not count.
    const auto markIsRed = [&] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view.render(&image);
        const QColor centre = image.pixelColor(view.storageMark().center().toPoint());
        return centre.red() > 200 && centre.green() < 120 && centre.blue() < 120;
    };
    std::optional<QString> problem;
    activity.storageProblem = [&] { return problem; };
    // Runs once at the bare notch width of 190 and once with the side slots at 318, as the mark
    // has to find a place in both layouts.
    for (const bool withActivity : { false, true }) {
        SCOPED_TRACE(withActivity ? "beside a focus session" : "alone");
        view.resize(withActivity ? 190 + 128 : 190, 32);
        // The flag is captured by value because the callback stays in activity after this pass of
        // the loop is over.
        activity.focus = [withActivity] {
            return withActivity ? FocusActivity{ FocusState::running, QStringLiteral("24:59") } : FocusActivity{};
        };
        // The second pass starts with the problem of the first still set. Clearing it also proves
        // that the mark and the tool tip go away again.
        problem.reset();
        activity.announce();
        EXPECT_FALSE(view.showsStorageMark());
        EXPECT_FALSE(markIsRed());
        EXPECT_TRUE(view.toolTip().isEmpty());

        problem = QStringLiteral("Orvane could not save your changes (No space left on device).");
        activity.announce();
        EXPECT_TRUE(view.showsStorageMark());
        EXPECT_TRUE(markIsRed());
        EXPECT_EQ(view.toolTip(), *problem);
        // A mark partly outside the view would be cut off, even if its centre pixel were red.
        EXPECT_TRUE(view.rect().toRectF().contains(view.storageMark()));
    }
}

TEST_F(NotchViewTest, CollapsedMusicSlotMovesOnlyTheSharedEqualiserAndOnlyWhileShown)
{
    vm.setNotchSize({ 190, 32 });
    QWidget window;
    // The window owns the view through the parent link, so it is not deleted here.
    auto* view = new CollapsedView(vm, activity, &window);
    view->resize(190 + 128, 32);
    window.show();
    QCoreApplication::processEvents(); // the window is exposed
    EXPECT_EQ(view->equalizer(), nullptr);

    MediaActivity media{ true, true, {} };
    activity.media = [&] { return media; };
    activity.announce();
    ASSERT_NE(view->equalizer(), nullptr);
    // Used only while the music is shown: once the media is cleared below, equalizer() gives null
    // and this reference is not read again.
    const EqualizerBars& bars = *view->equalizer();
    EXPECT_EQ(bars.playing(), true);
    EXPECT_EQ(bars.color(), ViewEnvironment::theme(view).accent);
    // The right slot runs from 254 to 318, so its centre is 286 and bars 16 wide start at 278.
    // With a height of 14 in a notch of 32 they start at y = 9.
    EXPECT_EQ(bars.geometry(), QRect(318 - 32 - 8, 16 - 7, 16, 14)) << "centred in the right slot";
    EXPECT_TRUE(bars.isAnimating());
    EXPECT_FALSE(view->isAnimating()) << "the rest of the notch is not redrawn while the bars move";

    // Hiding the window, not the view, shows that the bars react to their real visibility on
    // screen.
    window.hide();
    EXPECT_FALSE(bars.isAnimating()) << "no frames while the notch is not on screen";
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bars.isAnimating());

    // An empty media state ends the music, and the agent then takes the slot, since no focus
    // session is set.
    media = MediaActivity{};
    AgentActivity agents{ true, AgentActivity::Session{ AgentActivity::Kind::claude, AgentActivity::Status::working },
        false };
    activity.agents = [&] { return agents; };
    activity.announce();
    EXPECT_EQ(view->shownActivity(), ActivitySlot::agent);
    EXPECT_EQ(view->equalizer(), nullptr) << "the equaliser goes with the music";
    EXPECT_TRUE(view->isAnimating()) << "a working agent's arc turns";
}

TEST_F(NotchViewTest, ExpandedViewBuildsTheTabViewAnewOnEverySelection)
{
    int built = 0;
    int refreshes = 0;
    // Every page becomes a plain label that counts its building, so the numbers below depend only
    // on the view's choice of when to build.
    for (TabDescriptor& page : tabs) {
        const NotchTab tab = page.tab;
        page.build = [&built](const ViewContext&, QWidget* parent) {
            ++built;
            return new QLabel(QStringLiteral("page"), parent);
        };
        // Only three tabs get a hook here. The others get an empty function, which the view must
        // not call.
        page.chosen = (tab == NotchTab::music || tab == NotchTab::clips || tab == NotchTab::calendar)
            ? std::function<void(const ViewContext&)>([&refreshes](const ViewContext&) { ++refreshes; })
            : std::function<void(const ViewContext&)>();
    }
    // Set before the view exists: the constructor has to build the page for the model's current
    // tab, and that is the first of the counted builds.
    vm.setTab(NotchTab::notes);
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    EXPECT_EQ(built, 1);
    QWidget* first = view.page();
    // The builder above sets no object name, so the view itself must have named the page after its
    // tab.
    EXPECT_EQ(first->objectName(), QStringLiteral("page-notes"));

    view.choose(NotchTab::tasks);
    EXPECT_EQ(built, 2);
    EXPECT_NE(view.page(), first);
    EXPECT_EQ(refreshes, 0);
    view.choose(NotchTab::notes);
    // Notes was built before, yet coming back builds it again: pages are not kept, so state that
    // should last cannot live in a page.
    EXPECT_EQ(built, 3);
    EXPECT_EQ(view.page()->objectName(), QStringLiteral("page-notes"));

    // Calendar twice reloads twice; the view is built once for it.
    view.choose(NotchTab::calendar);
    view.choose(NotchTab::calendar);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(built, 4);
    // The tabs without a hook, visited one after another, must leave the counter where calendar
    // put it.
    for (NotchTab tab : { NotchTab::home, NotchTab::tasks, NotchTab::notes, NotchTab::focus, NotchTab::agents,
             NotchTab::insights, NotchTab::mirror, NotchTab::settings })
        view.choose(tab);
    EXPECT_EQ(refreshes, 2);
    view.choose(NotchTab::music);
    view.choose(NotchTab::clips);
    EXPECT_EQ(refreshes, 4);

    // A tab without a page shows an empty one.
    std::vector<TabDescriptor> empty = tabTable();
    for (TabDescriptor& page : empty)
        page.build = nullptr;
    ExpandedView bare(context, empty);
    // A missing builder still gives a page, so code that uses page() does not meet a null pointer.
    ASSERT_NE(bare.page(), nullptr);
    EXPECT_TRUE(bare.page()->children().isEmpty());
}

// Tab walks the header and every tab; each control it reaches shows a ring in
// the theme's accent while it holds the focus, and loses it when Tab moves on.
TEST_F(NotchViewTest, KeyboardFocusShowsARingOnEveryControlTabReaches)
{
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    view.activateWindow();
    // Keyboard focus needs an active window, and without one the Tab presses below would lead
    // nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QColor ring = focusRingColor(ViewEnvironment::theme(&view));
    const auto name = [](const TabDescriptor& page, const QWidget* control) {
        return page.rawValue + u'/' + QString::fromLatin1(control->metaObject()->className());
    };
    // Offenders are gathered by tab and class name and compared at the end, so one run lists them
    // all.
    QStringList withoutRing;
    QStringList ringStays;
    bool reachedTheHeader = false;
    for (const TabDescriptor& page : tabs) {
        view.choose(page.tab);
        QWidget* previous = nullptr;
        std::vector<QWidget*> reached;
        // The limit ends the walk on a page where Tab keeps finding new controls. Normally the
        // break below ends it sooner.
        for (int step = 0; step < 40; ++step) {
            // While no widget has the focus the view itself gets the key, which is how the first
            // control is reached.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &view;
            QTest::keyClick(target, Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            const QImage drawn = view.grab().toImage();
            // Checked before the break, so the last control of a round is also tested for losing
            // its ring when Tab wraps to the first.
            if (previous && previous != focused
                && test::ringPixelsAround(drawn, &view, previous, ring) > test::ringShowsAbove(previous))
                ringStays << name(page, previous);
            // The round is over when the focus is lost, does not move or reaches a control seen
            // before. A visited control is not checked twice.
            if (!focused || focused == previous || std::ranges::find(reached, focused) != reached.end())
                break;
            ASSERT_TRUE(view.isAncestorOf(focused)) << name(page, focused).toStdString();
            reached.push_back(focused);
            reachedTheHeader = reachedTheHeader || qobject_cast<TabIcon*>(focused) != nullptr;
            // A line edit on a backing is ringed as one field with it.
            QWidget* ringed = focused;
            // Walks all the way up to the view, so if several ancestors carry the property the
            // outermost one counts as the field.
            for (QWidget* up = focused->parentWidget(); up && up != &view; up = up->parentWidget()) {
                if (up->property(FocusRing::ringsItsField).toBool())
                    ringed = up;
            }
            if (test::ringPixelsAround(drawn, &view, ringed, ring) <= test::ringShowsAbove(ringed))
                withoutRing << name(page, focused);
            // Remembers the ringed field, not the control in it, as that is the place the ring
            // must have left after the next Tab.
            previous = ringed;
        }
        EXPECT_FALSE(reached.empty()) << page.rawValue.toStdString();
    }
    EXPECT_TRUE(reachedTheHeader);
    EXPECT_EQ(withoutRing.join(QStringLiteral(", ")).toStdString(), "");
    EXPECT_EQ(ringStays.join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(NotchViewTest, HeaderButtonsAndTheirShortcuts)
{
    vm.setNotchSize({ 185, 32 });
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    const auto buttons = view.headerButtons();
    QStringList titles;
    for (QAbstractButton* button : buttons) {
        // The insights bar is not a TabIcon and has no title to read, so a marker holds its place
        // and the list still checks the order.
        if (auto* icon = qobject_cast<TabIcon*>(button))
            titles << icon->title() + QLatin1Char(' ') + icon->shortcutText();
        else
            titles << QStringLiteral("[insights]");
    }
    EXPECT_EQ(titles,
        texts({ "Home Ctrl+0", "Tasks Ctrl+1", "Notes Ctrl+2", "Focus Ctrl+3", "Music Ctrl+4", "Calendar Ctrl+5",
            "Clips Ctrl+6", "Agents Ctrl+7", "[insights]", "Mirror Ctrl+M", "Settings Ctrl+," }));
    EXPECT_EQ(view.header()->height(), 32);
    for (QAbstractButton* button : buttons)
        EXPECT_EQ(button->height(), 24);

    // Ctrl+4 selects Music like a click; Ctrl+I selects Insights.
    int refreshes = 0;
    // Changed after the view was built and still expected to be called below: the view reads the
    // tab table it was given and keeps no copy of its own.
    row(NotchTab::music).chosen = [&](const ViewContext&) { ++refreshes; };
    view.activateWindow();
    QApplication::processEvents();
    struct Case {
        int key;
        NotchTab tab;
    };
    for (const Case& c : { Case{ Qt::Key_4, NotchTab::music }, Case{ Qt::Key_I, NotchTab::insights },
             Case{ Qt::Key_Comma, NotchTab::settings }, Case{ Qt::Key_0, NotchTab::home } }) {
        // The key is given to the window, as a real key press would be, so it must pass through
        // Qt's shortcut handling and not reach one widget directly.
        QTest::keyClick(view.windowHandle(), static_cast<Qt::Key>(c.key), Qt::ControlModifier);
        EXPECT_EQ(vm.tab(), c.tab) << c.key;
    }
    // Four tabs were chosen but only Music carries the counting hook, so a shortcut that fired
    // twice would show as 2.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(view.tabIcon(NotchTab::home)->isSelected());
    EXPECT_FALSE(view.tabIcon(NotchTab::music)->isSelected());
}

// The header's buttons are of the kit's family: Tab onto one shows the ring,
// which follows the 7-point corners of its backing.
TEST_F(NotchViewTest, TabOntoAHeaderButtonShowsTheRingRoundItsBacking)
{
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    for (QAbstractButton* button : view.headerButtons()) {
        const auto* kit = qobject_cast<const Button*>(button);
        ASSERT_NE(kit, nullptr) << button->metaObject()->className();
        EXPECT_EQ(kit->cornerRadius(), 7) << button->metaObject()->className();
    }

    // One ring serves the panel and moves to the widget that has the focus, which is why its
    // target is compared after each walk.
    const auto* ring = view.findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    const QColor color = focusRingColor(ViewEnvironment::theme(&view));
    for (QWidget* header :
        { static_cast<QWidget*>(view.tabIcon(NotchTab::home)), static_cast<QWidget*>(view.insightsBar()) }) {
        QWidget* focused = nullptr;
        // The second walk goes on from where the first ended. Twenty presses bound the search, and
        // the assertion after it reports a button that Tab never reaches.
        for (int step = 0; step < 20 && focused != header; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
            focused = QApplication::focusWidget();
        }
        ASSERT_EQ(focused, header) << header->metaObject()->className();
        EXPECT_EQ(ring->target(), header);
        EXPECT_GT(test::ringPixelsAround(view.grab().toImage(), &view, header, color), test::ringShowsAbove(header))
            << header->metaObject()->className();
    }
}

TEST_F(NotchViewTest, InsightsBarShowsTodaysFigures)
{
    TodayStats stats{ 3, 5400, 0 };
    // Declared after stats, so the bar it owns is destroyed before the figures that its callback
    // reads.
    QWidget header;
    InsightsBar* bar = new InsightsBar([&] { return stats; }, nullptr, &header);
    EXPECT_EQ(bar->texts(), texts({ "3", "1h 30m", "0" }));
    // A streak of zero is drawn in white at 55 percent opacity, where 0.55 x 255 = 140.25 rounds
    // to an alpha of 140.
    EXPECT_EQ(bar->streakColor(), QColor(255, 255, 255, qRound(0.55 * 255)));
    // The bar is told nothing: it asks the callback again each time, so texts and colour cannot be
    // out of step with the figures.
    stats.streak = 4;
    EXPECT_EQ(bar->texts().back(), QStringLiteral("4"));
    EXPECT_EQ(bar->streakColor(), NamedColor::orange());
    EXPECT_EQ(bar->sizeHint().height(), 24);
    // The panel's bar shows the document's figures and selects Insights.
    ExpandedView view(context, tabs);
    EXPECT_EQ(view.insightsBar()->texts(), texts({ "0", "0m", "0" }));
    services.store().logFocus(FocusSession{ clock.now(), 5400, QString() });
    // The log entry is seen without building the view again, as the panel's bar reads the store's
    // present document.
    EXPECT_EQ(view.insightsBar()->texts()[1], QStringLiteral("1h 30m"));
    QAbstractButton* button = view.insightsBar();
    button->click();
    EXPECT_EQ(vm.tab(), NotchTab::insights);
}

// Resting on the figures shows the panel's hover name alone: no tool tip of
// the desktop comes up over it, over any of the three figures.
TEST_F(NotchViewTest, InsightsBarHasOneLabel)
{
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    InsightsBar* bar = view.insightsBar();
    // The shares fall in the left, middle and right part of the bar, one for each figure.
    for (const qreal share : { 0.15, 0.5, 0.85 }) {
        const QPoint at(qRound(bar->width() * share), bar->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        // A help event is what Qt sends when the pointer rests, so the test need not wait for the
        // tool tip delay.
        QApplication::sendEvent(bar, &help);
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
}

// Before the document is read the header's figures are not known: they are
// not shown as noughts, and come once it is in.
TEST_F(NotchViewTest, InsightsBarWaitsForTheDocument)
{
    services.store().logFocus(FocusSession{ clock.now(), 5400, QString() });
    // Writes the document to disk, because the second Services below shares only the data folder
    // with this one, not its memory.
    services.store().saveNow();
    test::HeldReading held;
    ServiceEnvironment reading = environment();
    // The reading is handed to a runner that holds it back, so the state before the document is in
    // lasts until held.run().
    reading.readDocumentOn = held.background();
    Services loading(std::move(reading));
    ViewContext loadingContext{ vm, loading };
    ExpandedView view(loadingContext, tabs);
    view.resize(644, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    InsightsBar* bar = view.insightsBar();
    EXPECT_EQ(bar->texts(), texts({ "–", "–", "–" }));
    const QRect whileReading = bar->geometry();
    held.run();
    // Both steps are needed: the held work does the reading, and its result arrives as a task
    // posted to the scheduler.
    scheduler.runPosted();
    // The logged 5400 seconds give 1h 30m and, by themselves, a streak of one day, while no task
    // has been completed.
    EXPECT_EQ(bar->texts(), texts({ "0", "1h 30m", "1" }));
    // The bar is laid out again for the figures, beside the header's other buttons.
    EXPECT_GT(bar->sizeHint().width(), whileReading.width());
    // The bar must have grown with its new texts. At its old width, made for three dashes, the
    // longer figures would not fit.
    EXPECT_EQ(bar->width(), bar->sizeHint().width());
    const std::vector<QAbstractButton*> buttons = view.headerButtons();
    for (const QAbstractButton* other : buttons) {
        if (other != bar) {
            EXPECT_FALSE(other->geometry().intersects(bar->geometry())) << other->accessibleName().toStdString();
        }
    }
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    // Sees only events sent to this very widget, not those of its children, so a child that
    // repaints itself does not raise the count unless the widget is painted as well.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Live activity is announced on every change of the agents, the media or the
// focus timer: when the notch's look stays as it is, the open panel is not
// repainted (its views repaint what changed in them); a new theme still is.
TEST_F(NotchViewTest, OpenPanelRepaintsOnlyWhenItsLookChanges)
{
    NotchRootView root(context, activity, tabs);
    root.setAnimated(false);
    root.resize(1040, 560);
    vm.setExpanded(true);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QApplication::processEvents();

    struct Case {
        const char* what;
        std::function<void()> act;
        bool repaints;
    };
    // The last two rows show that the counter does notice repaints, without which the first row's
    // zero would prove little.
    const Case cases[] = {
        { "activity that changes nothing of the notch", [&] { activity.announce(); }, false },
        { "another theme", [&] { themes.setThemeID(QStringLiteral("sand")); }, true },
        { "the panel closes", [&] { vm.setExpanded(false); }, true },
    };
    for (const Case& c : cases) {
        PaintCounter paints(&root);
        c.act();
        QApplication::processEvents();
        // Only whether it was painted matters: how many paint events Qt makes of several updates
        // is not fixed.
        EXPECT_EQ(paints.count > 0, c.repaints) << c.what;
    }
}

// An open panel moves on at midnight: what was done yesterday no longer counts as done today.
TEST_F(NotchViewTest, TheFiguresMoveOnAtMidnight)
{
    addDoneTask();
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    InsightsBar* bar = view.insightsBar();
    EXPECT_EQ(bar->texts().front(), QStringLiteral("1"));
    QApplication::processEvents();
    // Installed after the first paints are through, so it counts only what the passing of time
    // causes.
    PaintCounter paints(bar);

    // 22:13:20 UTC: midnight is 1 h 46 min 40 s away.
    scheduler.advance(std::chrono::seconds(6'400 - 1));
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    // Leads to 00:00:20. The extra seconds leave room for a timer that fires a little after
    // midnight.
    scheduler.advance(std::chrono::seconds(21));
    QApplication::processEvents();
    EXPECT_EQ(bar->texts().front(), QStringLiteral("0"));
    EXPECT_GT(paints.count, 0);
}

// A toast stands in a line of its own under the page, as the last thing in
// the panel: the page gives up that room, so no card of Home lies under it.
TEST_F(NotchViewTest, ToastStandsBelowThePage)
{
    vm.setTab(NotchTab::home);
    ExpandedView view(context, tabs);
    view.resize(644, 420);
    view.show();
    QApplication::processEvents();
    const QRect page = view.page()->parentWidget()->geometry();
    // That is 364 of the 420: 14 of bottom padding, the band of 32 and 10 below it are taken off.
    EXPECT_EQ(page.height(), 420 - 14 - 32 - 10); // below the header band and its 10 points, above the bottom padding
    EXPECT_TRUE(view.toast()->isHidden());

    vm.showToast(QStringLiteral("Added for Fri, Dec 25"));
    QApplication::processEvents();
    EXPECT_FALSE(view.toast()->isHidden());
    EXPECT_EQ(view.toast()->text(), QStringLiteral("Added for Fri, Dec 25"));
    const QRect toast = view.toast()->geometry();
    const QRect shrunk = view.page()->parentWidget()->geometry();
    // The top stays put and the room is taken from the bottom, so showing a toast does not shift
    // the page's content.
    EXPECT_EQ(shrunk.top(), page.top());
    EXPECT_LE(shrunk.bottom(), toast.top());
    EXPECT_LE(toast.bottom(), view.height()); // its line ends at the bottom padding, the capsule reaches into it
    const auto cards = view.page()->findChildren<HomeCard*>();
    // The count is asserted because the loop below would check nothing if the cards were not
    // found.
    ASSERT_EQ(cards.size(), 5);
    for (const HomeCard* card : cards) {
        // The cards are nested in the page, so their place is mapped to the view before it is
        // compared with the toast's.
        const QRect drawn(card->mapTo(&view, QPoint(0, 0)), card->size());
        EXPECT_LT(drawn.bottom(), toast.top()) << card->header()->title().toStdString();
    }

    // Still while it fades, the page leaves it its line.
    scheduler.advance(std::chrono::milliseconds(2500));
    EXPECT_FALSE(vm.toast());
    EXPECT_EQ(view.page()->parentWidget()->geometry(), shrunk);
}

// The hover names of the header show whole on the screen, the ones at the
// panel's edges too, below the header rather than cut by the panel.
TEST_F(NotchViewTest, HoverNamesShowWholeBelowTheHeader)
{
    vm.setNotchSize({ 185, 32 });
    ExpandedView view(context, tabs);
    // With the panel at the origin, the name under the first icon would stick out of the screen if
    // it were simply centred on it.
    view.setGeometry(0, 0, 644, 420);
    view.show();
    const QRect screen = view.screen()->geometry();
    for (NotchTab tab : { NotchTab::home, NotchTab::settings, NotchTab::music }) {
        TabIcon* icon = view.tabIcon(tab);
        HoverName* name = hoverOver(view, icon);
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(name->title().toStdString());
        EXPECT_TRUE(name->isVisible());
        // The visible region equals the whole rectangle only if neither the panel nor another
        // widget cuts off or covers part of the name.
        EXPECT_EQ(name->visibleRegion(), QRegion(name->rect()));
        // Compared in global coordinates, since a name may be a window of its own with an origin
        // different from the panel's.
        const QRect shown(name->mapToGlobal(QPoint(0, 0)), name->size());
        EXPECT_TRUE(screen.contains(shown));
        EXPECT_GE(shown.top(), view.header()->mapToGlobal(QPoint(0, view.header()->height())).y());
        // At less than its preferred width the title or the shortcut would be cut short.
        EXPECT_GE(name->width(), name->sizeHint().width());
        // Takes the pointer off again, so this icon's name does not linger while the next one is
        // tested.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(icon, &leave);
    }
}

// A hover name floats over whatever lies below the panel: its shortcut keeps
// 4.5:1 on its capsule over a white page as over a black one.
TEST(HoverName, TheShortcutReadsOverAnyBackground)
{
    for (const QColor& below : { QColor(Qt::white), QColor(Qt::black) }) {
        const QColor capsule = HoverName::capsuleColor();
        const qreal a = capsule.alphaF();
        // Lays the half-transparent capsule over the page by hand: each channel is a x capsule +
        // (1 - a) x below. White and black are the two extremes, and every other background gives
        // a blend between these.
        const QColor laid = QColor::fromRgbF(static_cast<float>(a * capsule.redF() + (1 - a) * below.redF()),
            static_cast<float>(a * capsule.greenF() + (1 - a) * below.greenF()),
            static_cast<float>(a * capsule.blueF() + (1 - a) * below.blueF()));
        EXPECT_GE(contrastRatio(HoverName::shortcutColor(), laid), 4.5) << below.name().toStdString();
    }
}

// Without a compositing manager a window's clear parts show black: the names
// of the first and last icons are drawn by the panel itself, whole and inside it.
TEST_F(NotchViewTest, WithoutACompositorHoverNamesStayInsideThePanel)
{
    vm.setNotchSize({ 185, 32 });
    ExpandedView view(context, tabs);
    // Set before the view is shown, so the names are made for a screen without transparency from
    // the start.
    ViewEnvironment::setComposited(&view, false);
    view.setGeometry(0, 0, 644, 420);
    view.show();
    for (NotchTab tab : { NotchTab::home, NotchTab::settings }) {
        TabIcon* icon = view.tabIcon(tab);
        HoverName* name = hoverOver(view, icon);
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(name->title().toStdString());
        EXPECT_TRUE(name->isVisible());
        // Has to be a plain child of the panel here, since a window with rounded corners would
        // show black around them.
        EXPECT_FALSE(name->isWindow());
        EXPECT_EQ(name->parentWidget(), &view);
        // As a child it is clipped to the panel, so its whole geometry must fit, which for the
        // outermost icons means moving it inwards.
        EXPECT_TRUE(view.rect().contains(name->geometry()));
        EXPECT_GE(name->y(), view.header()->geometry().bottom());
        EXPECT_GE(name->width(), name->sizeHint().width());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(icon, &leave);
    }
}

} // namespace
} // namespace halvex
