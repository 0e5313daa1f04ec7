/*
 * Draws one line of text, keeping the full string and working out the cut form from the current
 * width whenever it is asked for, so widening the label brings text back.
 */
#include "Halvex/Views/Controls/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace halvex {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QString ElidedLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Asks for the whole text, plus a point so that rounding cannot trigger the ellipsis.
    return QSizeF(metrics.horizontalAdvance(m_text) + 1, metrics.height()).toSize();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its hint, where the ellipsis takes over.
    return { 0, QFontMetricsF(font()).height() > 0 ? static_cast<int>(std::ceil(QFontMetricsF(font()).height())) : 0 };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace halvex
