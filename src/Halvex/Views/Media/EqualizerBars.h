#pragma once

#include "Halvex/Platform/Window/WindowPixels.h"
#include "HalvexCore/Foundation/FrameTicker.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;

namespace halvex {

// Four thin bars that bounce while music plays and rest at a quarter of their
// height when it stops; 16 x 14 points. Each bar grows and shrinks about its
// centre between a quarter and its full 13 points, eased in and out, over its
// own time (0.45, 0.62, 0.38 and 0.54 s each way), the bars starting 0.07 s
// apart so that they stay out of step. Repeating the current state changes
// nothing, so redraws never restart the motion. While they move, the bars are
// redrawn 20 times a second, only where they are, and only while the
// view is shown in a window that is exposed (not hidden or minimised) and not
// wholly under other windows (which Qt counts as exposed; the window system
// tells where it can).
// A frame paints the bars over a copy of what lies under them, so the views
// beneath (the notch's shape, the cover beside it) are not painted again; and
// while nothing beneath has changed and nothing lies over the bars or blends
// them, the frame goes straight onto the window as a picture, without Qt's
// repaint and flush, which cost many times the bars' few pixels. Such frames
// come from a ticker of their own, off the main thread, so the main loop does
// not wake for them; whatever asks the window to paint again hands the frames
// back to the main loop, which looks again at the next frame.
class EqualizerBars : public QWidget {
    Q_OBJECT

public:
    static constexpr int barCount = 4;
    static constexpr std::array<double, barCount> durations{ 0.45, 0.62, 0.38, 0.54 };
    static constexpr qreal barWidth = 2.5;
    static constexpr qreal barHeight = 13;
    static constexpr qreal barGap = 2;
    static constexpr qreal stagger = 0.07;
    static constexpr qreal restingScale = 0.25;

    // Bars are drawn in heights of whole 32nds of a point, so that the frames
    // off the main loop can reuse each bar as drawn once at each height.
    static constexpr int heightSteps = 32;
    static constexpr int lowestStep = static_cast<int>(barHeight * restingScale * heightSteps);
    static constexpr int highestStep = static_cast<int>(barHeight * heightSteps);

    // The time between two frames: 20 a second, smooth enough for bars a few
    // points tall, since every frame costs a wake-up and a request to the display.
    static constexpr std::chrono::milliseconds frameInterval{ 50 };

    // `now` gives a running time in seconds (a monotonic clock by default);
    // the frames are timed by `scheduler` (the main loop's by default), put
    // onto the window through `pixels` (the display's by default), and then
    // timed by `ticker` (a thread of its own by default).
    explicit EqualizerBars(QWidget* parent = nullptr, std::function<double()> now = {}, Scheduler* scheduler = nullptr,
        std::unique_ptr<WindowPixels> pixels = nullptr, std::unique_ptr<FrameTicker> ticker = nullptr);
    ~EqualizerBars() override;

    // The caller's update: the colour first, then the playing state.
    void update(bool playing, const QColor& color);
    void setPlaying(bool playing);
    void setColor(const QColor& color);

    std::optional<bool> playing() const { return m_playing; }
    QColor color() const { return m_color; }
    bool isAnimating() const { return (m_frame && m_frame->isPending()) || m_ticker->isRunning(); }

    // The height scale of bar `index` now, between 0.25 and 1.
    qreal barScale(int index) const;
    // Bar `index` in the view's coordinates as it is drawn now.
    QRectF barRect(int index) const;

    // The scale of a bar `seconds` after its animation began.
    static qreal scaleAt(int index, double seconds);
    // Bar `index` drawn at `scale` in a view of `size`.
    static QRectF barRectIn(QSizeF size, int index, qreal scale);

    QSize sizeHint() const override { return { 16, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startFrames();
    void stopFrames();
    void nextFrame();
    bool onScreen() const;
    // Where the bars are drawn now, in whole pixels.
    QRect barsExtent() const;
    // Copies what the views beneath show under this one, without it.
    void copyBackground();
    // Takes the copy again when the views beneath have painted or the view
    // has moved in its window since it was taken.
    void refreshBackground();
    // The frame: `background`, then the bars over it, in a view of `size`.
    // Only bar `only` when given.
    static void paintFrame(QPainter& painter, const QImage& background, const QColor& color, QSizeF size,
        const std::array<qreal, barCount>& scales, int only = -1);
    // Bar `index`'s columns drawn at every height (on the ticker's thread).
    QImage drawnAtEveryHeight(int index) const;
    std::array<qreal, barCount> scales() const;
    // Puts the frame straight onto the window; false when Qt has to paint it.
    bool putFrame();
    // Hands the frames to the ticker, with what they need.
    void putFromNowOn();
    // The ticker's frame, on its thread.
    void putFromTicker();
    // Hands the frames back to the main loop.
    void paintFromNowOn();
    // Whether the window shows exactly what the view paints, all of it: no
    // view lies over it and none it sits in blends it with an effect.
    bool shownAsPainted() const;

    std::function<double()> m_now;
    std::optional<bool> m_playing;
    QColor m_color;
    double m_startedAt = 0; // when the bars began to play
    qreal m_restScale = 1.0; // what a bar shows before its animation begins
    Scheduler& m_scheduler;
    WorkItemPtr m_frame;
    QRect m_drawn; // the bars' extent at the last frame
    QImage m_background; // what lies under the view, as its last full paint found it
    std::unique_ptr<WindowPixels> m_pixels;
    bool m_put = false; // the last frame went onto the window past Qt's copy of it
    std::unique_ptr<FrameTicker> m_ticker;
    QPointer<EqualizerBars> m_self;
    // What the ticker's frames are made of. It and the puts are under the lock.
    struct Scene {
        WId window = 0;
        QPoint at; // in the window's device pixels
        QImage background;
        QColor color;
        double startedAt = 0;
        qreal restScale = 1;
        QSize size;
        qreal ratio = 1;
        // Each bar's columns in the picture (no two bars share one), and the
        // columns as drawn over the background at every height, lowest first,
        // one above the other; kept while the look stays the same.
        std::array<QRect, barCount> columns;
        std::array<QImage, barCount> drawn;
    };
    std::mutex m_sceneLock;
    Scene m_scene;
    QImage m_picture; // the last frame put onto the window
    bool m_refused = false; // the window system took no frame from the ticker
    QPoint m_copiedAt; // where in the window the view was when it was copied
    bool m_stale = true; // a view beneath has painted since the copy
    bool m_copying = false;
    bool m_inFrame = false;
    std::vector<QPointer<QWidget>> m_beneath; // the views it sits in, parent first
    QPointer<QWindow> m_watched; // whose exposure starts and stops the frames
    bool m_covered = false; // the window is wholly under other windows
};

} // namespace halvex
