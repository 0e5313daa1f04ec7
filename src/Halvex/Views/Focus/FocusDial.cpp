/*
 * Paints the focus timer as a dial and turns presses and drags on it into a target in minutes.
 * Each paint asks the timer for its current values and FocusDialMath for the lit share, the texts
 * and whether dragging is allowed, so the owner has to call refresh() when the timer changes. A
 * drag runs the other way: position to minutes to the timer, whose change signal brings the
 * repaint back through the owner. The one thing kept between events is whether a drag began here.
 */
#include "Halvex/Views/Focus/FocusDial.h"

#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Focus/FocusDialMath.h"
#include "HalvexCore/Foundation/DateFormats.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace halvex {

namespace {

const QString dragHelp = QStringLiteral("Drag around the dial to set minutes");

// The text of `font` shrunk until it fits `width`, down to `minScale` of its size.
QFont fitted(QFont font, const QString& text, qreal width, qreal minScale)
{
    // Each try scales the original size, so rounding does not build up in the font. The font must
    // be sized in points, as pointSizeF() is -1 for one sized in pixels.
    const qreal size = font.pointSizeF();
    for (qreal scale = 1.0; scale >= minScale; scale -= 0.05) {
        font.setPointSizeF(size * scale);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return font;
    }
    // Repeated subtraction of 0.05 may step just past minScale, so the smallest size is set
    // outright here. The text may still be wider than asked.
    font.setPointSizeF(size * minScale);
    return font;
}

} // namespace

FocusDial::FocusDial(
    FocusTimer& timer, int size, const Clock& clock, std::function<Calendar()> calendar, QWidget* parent)
    : QWidget(parent), m_timer(timer), m_size(size), m_clock(clock), m_calendar(std::move(calendar))
{
    // Painting and dragging both compute from m_size, so the widget must never be stretched.
    setFixedSize(size, size);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    refresh();
}

QString FocusDial::statusText() const
{
    return FocusDialMath::status(m_timer);
}

QString FocusDial::timeText() const
{
    return FocusTimer::format(m_timer.displaySeconds());
}

QString FocusDial::subtitleText() const
{
    QString endTime;
    if (m_timer.mode() == FocusTimer::Mode::timer && m_timer.state() == FocusTimer::State::running) {
        // The displayed seconds of a running countdown are what is left: 1500 seconds at 14:00
        // give 14:25. Rounding to milliseconds keeps fractions of a second.
        const Date end = m_clock.now() + std::chrono::milliseconds(std::llround(m_timer.displaySeconds() * 1000));
        // Asked for at each call, so a changed calendar or locale shows at the next paint.
        const Calendar calendar = m_calendar();
        endTime = DateFormats::shortTime(end, calendar, calendar.locale());
    }
    return FocusDialMath::subtitle(m_timer, endTime);
}

void FocusDial::refresh()
{
    // The hint is offered just while a drag would have an effect.
    setToolTip(FocusDialMath::canDrag(m_timer) ? dragHelp : QString());
    update();
}

void FocusDial::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    const QColor ink = foregroundColor(theme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = m_size;
    const QPointF c(w / 2, w / 2);
    const bool running = m_timer.state() == FocusTimer::State::running;

    // 1. The glow behind a running session.
    if (running) {
        QRadialGradient glow(c, w / 2);
        QColor inner = theme.accent;
        inner.setAlphaF(0.25);
        QColor outer = theme.accent;
        outer.setAlphaF(0);
        // Full strength up to 20 points from the centre, then fading to the rim: at a size of 190
        // the stop is 20 / 95, about 0.21.
        glow.setColorAt(20 / (w / 2), inner);
        glow.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, w / 2, w / 2);
    }

    // 2. The inner disc.
    p.setPen(Qt::NoPen);
    p.setBrush(foregroundColor(theme, 0.035));
    p.drawEllipse(c, w / 2 - 22, w / 2 - 22);

    // 3. The ticks and the knob, in one pass.
    const double lit = FocusDialMath::litFraction(m_timer);
    // With a size of 190 the ticks end at 91 from the centre, and the long ones begin at 78,
    // outside the inner disc of 73.
    const qreal radius = w / 2 - 4;
    for (int i = 0; i < 60; ++i) {
        // The quarter turn taken off puts tick 0 at the top. As y grows downwards, the angle runs
        // clockwise, so tick 15 points right.
        const qreal a = i / 60.0 * 2 * std::numbers::pi - std::numbers::pi / 2;
        const bool major = i % 5 == 0;
        const qreal length = major ? 13 : 7;
        const QPointF direction(std::cos(a), std::sin(a));
        QColor colour;
        // A tick without an opacity is unlit and falls back to faint ink, stronger on every fifth.
        if (const std::optional<double> opacity = FocusDialMath::tickOpacity(i, lit)) {
            colour = theme.accent;
            colour.setAlphaF(static_cast<float>(*opacity));
        } else {
            colour = foregroundColor(theme, major ? 0.22 : 0.09);
        }
        p.setPen(QPen(colour, major ? 3 : 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + (radius - length) * direction, c + radius * direction);
    }
    if (lit > 0) {
        const qreal b = lit * 2 * std::numbers::pi - std::numbers::pi / 2;
        // The knob runs inside the ticks, at the end of the lit part: a fraction of 0.25 gives the
        // angle 0, to the right of the centre.
        const QPointF knob = c + (radius - 21) * QPointF(std::cos(b), std::sin(b));
        // The knob's glow: a soft accent halo of radius 5 around the 8-point disc.
        QRadialGradient halo(knob, 4 + 5);
        QColor glowColour = theme.accent;
        glowColour.setAlphaF(0.6);
        halo.setColorAt(4.0 / 9, glowColour);
        glowColour.setAlphaF(0);
        halo.setColorAt(1, glowColour);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(knob, 9, 9);
        p.setBrush(theme.accent);
        p.drawEllipse(knob, 4, 4);
    }

    // 4. Status, time and subtitle, centred, 2 points apart.
    const double scale = ViewEnvironment::textScale(this);
    QFont statusFont = scaledFont(9.5, scale, QFont::DemiBold);
    // Has to be set before the metrics below are made, so that eliding counts the extra spacing.
    statusFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    const QFont timeFont = fitted(scaledFont(38, scale, QFont::Light, FontDesign::rounded), timeText(), 128, 0.6);
    const QFont subtitleFont = scaledFont(10, scale);
    const QFontMetricsF statusMetrics(statusFont);
    const QFontMetricsF timeMetrics(timeFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // The 4 is the two gaps of 2 points that are added to y below.
    const qreal total = statusMetrics.height() + timeMetrics.height() + subtitleMetrics.height() + 4;
    qreal y = c.y() - total / 2;

    const QString status = statusMetrics.elidedText(statusText(), Qt::ElideRight, 110);
    p.setFont(statusFont);
    p.setPen(running ? theme.accent : secondaryColor(theme));
    p.drawText(QRectF(0, y, w, statusMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, status);
    y += statusMetrics.height() + 2;

    p.setFont(timeFont);
    p.setPen(ink);
    p.drawText(QRectF(0, y, w, timeMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, timeText());
    y += timeMetrics.height() + 2;

    p.setFont(subtitleFont);
    p.setPen(secondaryColor(theme));
    p.drawText(QRectF(0, y, w, subtitleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter, subtitleText());
}

void FocusDial::mousePressEvent(QMouseEvent* event)
{
    m_dragging = FocusDialMath::canDrag(m_timer) && event->button() == Qt::LeftButton;
    if (!m_dragging) {
        // An ignored press goes on to the parent widget, so the dial does not swallow clicks it
        // has no use for.
        event->ignore();
        return;
    }
    // A press alone already sets the minutes, without any movement.
    dragTo(event->position());
}

void FocusDial::mouseMoveEvent(QMouseEvent* event)
{
    // No release handler clears the flag; the next press overwrites it, and the button test covers
    // the time between.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    dragTo(event->position());
}

void FocusDial::dragTo(QPointF position)
{
    // Asked again at each move, because the timer can change state in the middle of a drag.
    if (!FocusDialMath::canDrag(m_timer))
        return;
    const std::optional<int> minutes = FocusDialMath::minutesAt(position.x(), position.y(), m_size);
    // A position without minutes leaves the target alone, and movement within the same minute does
    // not set it again.
    if (!minutes || *minutes == m_timer.targetMinutes())
        return;
    m_timer.setTargetMinutes(*minutes);
}

bool FocusDial::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return QWidget::event(event);
}

} // namespace halvex
