/*
 * Paints the agent glyph and the session status mark, each through a static paint function that
 * the widget's own paintEvent also uses, so other views can draw the same mark without a widget.
 * StatusDot adds the state, the backing fills and a redraw timer. The timer only asks for
 * repaints: the spinner's angle is worked out from the clock at each paint, so late or lost ticks
 * do not make it drift. Changes of state or visibility go through updateTimer, which decides
 * whether the timer runs.
 */
#include "Halvex/Views/Agents/AgentMarks.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QPainter>

#include <cmath>

namespace halvex {

// ---- AgentMark ----

AgentMark::AgentMark(AgentKind kind, qreal size, QWidget* parent) : QWidget(parent), m_kind(kind), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AgentMark::setKind(AgentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

QColor AgentMark::color(AgentKind kind)
{
    return kind == AgentKind::claude ? AgentColor::claude() : AgentColor::codex();
}

QString AgentMark::symbol(AgentKind kind)
{
    return kind == AgentKind::claude ? QStringLiteral("asterisk")
                                     : QStringLiteral("chevron.left.forwardslash.chevron.right");
}

void AgentMark::paint(QPainter& painter, const QRectF& rect, AgentKind kind, qreal size)
{
    Icons::paint(painter, symbol(kind), rect, Icons::sideForFontSize(size), color(kind));
}

QSize AgentMark::sizeHint() const
{
    // Rounded up, so that a fractional glyph side is not clipped by the widget's edge.
    const int side = static_cast<int>(std::ceil(Icons::sideForFontSize(m_size)));
    return { side, side };
}

void AgentMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_kind, m_size);
}

// ---- StatusDot ----

StatusColors StatusColors::on(const std::vector<QColor>& backgrounds, bool light)
{
    // The values are matched to the fields by position: waiting, working, idle, done. Reordering
    // the struct's fields would silently swap colours.
    return { stateColor(backgrounds, light, StateRole::attention), stateMarkColor(backgrounds, light, 0.8),
        stateMarkColor(backgrounds, light, 0.3), stateColor(backgrounds, light, StateRole::success) };
}

StatusDot::StatusDot(const Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
{
    setFixedSize(10, 10);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setTimerType(Qt::PreciseTimer);
    // Whole-number division gives 83 ms, slightly more than 12 redraws a second.
    m_timer.setInterval(1000 / 12);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StatusDot::setState(AgentSession::Status status, bool asking)
{
    if (status == m_status && asking == m_asking)
        return;
    m_status = status;
    m_asking = asking;
    // Must follow the two assignments, because updateTimer reads the stored state.
    updateTimer();
    update();
}

void StatusDot::setBacking(std::vector<qreal> fills)
{
    m_backing = std::move(fills);
    update();
}

StatusColors StatusDot::colors(const Theme& theme) const
{
    // Without fills the surfaces themselves are the backgrounds. With fills, the tints of every
    // fill are gathered into one list, so a single set of colours is chosen for all of them and
    // the mark keeps its colour when the fill under it changes.
    const std::vector<QColor> surfaces = surfaceColors(theme);
    if (m_backing.empty())
        return StatusColors::on(surfaces, theme.isLight);
    std::vector<QColor> backgrounds;
    for (const qreal fill : m_backing) {
        const std::vector<QColor> tinted = tintedSurfaces(surfaces, foregroundColor(theme, fill));
        backgrounds.insert(backgrounds.end(), tinted.begin(), tinted.end());
    }
    return StatusColors::on(backgrounds, theme.isLight);
}

qreal StatusDot::spinnerAngle(Date now)
{
    // 2001-01-01 00:00:00 UTC in milliseconds since 1970.
    constexpr std::int64_t referenceMs = 978'307'200'000;
    constexpr std::int64_t turnMs = 900;
    const std::int64_t ms = now.time_since_epoch().count() - referenceMs;
    // The remainder of a negative number is negative in C++, so a turn is added and the remainder
    // taken again. 225 ms after the reference gives 90 degrees; 100 ms before it gives -100, then
    // 800, which is 320 degrees.
    const std::int64_t into = ((ms % turnMs) + turnMs) % turnMs;
    return static_cast<qreal>(into) / turnMs * 360.0;
}

void StatusDot::paint(QPainter& painter, const QRectF& slot, AgentSession::Status status, bool asking, Date now,
    const StatusColors& colors)
{
    using Status = AgentSession::Status;
    const QPointF center = slot.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (asking || status == Status::waiting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.waiting);
        painter.drawEllipse(center, 3.5, 3.5);
    } else if (status == Status::working) {
        QPen pen(colors.working, 1.6);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // 70 % of the outline from its start at three o'clock, clockwise, turned clockwise.
        const QRectF circle(center.x() - 4.5, center.y() - 4.5, 9, 9);
        // Both angles are negative because Qt counts counterclockwise, in sixteenths of a degree;
        // 252 degrees is 70 % of 360. A spinner angle of 90 starts the arc at six o'clock.
        painter.drawArc(circle, static_cast<int>(std::lround(-spinnerAngle(now) * 16)), -252 * 16);
    } else if (status == Status::done) {
        Icons::paint(painter, QStringLiteral("checkmark"), QRectF(center.x() - 5, center.y() - 5, 10, 10),
            Icons::sideForFontSize(8), colors.done);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.idle);
        painter.drawEllipse(center, 3, 3);
    }
    painter.restore();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colours are worked out at each paint, so a repaint after a theme or backing change needs
    // no stored colours refreshed.
    paint(painter, QRectF(rect()), m_status, m_asking, m_clock.now(), colors(ViewEnvironment::theme(this)));
}

void StatusDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void StatusDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void StatusDot::updateTimer()
{
    // For show() and hide(), Qt updates isVisible() before it delivers the event, so the handlers
    // above can rely on it here.
    const bool spins = isVisible() && !m_asking && m_status == AgentSession::Status::working;
    // Starting a running QTimer restarts its interval, so a running one is left alone; otherwise
    // frequent calls could keep pushing the next redraw back.
    if (spins && !m_timer.isActive())
        m_timer.start();
    else if (!spins)
        m_timer.stop();
}

} // namespace halvex
