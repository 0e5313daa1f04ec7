/*
 * Tests the cover painter, the equaliser bars and the music tab without a real player or real
 * time. The equaliser tests move two things by hand: the seconds the bars read to find their
 * heights, and the scheduler or ticker that triggers frames; both must move together for a frame
 * to show progress. In the music tests a fake MPRIS bus answers the media service, the view shows
 * what the service holds, and clicks, drags and keys travel back through the service to the
 * commands recorded on the bus.
 */
#include "Halvex/Views/Media/Artwork.h"
#include "Halvex/Views/Media/EqualizerBars.h"
#include "Halvex/Views/Media/MediaControls.h"
#include "Halvex/Views/Media/MusicView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewContext.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/FrameTicker.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeArtworkLoader.h"
#include "support/fakes/FakeMprisBus.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakePlayerApps.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// ---- Artwork ----

TEST(Artwork, CornersAreNinePercentOfTheSideButAtLeastFour)
{
    // Nine percent of 22 is 1.98 and of 34 is 3.06, so both are raised to 4; 150 gives 13.5 and
    // stays as it is.
    EXPECT_DOUBLE_EQ(Artwork::cornerRadius(22), 4);
    EXPECT_DOUBLE_EQ(Artwork::cornerRadius(34), 4);
    EXPECT_DOUBLE_EQ(Artwork::cornerRadius(150), 13.5);
}

// Paints onto a transparent canvas, so pixels the painter leaves alone, such as the cut corners,
// can be told by an alpha of 0. A null cover asks for the placeholder.
QImage render(const QImage& cover, bool light, qreal side = 100)
{
    QImage canvas(static_cast<int>(side), static_cast<int>(side), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    Artwork::paint(painter, QRectF(0, 0, side, side), cover, light);
    return canvas;
}

TEST(Artwork, AWideCoverFillsTheSquareAndLosesItsSides)
{
    // Red, green and blue thirds side by side, three times as wide as high.
    QImage wide(300, 100, QImage::Format_RGB32);
    // Filling a 100 point square by height keeps the scale at 1, so 100 columns are lost on either
    // side and just the green third stays. A cover squeezed to fit would show red at x 3 and blue
    // at x 96.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            wide.setPixelColor(x, y, x < 100 ? Qt::red : x < 200 ? Qt::green : Qt::blue);
    const QImage shown = render(wide, false);
    EXPECT_EQ(shown.pixelColor(3, 50), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(96, 50), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(50, 50), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0) << "the rounded corner is cut off";
}

TEST(Artwork, WithoutACoverTheNoteIsBlackOnLightThemesAndWhiteOnDarkOnes)
{
    // Scans the middle of the square, where the note is. value() is the largest of the three
    // channels, so a strong colour does not pass for black: pure blue still has 255.
    const auto darkest = [](const QImage& image) {
        int value = 255;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x)
                value = std::min(value, image.pixelColor(x, y).value());
        return value;
    };
    // Uses the weighted grey here, so that a strong colour does not pass for white: pure blue
    // comes to about 39, far below the 200 asked for.
    const auto lightest = [](const QImage& image) {
        int value = 0;
        for (int y = 30; y < 70; ++y)
            for (int x = 30; x < 70; ++x)
                value = std::max(value, qGray(image.pixel(x, y)));
        return value;
    };
    EXPECT_LT(darkest(render(QImage(), true)), 80);
    EXPECT_GT(lightest(render(QImage(), false)), 200);
    EXPECT_GT(darkest(render(QImage(), false)), 60) << "no black note on a dark theme";
}

// ---- Equaliser ----

class EqualizerTest : public ::testing::Test {
protected:
    // Declared before the bars, which read it through the lambda and hold a pointer to the
    // scheduler. Members are destroyed in reverse, so the bars go first.
    double now = 100;
    ManualScheduler scheduler;
    EqualizerBars bars{ nullptr, [this] { return now; }, &scheduler };

    // Shows the view and lets its window be exposed.
    static void showNow(QWidget& widget)
    {
        // show() alone is not enough: the window is exposed through events, so they are processed
        // before a test asks whether the bars animate.
        widget.show();
        QCoreApplication::processEvents();
    }
};

TEST_F(EqualizerTest, ANewStoppedViewRestsAtAQuarterAtOnce)
{
    EXPECT_EQ(bars.sizeHint(), QSize(16, 14));
    // No time passes between this call and the checks, so the bars must stand at rest directly and
    // not ease down to it.
    bars.update(false, Qt::red);
    EXPECT_EQ(bars.playing(), false);
    for (int i = 0; i < EqualizerBars::barCount; ++i)
        EXPECT_DOUBLE_EQ(bars.barScale(i), 0.25);
    EXPECT_FALSE(bars.isAnimating());
    EXPECT_EQ(bars.color(), QColor(Qt::red));
}

TEST_F(EqualizerTest, SixteenPointsHoldTheFourBarsEdgeToEdge)
{
    // Four bars of 2.5 with three gaps of 2 make 16, so bar 1 starts at 4.5. In a view 40 wide the
    // same 16 are centred, with (40 - 16) / 2 = 12 on the left.
    bars.resize(16, 14);
    EXPECT_DOUBLE_EQ(bars.barRect(0).left(), 0);
    EXPECT_DOUBLE_EQ(bars.barRect(3).right(), 16);
    EXPECT_DOUBLE_EQ(bars.barRect(1).left(), 4.5);
    bars.resize(40, 14);
    EXPECT_DOUBLE_EQ(bars.barRect(0).left(), 12);
}

TEST_F(EqualizerTest, EachBarBouncesOverItsOwnTimeEasedAndReversed)
{
    // A bar climbs from 0.25 to 1 in its own time and takes as long to come back: bar 0 needs 0.45
    // s each way, bar 1 needs 0.62 s. Bar 2 is half way at 0.19 s, at 0.25 + 0.75 / 2 = 0.625. For
    // bar 3 the bound is the height a straight line would have at 0.1 s, about 0.389; an eased
    // start lies below it.
    EXPECT_DOUBLE_EQ(EqualizerBars::scaleAt(0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EqualizerBars::scaleAt(0, 0.45), 1.0);
    EXPECT_DOUBLE_EQ(EqualizerBars::scaleAt(0, 0.90), 0.25);
    EXPECT_DOUBLE_EQ(EqualizerBars::scaleAt(1, 0.62), 1.0);
    EXPECT_NEAR(EqualizerBars::scaleAt(2, 0.19), 0.625, 1e-9) << "half way, the eased curve is at half";
    EXPECT_LT(EqualizerBars::scaleAt(3, 0.1), 0.25 + 0.75 * 0.1 / 0.54) << "slow at first";
}

TEST_F(EqualizerTest, BarsStartStaggeredAndARepeatedPlayDoesNotRestartThem)
{
    bars.setPlaying(true);
    // Only the clock moves, no frame is run: barScale() works out the height from the time when
    // asked. Bar 1 starts 0.07 s later than bar 0, so it has been moving for 0.38 s.
    now += 0.45;
    EXPECT_NEAR(bars.barScale(0), 1.0, 1e-6);
    EXPECT_NEAR(bars.barScale(1), EqualizerBars::scaleAt(1, 0.38), 1e-6);
    bars.update(true, Qt::blue); // a redraw of the caller, with another colour
    // Had the second play restarted the bars, bar 0 would be back at 0.25.
    EXPECT_NEAR(bars.barScale(0), 1.0, 1e-6);

    bars.setPlaying(false);
    EXPECT_DOUBLE_EQ(bars.barScale(0), 0.25);
    // A real stop in between does start them anew: after 0.05 s bar 0 is 0.05 s into its climb,
    // not where it was before.
    bars.setPlaying(true);
    now += 0.05;
    EXPECT_NEAR(bars.barScale(0), EqualizerBars::scaleAt(0, 0.05), 1e-6);
    EXPECT_DOUBLE_EQ(bars.barScale(1), 0.25) << "bar 2 starts 0.07 s after bar 1";
}

TEST_F(EqualizerTest, RedrawsOnlyWhileShownAndPlaying)
{
    // Playing and being shown are both needed, so each is switched off in turn while the other
    // holds.
    bars.setPlaying(true);
    EXPECT_FALSE(bars.isAnimating()) << "not shown yet";
    showNow(bars);
    EXPECT_TRUE(bars.isAnimating());
    bars.setPlaying(false);
    EXPECT_FALSE(bars.isAnimating());
    bars.setPlaying(true);
    bars.hide();
    EXPECT_FALSE(bars.isAnimating());
}

// Counts the paints of a widget and what they covered.
class PaintCount final : public QObject {
public:
    // Watches from outside through an event filter, so the widget's class needs no change. Qt
    // drops the filter when this object is destroyed, so it may live on the stack.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion covered;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            // The region is in the widget's own coordinates and keeps growing; resetting paints
            // does not clear it.
            covered += static_cast<QPaintEvent*>(event)->region();
        }
        // Returning true would swallow the event, and the widget would not be painted.
        return false;
    }
};

TEST_F(EqualizerTest, TwentyFramesASecondOverTheBarsAndNoneWhileHidden)
{
    QWidget window;
    window.resize(60, 30);
    auto* inner = new EqualizerBars(
        &window, [this] { return now; }, &scheduler);
    inner->setGeometry(10, 0, 40, 30); // wider and taller than the bars
    showNow(window);
    inner->setPlaying(true);
    // Has to come before the counter is installed, or that repaint would count as a frame and
    // widen the covered region to the whole view.
    QCoreApplication::processEvents(); // the one repaint of the new state
    PaintCount count(inner);
    // Both clocks move in small equal steps, so each frame finds the time it would have in real
    // use. One jump of a second would leave the seconds and the frames out of step.
    for (int ms = 0; ms < 1000; ++ms) {
        now += 0.001;
        scheduler.advance(std::chrono::milliseconds(1));
    }
    EXPECT_LE(count.paints, 20);
    EXPECT_GE(count.paints, 18);
    // In a view 40 wide the bars take x 12 to 28, so the painted region must stay inside that
    // strip at whatever height.
    EXPECT_TRUE(QRect(12, 0, 16, 30).contains(count.covered.boundingRect()))
        << "only the bars are repainted, not the whole view";

    window.hide();
    count.paints = 0;
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(count.paints, 0);
    EXPECT_FALSE(inner->isAnimating());
    showNow(window);
    EXPECT_TRUE(inner->isAnimating()) << "shown again, the bars move again";
}

// A view that fills itself with one colour, under the bars.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;
    // Setting this does not repaint by itself; a test calls update() to have the new colour shown.
    QColor color = Qt::blue;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

TEST_F(EqualizerTest, FramesPaintTheBarsOverACopyOfTheViewsBeneathWithoutPaintingThem)
{
    QWidget window;
    window.resize(60, 30);
    auto* backdrop = new Backdrop(&window);
    backdrop->setGeometry(0, 0, 60, 30);
    // A child of the backdrop, so a usual repaint of the bars, which leave gaps, would have the
    // backdrop painted too. That is what the counter below must not see.
    auto* inner = new EqualizerBars(
        backdrop, [this] { return now; }, &scheduler);
    inner->setGeometry(10, 0, 40, 30);
    inner->setColor(Qt::red);
    showNow(window);
    inner->setPlaying(true);
    QCoreApplication::processEvents();
    // Reads the pixels from the screen. Grabbing the widget instead would have the views paint
    // again and spoil the count.
    const auto onScreen
        = [&](QPoint at) { return window.screen()->grabWindow(window.winId()).toImage().pixelColor(at); };
    // Bar 1 spans x 12 to 14.5 of the view, and a gap follows it.
    const QPoint barMiddle(10 + 13, 15);
    // The next bar starts at 12 + 4.5 = 16.5 in the view, so x 15 lies between the two. The 10
    // added is the view's own offset in the window.
    const QPoint gap(10 + 15, 15);

    PaintCount beneath(backdrop);
    for (int ms = 0; ms < 1000; ++ms) {
        now += 0.001;
        scheduler.advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(beneath.paints, 0) << "a frame does not paint the views beneath the bars";
    EXPECT_EQ(onScreen(gap), QColor(Qt::blue));
    EXPECT_EQ(onScreen(barMiddle), QColor(Qt::red));

    // A change beneath is painted, and the frames after it show it.
    backdrop->color = Qt::green;
    backdrop->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(gap), QColor(Qt::green));
    // Runs several more frames, as an old copy of the backdrop would bring the blue back with the
    // first of them.
    for (int ms = 0; ms < 200; ++ms) {
        now += 0.001;
        scheduler.advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(onScreen(gap), QColor(Qt::green));
    EXPECT_EQ(onScreen(barMiddle), QColor(Qt::red));
    // Left of the bars' view, which starts at x 10, so this pixel is the backdrop's alone.
    EXPECT_EQ(onScreen({ 5, 5 }), QColor(Qt::green));

    // A change beneath still waiting to be painted when a frame comes.
    backdrop->color = Qt::yellow;
    backdrop->update();
    // update() has only queued the repaint, and the frame runs before events are processed.
    // Whichever paints first, the new colour must be what stays.
    now += 0.034;
    scheduler.advance(EqualizerBars::frameInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(gap), QColor(Qt::yellow));
}

// Takes the frames put straight onto the window, or refuses them.
class FakeWindowPixels final : public WindowPixels {
public:
    struct Put {
        WId window;
        QImage picture;
        QPoint at;
    };
    // Points at variables of the test, since the bars take ownership of this object: the test can
    // still read the frames and turn refusal on or off half way.
    std::vector<Put>* puts;
    bool* accepts;
    FakeWindowPixels(std::vector<Put>* p, bool* a) : puts(p), accepts(a) { }
    bool put(WId window, const QImage& picture, QPoint at) override
    {
        if (!*accepts)
            return false;
        // Keeps a deep copy, so a stored frame stays as it was even if the caller draws the next
        // one into the same buffer.
        puts->push_back({ window, picture.copy(), at });
        return true;
    }
    void watchCover(WId window, std::function<void(bool)> changed) override
    {
        watched = window;
        // Kept so that a test can play the window system and report the window covered or
        // uncovered.
        cover = std::move(changed);
    }
    WId watched = 0;
    std::function<void(bool)> cover;
};

TEST_F(EqualizerTest, NoFramesWhileTheWindowIsWhollyUnderOtherWindows)
{
    std::vector<FakeWindowPixels::Put> puts;
    // Refuses direct frames, so they go through Qt, where the paint counter can see them.
    bool accepts = false;
    QWidget window;
    window.resize(60, 30);
    auto pixels = std::make_unique<FakeWindowPixels>(&puts, &accepts);
    // Taken before the pointer is moved into the bars; it stays valid as long as they keep the
    // object.
    FakeWindowPixels& watch = *pixels;
    auto* inner = new EqualizerBars(
        &window, [this] { return now; }, &scheduler, std::move(pixels));
    inner->setGeometry(10, 8, 16, 14);
    inner->setPlaying(true);
    showNow(window);
    EXPECT_TRUE(inner->isAnimating());
    // Calling an empty std::function throws, so the test stops here if the bars did not ask to be
    // told about the cover.
    ASSERT_TRUE(watch.cover);
    EXPECT_EQ(watch.watched, window.windowHandle()->winId());
    PaintCount paints(inner);

    watch.cover(true);
    EXPECT_FALSE(inner->isAnimating());
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(paints.paints, 0);
    watch.cover(false);
    EXPECT_TRUE(inner->isAnimating());
    // Only the scheduler moves here and not the seconds, so this counts frames, whatever height
    // the bars have in them.
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_GE(paints.paints, 18);
}

TEST_F(EqualizerTest, FramesGoStraightOntoTheWindowOffTheMainLoopWhileNothingChangesAroundThem)
{
    std::vector<FakeWindowPixels::Put> puts;
    bool accepts = true;
    QWidget window;
    window.resize(60, 30);
    auto* backdrop = new Backdrop(&window);
    backdrop->setGeometry(0, 0, 60, 30);
    auto ownTicker = std::make_unique<ManualFrameTicker>();
    // Same arrangement as with the pixels: the bars own the ticker, and the test keeps a reference
    // to tick it by hand.
    ManualFrameTicker& ticker = *ownTicker;
    auto* inner = new EqualizerBars(
        backdrop, [this] { return now; }, &scheduler, std::make_unique<FakeWindowPixels>(&puts, &accepts),
        std::move(ownTicker));
    inner->setGeometry(10, 8, 16, 14);
    inner->setColor(Qt::red);
    showNow(window);
    inner->setPlaying(true);
    QCoreApplication::processEvents();
    // Time passes; the ticker ticks at its interval while it runs.
    int sinceTick = 0;
    // One step is a millisecond: the clock, then the scheduler's timers, then Qt's events, and
    // last the ticker if it runs. The count goes back to zero while the ticker is stopped, so
    // after a restart a full interval passes before the first tick.
    const auto advance = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            now += 0.001;
            scheduler.advance(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
            if (!ticker.isRunning())
                sinceTick = 0;
            else if (++sinceTick == ticker.interval().count()) {
                sinceTick = 0;
                ticker.tick();
            }
        }
    };
    // Moves on to the next frame put onto the window.
    const auto untilPut = [&] {
        const std::size_t before = puts.size();
        // Gives up after 100 ms, so a missing frame fails the test instead of hanging it.
        for (int i = 0; i < 100 && puts.size() == before; ++i)
            advance(1);
        return puts.size() > before;
    };
    // What Qt shows of the view when it paints it now.
    const auto paintedByQt = [&] {
        // Paints at once and at the current time, so the result matches the last frame put only if
        // no time has passed since. That is why untilPut() comes right before each comparison.
        inner->repaint();
        return window.screen()
            ->grabWindow(window.winId())
            .toImage()
            .copy(10, 8, 16, 14)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };

    PaintCount paints(inner);
    PaintCount beneath(backdrop);
    advance(1000);
    EXPECT_EQ(paints.paints, 0) << "no frame went through Qt";
    EXPECT_EQ(beneath.paints, 0);
    ASSERT_GE(puts.size(), 18u);
    EXPECT_LE(puts.size(), 20u);
    EXPECT_TRUE(ticker.isRunning());
    EXPECT_EQ(ticker.interval(), EqualizerBars::frameInterval);
    // Nothing may be left waiting on the scheduler; the ticker alone carries the frames now.
    EXPECT_EQ(scheduler.pendingCount(), 0) << "the main loop does not wake for the frames";
    EXPECT_TRUE(inner->isAnimating());
    EXPECT_EQ(puts.back().window, window.windowHandle()->winId());
    EXPECT_EQ(puts.back().at, QPoint(10, 8));
    EXPECT_NE(puts.front().picture, puts.back().picture) << "the bars moved";
    ASSERT_TRUE(untilPut());
    EXPECT_EQ(puts.back().picture, paintedByQt());

    // A change beneath: the frames come back to the main loop, one goes
    // through Qt over a fresh copy, and the next ones are put again with it.
    backdrop->color = Qt::green;
    backdrop->update();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ticker.isRunning());
    // Dropped, so that the frames looked at below were made after the backdrop changed.
    puts.clear();
    advance(200);
    EXPECT_TRUE(ticker.isRunning());
    ASSERT_TRUE(untilPut());
    // With the view 16 wide the first bar ends at 2.5 and the second starts at 4.5, so x 3 shows
    // the copied backdrop and tells whether the copy is fresh.
    EXPECT_EQ(puts.back().picture.pixelColor(3, 1), QColor(Qt::green));
    EXPECT_EQ(puts.back().picture, paintedByQt());

    // A view over the bars: Qt paints the frames, with the view over them.
    auto* over = new Backdrop(&window);
    over->color = Qt::yellow;
    over->setAttribute(Qt::WA_OpaquePaintEvent);
    // Covers x 20 to 30 of the window, the bars x 10 to 26. A frame put straight onto the window
    // would draw over this view where they overlap.
    over->setGeometry(20, 0, 10, 30);
    over->show();
    QCoreApplication::processEvents();
    puts.clear();
    paints.paints = 0;
    advance(200);
    EXPECT_TRUE(puts.empty());
    EXPECT_GE(paints.paints, 4);
    delete over;
    QCoreApplication::processEvents();

    // A view the bars sit in drawn through an effect.
    backdrop->setGraphicsEffect(new QGraphicsOpacityEffect(backdrop));
    QCoreApplication::processEvents();
    puts.clear();
    // An effect draws the widget and its children into a picture first and changes that. Frames
    // put straight onto the window would skip the opacity, so none may come.
    advance(200);
    EXPECT_TRUE(puts.empty());
    // Also deletes the effect, which the widget owns. With it gone the frames must find their way
    // back to the ticker without further help.
    backdrop->setGraphicsEffect(nullptr);
    QCoreApplication::processEvents();
    advance(200);
    EXPECT_FALSE(puts.empty());
    EXPECT_TRUE(ticker.isRunning());

    // A window system that refuses a frame of the ticker: the main loop takes
    // the frames back and Qt paints them.
    accepts = false;
    paints.paints = 0;
    advance(200);
    // The refusal is met on a tick, and going back to the main loop is posted work, so it is run
    // here. The time after it is for the frames Qt then paints.
    scheduler.runPosted();
    advance(200);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_GE(paints.paints, 4);

    // Hidden, nothing ticks.
    accepts = true;
    // A refusal is not final: once frames are accepted again, the ticker takes over again.
    advance(200);
    EXPECT_TRUE(ticker.isRunning());
    window.hide();
    // Checked without processing events, so hiding has to stop the ticker directly.
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(inner->isAnimating());
}

// ---- Music tab ----

const QString spotifyPlayer = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString mpv = QStringLiteral("org.mpris.MediaPlayer2.mpv");

// Builds a player's properties as MPRIS gives them: times in microseconds, the artists as a list
// and the volume from 0 to 1. A length of 200'000'000 is 200 s, or 03:20, and the default position
// is 10 s.
QVariantMap answer(const QString& title, qlonglong lengthUs, const QString& album = QStringLiteral("Album"),
    const QString& url = QStringLiteral("https://open.spotify.com/track/abc"), qlonglong positionUs = 10'000'000)
{
    QVariantMap metadata{ { QStringLiteral("xesam:title"), title },
        { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("Artist") } },
        { QStringLiteral("xesam:album"), album }, { QStringLiteral("mpris:length"), lengthUs },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/t/1") }, { QStringLiteral("xesam:url"), url } };
    return { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") }, { QStringLiteral("Metadata"), metadata },
        { QStringLiteral("Position"), positionUs }, { QStringLiteral("Volume"), 0.5 } };
}

class MusicViewTest : public ::testing::Test {
protected:
    // The theme is set on the host before the first view is built under it.
    MusicViewTest()
    {
        ViewEnvironment::setTheme(&host, Theme::all().front());
        host.resize(700, 300);
        reopen();
        host.show();
    }
    // The view goes before the services and the view model it was built with.
    ~MusicViewTest() override { delete view; }

    // The tab's view is built anew each time the tab is chosen.
    void reopen()
    {
        // Does nothing on the first call, when the pointer is still null.
        delete view;
        view = new MusicView(ViewContext(vm, services), &host);
        view->resize(700, 300);
        view->show();
        // Lets the layout run, so that sizes and positions are settled before a test clicks.
        QApplication::processEvents();
    }

    template <typename T>
    T* part(const char* name) const
    {
        // Finds the part by its object name. Google Test's ASSERT macros work only in functions
        // returning void, so a missing part is reported by name and null is returned.
        T* found = view->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Asks whether the part would be visible if the view were, so a hidden parent inside the view
    // counts and the state of the window does not.
    bool shown(const char* name) const { return part<QWidget>(name)->isVisibleTo(view); }

    void play(const QString& player, const QVariantMap& properties)
    {
        // The player has to appear first: the answer is for the question the service then asks.
        // Later answers in these tests follow a refresh() for the same reason.
        bus.appear(player);
        bus.answer(properties);
    }

    // The order of the members matters: the services are built from the preferences, clock,
    // scheduler, opener and fakes above them, and the references below point into the fakes and
    // the services.
    test::TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener opener;
    test::FakePlatform fakes;
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC", "en_US"); },
        home.path() / "data" / "Orvane", nullptr, opener, std::nullopt, QStringLiteral("1.0"), fakes.providers() } };
    FakeMprisBus& bus = *fakes.mprisBus;
    FakeArtworkLoader& covers = *fakes.artwork;
    FakePlayerApps& apps = *fakes.playerApps;
    MediaService& media = services.media();
    NotchViewModel vm{ prefs, scheduler };
    QWidget host;
    MusicView* view = nullptr;
};

TEST_F(MusicViewTest, NothingPlayingOffersTheInstalledPlayersSpotifyFirst)
{
    EXPECT_FALSE(view->showsPlayer());
    EXPECT_EQ(part<QLabel>("nothingPlaying")->text(), QStringLiteral("Nothing playing"));
    EXPECT_TRUE(view->findChildren<PillButton*>(QRegularExpression(QStringLiteral("^open-"))).isEmpty());

    // Set after the first view was built, hence the reopen(). The list names Spotify last, so its
    // button coming first shows that the view sorts.
    apps.installed
        = { { MediaSource::music, QStringLiteral("Rhythmbox") }, { MediaSource::spotify, QStringLiteral("Spotify") } };
    reopen();
    const auto buttons = view->findChildren<PillButton*>(QRegularExpression(QStringLiteral("^open-")));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Open Spotify"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Open Rhythmbox"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(apps.opened, std::vector{ MediaSource::spotify });
}

TEST_F(MusicViewTest, APlayingTrackShowsItsTitlesTimesAndControls)
{
    play(spotifyPlayer, answer(QStringLiteral("Song"), 200'000'000));
    ASSERT_TRUE(view->showsPlayer());
    EXPECT_EQ(part<LineLimitedLabel>("title")->text(), QStringLiteral("Song"));
    EXPECT_EQ(part<ElidedLabel>("artist")->text(), QStringLiteral("Artist"));
    EXPECT_TRUE(shown("album"));
    EXPECT_TRUE(shown("scrubber"));
    EXPECT_EQ(part<QLabel>("elapsed")->text(), QStringLiteral("00:10"));
    // The remaining time is 200 - 10 = 190 s, shown with a minus sign.
    EXPECT_EQ(part<QLabel>("remaining")->text(), QStringLiteral("-03:10"));
    EXPECT_EQ(part<SymbolButton>("playPause")->symbol(), QStringLiteral("pause.fill"));
    EXPECT_EQ(part<PillButton>("openPlayer")->text(), QStringLiteral("Spotify"));
    EXPECT_EQ(part<PillButton>("openPlayer")->toolTip(), QStringLiteral("Open Spotify"));
    EXPECT_EQ(part<MediaToggle>("shuffle")->toolTip(), QStringLiteral("Shuffle off"));
    EXPECT_EQ(part<MiniSlider>("volume")->value(), 50);
    EXPECT_TRUE(shown("copyLink"));
    EXPECT_FALSE(shown("copiedLink"));
    EXPECT_FALSE(shown("permission"));

    // At the end: the whole duration elapsed, nothing remaining.
    clock.advance(1h);
    // Moving the clock sends no signal by itself, so it is sent by hand to have the view read the
    // position again. An hour past the start is far beyond the 200 s, so the position must stop at
    // the end.
    Q_EMIT media.positionChanged();
    EXPECT_EQ(part<QLabel>("elapsed")->text(), QStringLiteral("03:20"));
    EXPECT_EQ(part<QLabel>("remaining")->text(), QStringLiteral("-00:00"));
}

TEST_F(MusicViewTest, WithoutDurationOrAlbumTheirRowsAreHidden)
{
    // A length of 0 stands for an unknown duration, as with a live stream; the album and the link
    // are empty too.
    play(mpv, answer(QStringLiteral("Stream"), 0, QString(), QString()));
    ASSERT_TRUE(view->showsPlayer());
    EXPECT_FALSE(shown("scrubber"));
    EXPECT_FALSE(shown("album"));
    EXPECT_TRUE(shown("artist"));
    EXPECT_TRUE(shown("playPause"));
    EXPECT_TRUE(shown("volume"));
    EXPECT_FALSE(shown("copyLink")) << "no share link for this player";
    EXPECT_FALSE(shown("copiedLink"));
}

TEST_F(MusicViewTest, TimesReadAsMinutesAndSecondsOrHoursRoundedUp)
{
    // Parts of a second round up: 104.2 becomes 105, or 01:45. Hours appear only when there are
    // some and are not padded, and a negative time reads as zero.
    EXPECT_EQ(MusicView::timeText(187), QStringLiteral("03:07"));
    EXPECT_EQ(MusicView::timeText(104.2), QStringLiteral("01:45"));
    EXPECT_EQ(MusicView::timeText(3723), QStringLiteral("1:02:03"));
    EXPECT_EQ(MusicView::timeText(0), QStringLiteral("00:00"));
    EXPECT_EQ(MusicView::timeText(-4), QStringLiteral("00:00"));
}

TEST_F(MusicViewTest, DraggingTheScrubberSeeksOnceOnRelease)
{
    play(spotifyPlayer, answer(QStringLiteral("Song"), 200'000'000));
    QApplication::processEvents();
    auto* slider = part<MiniSlider>("position");
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, y));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
    // The value exists only during a drag, so the test stops here if there is none, before it is
    // read.
    ASSERT_TRUE(view->scrubValue());
    const double dragged = *view->scrubValue();
    EXPECT_EQ(part<QLabel>("elapsed")->text(), MusicView::timeText(dragged));
    // While the knob moves only the label follows; the player hears of it once, on release.
    EXPECT_TRUE(bus.sent.empty());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, y));
    ASSERT_EQ(bus.sent.size(), 1U);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::setPosition);
    EXPECT_FALSE(view->scrubValue());
    // No answer has come from the player yet, so the service must have taken over the new position
    // itself. The clock stands still, which allows so small a tolerance.
    EXPECT_NEAR(media.currentPosition(), dragged, 1e-9) << "the knob stays where it was let go";
}

TEST_F(MusicViewTest, CopyingTheLinkSaysCopiedUntilTheTitleChanges)
{
    play(spotifyPlayer, answer(QStringLiteral("Song"), 200'000'000));
    QApplication::processEvents();
    QTest::mouseClick(part<PillButton>("copyLink"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://open.spotify.com/track/abc"));
    EXPECT_TRUE(shown("copiedLink"));
    EXPECT_FALSE(shown("copyLink"));
    // The same title again keeps it, another one does not.
    media.refresh(MediaSource::spotify);
    bus.answer(answer(QStringLiteral("Song"), 200'000'000, QStringLiteral("Other album")));
    EXPECT_TRUE(view->linkCopied());
    media.refresh(MediaSource::spotify);
    bus.answer(answer(QStringLiteral("Next"), 200'000'000));
    EXPECT_FALSE(view->linkCopied());
    EXPECT_TRUE(shown("copyLink"));
}

TEST_F(MusicViewTest, ControlsCallTheService)
{
    play(spotifyPlayer, answer(QStringLiteral("Song"), 200'000'000));
    QApplication::processEvents();
    QTest::mouseClick(part<MediaToggle>("shuffle"), Qt::LeftButton);
    // True before the player has replied: the service shows the new state at once, and the command
    // is finished only below.
    EXPECT_TRUE(media.shuffle());
    EXPECT_EQ(part<MediaToggle>("shuffle")->toolTip(), QStringLiteral("Shuffle on"));
    ASSERT_EQ(bus.sent.size(), 1U);
    bus.finishCommand();
    QTest::mouseClick(part<SymbolButton>("next"), Qt::LeftButton);
    ASSERT_EQ(bus.sent.size(), 2U);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::next);
    bus.finishCommand();

    auto* volume = part<MiniSlider>("volume");
    // The last pixel on the right stands for the full volume.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() - 1, 7));
    EXPECT_EQ(media.volume(), 100);
}

TEST_F(MusicViewTest, SpacePlaysAndPausesWhileTheTabIsShown)
{
    play(spotifyPlayer, answer(QStringLiteral("Song"), 200'000'000));
    host.activateWindow();
    QApplication::processEvents();
    // Sent to the window and not to a widget, so the key takes the usual way through shortcuts and
    // focus.
    QTest::keyClick(host.windowHandle(), Qt::Key_Space);
    EXPECT_FALSE(media.isPlaying());
    ASSERT_EQ(bus.sent.size(), 1U);
    EXPECT_EQ(bus.sent.back().command.kind, MprisCommand::Kind::playPause);
}

TEST_F(MusicViewTest, ARefusedPlayerAddsTheHintToEitherLayout)
{
    bus.appear(spotifyPlayer);
    bus.answer({}, MprisResult::refused);
    const auto rows = view->findChildren<QLabel*>(QStringLiteral("permission"));
    // Both layouts, with and without a player, have a label of this name, so part() would find
    // only one of them. The count is asserted before the list is indexed.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1]->isVisibleTo(view) || rows[0]->isVisibleTo(view));
    EXPECT_EQ(rows[0]->text(), QStringLiteral("Orvane needs permission to control your player."));
    media.refresh(MediaSource::spotify);
    // One good answer after the refusal must take the hint away in both.
    bus.answer(answer(QStringLiteral("Song"), 200'000'000));
    for (QLabel* row : rows)
        EXPECT_FALSE(row->isVisibleTo(view));
}

TEST_F(MusicViewTest, ALongTitleTakesTwoLinesAtMostAndEndsInAnEllipsis)
{
    LineLimitedLabel label(2);
    label.setFont(scaledFont(17, 1.0));
    label.setText(QStringLiteral("A title far too long to fit on two lines of a narrow column in the music tab"));
    label.resize(120, 100);
    const QStringList lines = label.shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // At half the width the text would need more lines, so equal heights show that both are capped
    // at two.
    EXPECT_EQ(label.heightForWidth(120), label.heightForWidth(60));
}

} // namespace
} // namespace halvex
