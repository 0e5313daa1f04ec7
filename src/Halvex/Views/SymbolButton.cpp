/*
 * Paints one symbol as a clickable button whose size follows the text scale and whose colour comes
 * from an explicit choice or the theme. Both are looked up on use rather than stored, so an
 * environment change needs only a new layout and a repaint.
 */
#include "Halvex/Views/SymbolButton.h"

#include "Halvex/Views/ControlStyles.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QPainter>

#include <cmath>

namespace halvex {

SymbolButton::SymbolButton(const QString& symbol, qreal pointSize, Tint tint, qreal margin, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_pointSize(pointSize), m_tint(tint), m_margin(margin)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

QColor SymbolButton::color() const
{
    if (m_color.isValid())
        return m_color;
    const Theme theme = ViewEnvironment::theme(this);
    return m_tint == Tint::secondary ? secondaryColor(theme) : foregroundColor(theme);
}

// An invalid colour returns the button to its tint.
void SymbolButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

qreal SymbolButton::side() const
{
    return Icons::sideForFontSize(m_pointSize * ViewEnvironment::textScale(this));
}

QSize SymbolButton::sizeHint() const
{
    // Rounded up so the symbol and both margins fit: a side of 16.2 with margin 4 gives 25.
    const int s = static_cast<int>(std::ceil(side() + 2 * m_margin));
    return { s, s };
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor drawn = color();
    // Pressing scales the colour's own alpha, so 0.5 becomes 0.3.
    if (isDown())
        drawn.setAlphaF(drawn.alphaF() * 0.6f);
    Icons::paint(p, m_symbol, QRectF(rect()), side(), drawn);
}

bool SymbolButton::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // The size hint depends on the text scale, so a repaint alone would keep the old size.
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

} // namespace halvex
