/*
 * Animates the bars by two routes. nextFrame() runs on the main loop and first tries putFrame(),
 * which writes the picture straight to the window; if that works, the ticker carries on with
 * putFromTicker(). When a put is refused or something in the window is to be painted,
 * paintFromNowOn() gives the frames back to the main loop, where Qt can paint them. m_sceneLock
 * guards what the routes share: the scene, the picture and the refusal flag. Frames stop while the
 * view is hidden, unexposed or covered.
 */
#include "Halvex/Views/Media/EqualizerBars.h"

#include "Halvex/Services/Theme.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace halvex {

namespace {

// The platform's standard ease-in-ease-out curve.
const QEasingCurve& easeInOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

double monotonicSeconds()
{
    // Counts from the first call and does not follow changes of the system's clock.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

// Any argument left null gets the working default. The clock is also read from the ticker's
// callback, so one passed in has to allow calls from there.
EqualizerBars::EqualizerBars(QWidget* parent, std::function<double()> now, Scheduler* scheduler,
    std::unique_ptr<WindowPixels> pixels, std::unique_ptr<FrameTicker> ticker)
    : QWidget(parent),
      m_now(now ? std::move(now) : std::function<double()>(monotonicSeconds)),
      m_color(NamedColor::green()),
      m_scheduler(scheduler ? *scheduler : Scheduler::main()),
      m_pixels(pixels ? std::move(pixels) : WindowPixels::forDisplay()),
      m_ticker(ticker ? std::move(ticker) : FrameTicker::onThread("equalizer")),
      m_self(this)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

EqualizerBars::~EqualizerBars()
{
    // Both routes call back into this object, so they are stopped before its members go.
    stopFrames();
}

// This method hides QWidget::update(), which is why repaints in this class are asked for as
// QWidget::update().
void EqualizerBars::update(bool playing, const QColor& color)
{
    setColor(color);
    setPlaying(playing);
}

void EqualizerBars::setPlaying(bool playing)
{
    // A repeated call must not reset m_startedAt, or the bars would jump back to the start of
    // their movement.
    if (m_playing == playing)
        return;
    m_playing = playing;
    if (playing) {
        m_startedAt = m_now();
        startFrames();
    } else {
        m_restScale = restingScale;
        stopFrames();
    }
    QWidget::update();
}

void EqualizerBars::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // The ticker draws from the scene and does not see the new colour. The update request reaches
    // eventFilter(), which hands the frames to the main loop, and the next putFrame() copies the
    // colour into the scene.
    QWidget::update();
}

bool EqualizerBars::onScreen() const
{
    const QWidget* top = window();
    return isVisible() && top->windowHandle() && top->windowHandle()->isExposed() && !m_covered;
}

void EqualizerBars::startFrames()
{
    // May be called on any show, exposure or uncovering, as it does nothing while frames already
    // run.
    if (m_playing == true && onScreen() && !isAnimating()) {
        m_drawn = barsExtent();
        m_frame = m_scheduler.schedule(frameInterval, [this] { nextFrame(); });
    }
}

void EqualizerBars::stopFrames()
{
    if (m_frame)
        m_frame->cancel();
    m_frame.reset();
    m_ticker->stop();
}

void EqualizerBars::nextFrame()
{
    // The frame that called this is spent; m_frame set means one is still pending.
    m_frame.reset();
    if (m_playing != true || !onScreen())
        return; // an exposure starts them again
    // Painted at once, so that a frame costs one wake-up rather than two, and
    // only where the bars were and are: the rest of the notch stays as it is.
    const QRect now = barsExtent();
    if (putFrame()) {
        m_drawn = now;
        putFromNowOn();
        return;
    }
    {
        // For the frame the view paints all of itself from its copy of what
        // lies beneath, so the views beneath are not painted again. After
        // frames put past Qt its copy of the window is behind all over the view.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_inFrame = true;
        // The old extent is included so that bars which have become shorter leave nothing behind.
        repaint(m_put ? QRegion(rect()) : QRegion(m_drawn) + now);
        m_inFrame = false;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_put = false;
    }
    m_drawn = now;
    m_frame = m_scheduler.schedule(frameInterval, [this] { nextFrame(); });
}

QRect EqualizerBars::barsExtent() const
{
    QRectF extent;
    for (int i = 0; i < barCount; ++i)
        extent |= barRect(i);
    // Rounded outwards to whole pixels, so antialiased edges are covered, then cut to the view.
    return extent.toAlignedRect() & rect();
}

bool EqualizerBars::eventFilter(QObject* watched, QEvent* event)
{
    // A view beneath that paints may have changed what lies under the bars.
    // In a frame it paints after them, so they are painted once more.
    if (event->type() == QEvent::Paint && !m_copying && watched->isWidgetType()) {
        // copyBackground() makes the same views paint, which is why m_copying is tested above;
        // otherwise a copy taken during a frame would ask for yet another painting.
        m_stale = true;
        if (m_inFrame)
            QWidget::update();
        paintFromNowOn();
    }
    // Something in the window is about to be painted, perhaps over the bars.
    if (event->type() == QEvent::UpdateRequest)
        paintFromNowOn();
    if (watched == m_watched && event->type() == QEvent::Expose) {
        if (m_watched->isExposed())
            startFrames();
        else
            stopFrames();
    }
    return QWidget::eventFilter(watched, event);
}

qreal EqualizerBars::scaleAt(int index, double seconds)
{
    // One cycle is two durations, up and back. At 1.5 durations cycle is 1.5 and forward 0.5,
    // which puts the bar halfway between its resting and full scale.
    const double cycle = std::fmod(seconds / durations.at(static_cast<std::size_t>(index)), 2.0);
    const double forward = cycle <= 1.0 ? cycle : 2.0 - cycle; // auto-reverse
    return restingScale + (1.0 - restingScale) * easeInOut().valueForProgress(forward);
}

qreal EqualizerBars::barScale(int index) const
{
    if (m_playing != true)
        return m_restScale;
    // Each bar starts one stagger after the one before it and holds the resting scale until then.
    const double since = m_now() - m_startedAt - stagger * index;
    return since < 0 ? m_restScale : scaleAt(index, since);
}

QRectF EqualizerBars::barRect(int index) const
{
    return barRectIn(size(), index, barScale(index));
}

QRectF EqualizerBars::barRectIn(QSizeF size, int index, qreal scale)
{
    const qreal total = (barCount - 1) * barGap + barCount * barWidth;
    const qreal left = (size.width() - total) * 0.5 + index * (barWidth + barGap);
    // Rounding leaves a limited number of heights, which is what lets drawnAtEveryHeight() prepare
    // them all. With four steps to a unit, 7.3 would become 7.25.
    const qreal height = std::round(barHeight * scale * heightSteps) / heightSteps;
    return { left, height / -2.0 + size.height() / 2.0, barWidth, height };
}

std::array<qreal, EqualizerBars::barCount> EqualizerBars::scales() const
{
    std::array<qreal, barCount> result{};
    for (int i = 0; i < barCount; ++i)
        result.at(static_cast<std::size_t>(i)) = barScale(i);
    return result;
}

void EqualizerBars::copyBackground()
{
    const qreal ratio = devicePixelRatioF();
    m_background = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(Qt::transparent);
    // Each view from the window down to the parent paints itself alone
    // (children left out), as the window would paint them under this one.
    m_copying = true;
    // m_beneath runs from the parent up to the window, so it is walked backwards to paint the
    // lowest view first.
    for (auto it = m_beneath.rbegin(); it != m_beneath.rend(); ++it) {
        QWidget* view = *it;
        if (!view)
            continue;
        // This view's place in the other's coordinates, so only the part under the bars is
        // rendered.
        const QRect here(mapTo(view, QPoint(0, 0)), size());
        const bool filled = view->autoFillBackground()
            || (view->isWindow() && !view->testAttribute(Qt::WA_TranslucentBackground)
                && !view->testAttribute(Qt::WA_NoSystemBackground));
        view->render(
            &m_background, QPoint(), QRegion(here), filled ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    m_copying = false;
}

void EqualizerBars::refreshBackground()
{
    const QPoint inWindow = mapTo(window(), QPoint(0, 0));
    // Resizing, a new pixel ratio or a move within the window makes the copy useless, even if no
    // view beneath has painted.
    if (m_stale || m_background.size() != size() * devicePixelRatioF() || inWindow != m_copiedAt) {
        copyBackground();
        m_copiedAt = inWindow;
        m_stale = false;
    }
}

// A direct put skips Qt's composition, so it is allowed only if nothing in the window lies over
// this view or alters it. The walk goes up to the window, because a view over any ancestor could
// cover the bars too.
bool EqualizerBars::shownAsPainted() const
{
    for (const QWidget* view = this; !view->isWindow(); view = view->parentWidget()) {
        if (view->graphicsEffect())
            return false;
        // Views made after it in the same parent lie over it.
        const QWidget* parent = view->parentWidget();
        const QRect here(mapTo(parent, QPoint(0, 0)), size());
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(view) + 1; i < siblings.size(); ++i) {
            const QObject* sibling = siblings.at(i);
            if (sibling->isWidgetType()) {
                const auto* other = static_cast<const QWidget*>(sibling);
                if (!other->isWindow() && other->isVisible() && other->geometry().intersects(here))
                    return false;
            }
        }
    }
    return !window()->graphicsEffect();
}

bool EqualizerBars::putFrame()
{
    // Only over a copy that is current: when a view beneath has painted, Qt
    // paints the frame and the copy is taken again.
    const qreal ratio = devicePixelRatioF();
    const QPoint inWindow = mapTo(window(), QPoint(0, 0));
    if (m_stale || inWindow != m_copiedAt || m_background.size() != size() * ratio || !shownAsPainted())
        return false;
    const std::lock_guard lock(m_sceneLock);
    // A copy of all the ticker needs, so that it does not read the widget's changing state.
    Scene next{ window()->windowHandle()->winId(), QPoint(qRound(inWindow.x() * ratio), qRound(inWindow.y() * ratio)),
        m_background, m_color, m_startedAt, m_restScale, size(), ratio, {}, {} };
    // The prepared bars depend on these four values only; a new start time or window position
    // leaves them usable. They are moved out before m_scene is overwritten.
    if (next.background == m_scene.background && next.color == m_scene.color && next.size == m_scene.size
        && next.ratio == m_scene.ratio)
        next.drawn = std::move(m_scene.drawn);
    m_scene = std::move(next);
    if (m_picture.size() != m_background.size()) {
        m_picture = QImage(m_background.size(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
    }
    {
        QPainter painter(&m_picture);
        paintFrame(painter, m_background, m_color, size(), scales());
    }
    // The whole view each time, so that a part Qt showed from its older copy
    // (on an exposure) is put right by the next frame.
    if (!m_pixels->put(m_scene.window, m_picture, m_scene.at))
        return false;
    m_put = true;
    return true;
}

void EqualizerBars::putFromNowOn()
{
    {
        const std::lock_guard lock(m_sceneLock);
        m_refused = false;
        for (int i = 0; i < barCount; ++i) {
            // Only the left and right edges are used, so the scale of 1 has no effect. A bar from
            // 4.5 to 7 at a ratio of 1.5 spans 6.75 to 10.5 and gets the pixel columns 6 to 10.
            const QRectF bar = barRectIn(m_scene.size, i, 1);
            const int left = qFloor(bar.left() * m_scene.ratio);
            const int right = qCeil(bar.right() * m_scene.ratio);
            m_scene.columns.at(static_cast<std::size_t>(i))
                = QRect(left, 0, right - left, m_picture.height()) & m_picture.rect();
        }
    }
    // Started after the lock is released, as the callback takes the same lock.
    m_ticker->start(frameInterval, [this] { putFromTicker(); });
}

void EqualizerBars::putFromTicker()
{
    const std::lock_guard lock(m_sceneLock);
    // After a refusal, ticks do nothing until the main loop has stopped the ticker.
    if (m_refused)
        return;
    const double since = m_now() - m_scene.startedAt;
    for (int i = 0; i < barCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const QRect columns = m_scene.columns.at(index);
        if (columns.isEmpty())
            continue;
        const double own = since - stagger * i;
        const qreal scale = own < 0 ? m_scene.restScale : scaleAt(i, own);
        const int steps = qRound(barHeight * scale * heightSteps);
        QImage& drawn = m_scene.drawn.at(index);
        // Prepared on first need, so the first tick after the scene's look changes does more work
        // than later ones.
        if (drawn.isNull())
            drawn = drawnAtEveryHeight(i);
        // The heights lie one below the other. If the lowest step were 4 and the columns 30 high,
        // step 7 would start at row 90. The clamp keeps the rows inside the image.
        const int first = (std::clamp(steps, lowestStep, highestStep) - lowestStep) * columns.height();
        const auto bytes = static_cast<std::size_t>(columns.width()) * 4;
        // Whole columns are copied with their background, so a taller bar from the last tick is
        // overwritten. Both images use four bytes a pixel.
        for (int y = 0; y < columns.height(); ++y)
            std::memcpy(m_picture.scanLine(y) + static_cast<std::ptrdiff_t>(columns.x()) * 4,
                drawn.constScanLine(first + y), bytes);
    }
    if (!m_pixels->put(m_scene.window, m_picture, m_scene.at)) {
        // The main loop takes the frames back and paints them through Qt.
        m_refused = true;
        // The view may be gone by the time this runs, so the guarded pointer is tested there.
        m_scheduler.post([self = m_self] {
            if (self)
                self->paintFromNowOn();
        });
    }
}

// Called with m_sceneLock held, as it reads the scene.
QImage EqualizerBars::drawnAtEveryHeight(int index) const
{
    const QRect columns = m_scene.columns.at(static_cast<std::size_t>(index));
    const qreal ratio = m_scene.ratio;
    QImage drawn(
        columns.width(), columns.height() * (highestStep - lowestStep + 1), QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    QPainter painter(&drawn);
    std::array<qreal, barCount> scales{};
    for (int steps = lowestStep; steps <= highestStep; ++steps) {
        // The frame's painting moved so that the bar's columns at this
        // height land in their own rows; the rest falls outside.
        painter.setTransform(
            QTransform::fromTranslate(-columns.x() / ratio, (steps - lowestStep) * columns.height() / ratio));
        // The reverse of the step calculation in putFromTicker(), so barRectIn() arrives at
        // exactly this step's height.
        scales.fill(steps / (barHeight * heightSteps));
        paintFrame(painter, m_scene.background, m_scene.color, m_scene.size, scales, index);
    }
    return drawn;
}

void EqualizerBars::paintFromNowOn()
{
    // With the ticker stopped the main loop already has the frames, so repeated calls cost
    // nothing.
    if (!m_ticker->isRunning())
        return;
    m_ticker->stop();
    // nextFrame() will try a direct put again, so the ticker takes over once more when the window
    // is quiet.
    if (m_playing == true && onScreen() && !m_frame)
        m_frame = m_scheduler.schedule(frameInterval, [this] { nextFrame(); });
}

void EqualizerBars::paintEvent(QPaintEvent*)
{
    refreshBackground();
    QPainter painter(this);
    paintFrame(painter, m_background, m_color, size(), scales());
}

void EqualizerBars::paintFrame(QPainter& painter, const QImage& background, const QColor& color, QSizeF size,
    const std::array<qreal, barCount>& scales, int only)
{
    // Replaces the pixels instead of blending, so the previous bars vanish even where the
    // background is translucent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), background);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int i = 0; i < barCount; ++i) {
        // A negative value draws every bar.
        if (only >= 0 && i != only)
            continue;
        const QRectF bar = barRectIn(size, i, scales.at(static_cast<std::size_t>(i)));
        // A bar lower than 2.5 gets a smaller radius: at a height of 2 it is 1.
        const qreal radius = std::min<qreal>(1.25, bar.height() / 2);
        painter.drawRoundedRect(bar, radius, radius);
    }
}

void EqualizerBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The chain is rebuilt on each show, since the view may have been given another parent while
    // hidden.
    for (QWidget* view : m_beneath) {
        if (view)
            view->removeEventFilter(this);
    }
    m_beneath.clear();
    // Ends with the window itself; a parent window beyond it does not lie under the bars.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        m_beneath.emplace_back(w);
        w->installEventFilter(this);
    }
    m_stale = true;
    QWindow* shownIn = window()->windowHandle();
    if (shownIn != m_watched) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = shownIn;
        if (m_watched)
            m_watched->installEventFilter(this);
        // Wholly under other windows, the window counts as exposed all the same.
        m_covered = false;
        if (m_watched) {
            m_pixels->watchCover(m_watched->winId(), [this](bool covered) {
                m_covered = covered;
                if (covered)
                    stopFrames();
                else
                    startFrames();
            });
        }
    }
    // Does nothing if the window is not exposed yet; the Expose event then starts the frames.
    startFrames();
}

void EqualizerBars::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopFrames();
}

} // namespace halvex
