/*
 * Draws the rounded backing shared by the controls, both as a plain function and as a widget that
 * works out its colour again at each paint.
 */
#include "Halvex/Views/Controls/RoundedBacking.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QPainter>

namespace halvex {

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    // The hint, the empty pen and the brush stay set on the painter, so a caller drawing text next
    // must set its own pen.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

RoundedBacking::RoundedBacking(qreal radius, qreal foregroundOpacity, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_opacity(foregroundOpacity)
{
}

QColor RoundedBacking::fill() const
{
    return m_fixed.value_or(foregroundColor(ViewEnvironment::theme(this), m_opacity));
}

void RoundedBacking::setFixedFill(const QColor& color)
{
    m_fixed = color;
    update();
}

void RoundedBacking::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), m_radius, fill());
}

} // namespace halvex
