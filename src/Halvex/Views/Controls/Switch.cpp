/*
 * Lays out and paints a checkable button as a label followed by a sliding track. The size hints
 * and the painting share one label font and one track size, so a widget given its hinted size
 * shows its label uncut.
 */
#include "Halvex/Views/Controls/Switch.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace halvex {

namespace {
constexpr qreal switchGap = 10;
} // namespace

Switch::Switch(const QString& label, Size size, QWidget* parent) : Button(parent), m_size(size)
{
    setText(label);
    // Without this the button would keep no checked state, and painting would always show it off.
    setCheckable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSizeF Switch::trackSize() const
{
    return m_size == Size::mini ? QSizeF(26, 15) : QSizeF(32, 18);
}

QFont Switch::labelFont() const
{
    return scaledFont(this, m_size == Size::mini ? 11 : 12.5);
}

QSize Switch::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QSizeF track = trackSize();
    // The spare point absorbs rounding: a 40.4-point label beside a regular track gives 83.4, so
    // 83, leaving 41 for the text; without it, 40 would elide the label.
    return QSizeF(metrics.horizontalAdvance(text()) + switchGap + track.width() + 1,
        std::max(metrics.height(), track.height()) + 4)
        .toSize();
}

QSize Switch::minimumSizeHint() const
{
    return QSize(qRound(trackSize().width()), sizeHint().height());
}

bool Switch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QSizeF track = trackSize();
    const qreal available = std::max<qreal>(0, width() - track.width() - switchGap);
    p.setFont(font);
    p.setPen(foregroundColor(theme, isEnabled() ? 1.0 : 0.35));
    p.drawText(QRectF(0, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(text(), Qt::ElideRight, available));

    // The track follows the label, not the row's end; a label too long takes all of `available`,
    // which puts the track flush with the right edge.
    const qreal textWidth = std::min(available, metrics.horizontalAdvance(text()));
    const QRectF trackRect(textWidth + switchGap, (height() - track.height()) / 2, track.width(), track.height());
    const qreal dim = isEnabled() ? 1.0 : 0.4;
    QColor on = theme.accent;
    on.setAlphaF(static_cast<float>(dim));
    p.setPen(Qt::NoPen);
    // Disabled and off multiplies both factors: 0.2 * 0.4 = 0.08.
    p.setBrush(isChecked() ? on : foregroundColor(theme, 0.2 * dim));
    p.drawRoundedRect(trackRect, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    // The knob keeps 2 points clear all round: in a regular track it is 14 wide and starts at 2
    // when off, 16 when on.
    const qreal knobX = isChecked() ? trackRect.right() - 2 - knob : trackRect.left() + 2;
    p.setBrush(Knob::fill(isEnabled() ? 1.0 : 0.6));
    p.drawEllipse(QRectF(knobX, trackRect.top() + 2, knob, knob));
}

} // namespace halvex
