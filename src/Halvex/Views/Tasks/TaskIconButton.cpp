/*
 * Paints a single symbol as a button whose size follows the environment's text scale. side()
 * serves both the size hint and the painting, so the symbol fits the room the layout was asked
 * for.
 */
#include "Halvex/Views/Tasks/TaskIconButton.h"

#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QPainter>

#include <cmath>

namespace halvex {

TaskIconButton::TaskIconButton(
    const QString& symbol, qreal pointSize, QFont::Weight weight, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_pointSize(pointSize), m_weight(weight), m_color(color)
{
    setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(scaledFont(this, m_pointSize, m_weight));
}

void TaskIconButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void TaskIconButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

qreal TaskIconButton::side() const
{
    // The scale is read on each call, so a stored size can't go stale.
    return Icons::sideForFontSize(m_pointSize * ViewEnvironment::textScale(this));
}

QSize TaskIconButton::sizeHint() const
{
    const int s = static_cast<int>(std::ceil(side()));
    return { s, s };
}

void TaskIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color;
    // Multiplying keeps a translucent colour in proportion: an opacity of 0.5 becomes 0.3 while
    // pressed.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    Icons::paint(p, m_symbol, QRectF(rect()), side(), color);
}

bool TaskIconButton::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // Starts again from the unscaled m_pointSize, so repeated changes don't add up.
        setFont(scaledFont(this, m_pointSize, m_weight));
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

} // namespace halvex
