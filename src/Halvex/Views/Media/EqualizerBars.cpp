#include "Halvex/Views/Media/EqualizerBars.h"

#include "Halvex/Services/Theme.h"

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>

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
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

EqualizerBars::EqualizerBars(QWidget* parent, std::function<double()> now)
    : QWidget(parent),
      m_now(now ? std::move(now) : std::function<double()>(monotonicSeconds)),
      m_color(NamedColor::green())
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_frames.setInterval(33);
    // Painted at once, so that a frame costs one wake-up rather than two.
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::repaint));
}

void EqualizerBars::update(bool playing, const QColor& color)
{
    setColor(color);
    setPlaying(playing);
}

void EqualizerBars::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    if (playing) {
        m_startedAt = m_now();
        startFrames();
    } else {
        m_restScale = restingScale;
        m_frames.stop();
    }
    QWidget::update();
}

void EqualizerBars::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    QWidget::update();
}

void EqualizerBars::startFrames()
{
    if (m_playing == true && isVisible())
        m_frames.start();
}

qreal EqualizerBars::scaleAt(int index, double seconds)
{
    const double cycle = std::fmod(seconds / durations.at(static_cast<std::size_t>(index)), 2.0);
    const double forward = cycle <= 1.0 ? cycle : 2.0 - cycle; // auto-reverse
    return restingScale + (1.0 - restingScale) * easeInOut().valueForProgress(forward);
}

qreal EqualizerBars::barScale(int index) const
{
    if (m_playing != true)
        return m_restScale;
    const double since = m_now() - m_startedAt - stagger * index;
    return since < 0 ? m_restScale : scaleAt(index, since);
}

QRectF EqualizerBars::barRect(int index) const
{
    const qreal total = (barCount - 1) * barGap + barCount * barWidth;
    const qreal left = (width() - total) * 0.5 + index * (barWidth + barGap);
    const qreal height = barHeight * barScale(index);
    return { left, height / -2.0 + this->height() / 2.0, barWidth, height };
}

void EqualizerBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    for (int i = 0; i < barCount; ++i) {
        const QRectF bar = barRect(i);
        const qreal radius = std::min<qreal>(1.25, bar.height() / 2);
        painter.drawRoundedRect(bar, radius, radius);
    }
}

void EqualizerBars::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startFrames();
}

void EqualizerBars::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}

} // namespace halvex
