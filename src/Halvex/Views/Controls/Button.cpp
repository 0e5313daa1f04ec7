/*
 * Sizes and paints a family of buttons over one base that tracks the pointer and reacts to the
 * environment's change event. Theme colours and the text scale are looked up afresh at each use,
 * so that event only has to ask for a new layout and a repaint. In each button sizeHint() and
 * paintEvent() work from the same font or icon side; changing one alone cuts the label or shifts
 * its padding.
 */
#include "Halvex/Views/Controls/Button.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace halvex {

// ---- Button ----

Button::Button(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

qreal Button::cornerRadius() const
{
    // Half the shorter side, so the ends come out round: 80 by 24 gives 12.
    return std::min(width(), height()) / 2.0;
}

void Button::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Button::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

bool Button::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // A new text scale can change sizeHint(), while a new theme may change only colours, which
        // no resize would repaint; so both calls are needed.
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

// ---- PillButton ----

PillButton::PillButton(const QString& text, QWidget* parent) : Button(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PillButton::PillButton(const QString& text, const QString& symbol, QWidget* parent) : PillButton(text, parent)
{
    m_symbol = symbol;
}

void PillButton::reserveWidthFor(const QStringList& texts)
{
    // Replaces any earlier list. The current text need not be in it, since sizeHint() starts from
    // that one.
    m_reserved = texts;
    updateGeometry();
}

QSize PillButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The widest label wins: 40 for the current text and 55 for a reserved one give 55 plus the
    // padding on both sides. Each candidate is measured with the symbol.
    qreal label = CompactLabel::width(m_symbol, text(), font());
    for (const QString& other : m_reserved)
        label = std::max(label, CompactLabel::width(m_symbol, other, font()));
    return QSizeF(label + 2 * Look::pillPaddingX, metrics.height() + 2 * Look::pillPaddingY)
        .toSize()
        .expandedTo(QSize(1, 1));
}

void PillButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(foregroundColor(theme, isDown() ? 0.2 : 0.1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Disabling fades the label only; the capsule behind keeps its strength.
    const QColor color = foregroundColor(theme, isEnabled() ? 1.0 : 0.35);
    if (!m_symbol.isEmpty()) {
        const qreal width = CompactLabel::width(m_symbol, text(), font());
        // The label is placed by its left edge, so centring is done here: 60 wide in a button 100
        // wide starts at 20.
        CompactLabel::paint(p, r.center().x() - width / 2, r.center().y(), m_symbol, text(), font(), color);
        return;
    }
    p.setPen(color);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

// ---- SymbolButton ----

SymbolButton::SymbolButton(const QString& symbol, qreal pointSize, Tint tint, qreal margin, QWidget* parent)
    : Button(parent), m_symbol(symbol), m_pointSize(pointSize), m_tint(tint), m_margin(margin)
{
    // Neither Tab nor a click gives it the focus, so a click leaves the focus where it was.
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
    // An invalid colour stands for none set, so passing one to setColor() brings the theme's back.
    if (m_color.isValid())
        return m_color;
    const Theme theme = ViewEnvironment::theme(this);
    return m_tint == Tint::secondary ? secondaryColor(theme) : foregroundColor(theme);
}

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
    // Rounded up so that the icon and its margins fit: a side of 15.3 with margins of 2 makes
    // 19.3, hence 20.
    const int s = static_cast<int>(std::ceil(side() + 2 * m_margin));
    return { s, s };
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor drawn = color();
    if (isDown())
        drawn.setAlphaF(drawn.alphaF() * 0.6f);
    Icons::paint(p, m_symbol, QRectF(rect()), side(), drawn);
}

// ---- TextButton ----

TextButton::TextButton(const QString& text, QWidget* parent) : Button(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 2 extra points outweigh the rounding in toSize(): an advance of 50.4 gives 52. Drawing
    // starts at the left edge, so the spare room lies on the right.
    return QSizeF(metrics.horizontalAdvance(text()) + 2, metrics.height()).toSize();
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor color = m_color;
    if (isDown() || !isEnabled())
        color.setAlphaF(color.alphaF() * 0.6f);
    p.setPen(color);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- IconButton ----

IconButton::IconButton(QString symbol, double size, QWidget* parent)
    : Button(parent), m_symbol(std::move(symbol)), m_size(size)
{
}

void IconButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

QSize IconButton::sizeHint() const
{
    // Four points are two on each side: an icon side of 15.2 is rounded up to 16 and gives 20.
    const int side = int(std::ceil(Icons::sideForFontSize(m_size * ViewEnvironment::textScale(this)))) + 4;
    return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    Icons::paint(painter, m_symbol, rect(), Icons::sideForFontSize(m_size * ViewEnvironment::textScale(this)),
        isDown() ? foregroundColor(theme) : secondaryColor(theme));
}

// ---- PrimaryButton ----

namespace {

QFont primaryFont(bool small)
{
    // The scale is fixed at 1.0, so this font ignores the environment's text scale as well as the
    // widget's own font().
    return scaledFont(small ? 12 : 13.5, 1.0, QFont::DemiBold);
}

QFont ghostFont()
{
    return scaledFont(13.5, 1.0, QFont::Medium);
}

} // namespace

PrimaryButton::PrimaryButton(const QString& text, bool small, QWidget* parent) : Button(parent), m_small(small)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

qreal PrimaryButton::opacity() const
{
    if (!isEnabled())
        return 0.45;
    return isDown() ? 0.8 : 1.0;
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetricsF metrics(primaryFont(m_small));
    const qreal padX = m_small ? 12 : 18;
    const qreal padY = m_small ? 6 : 9;
    // A full-size label 60 wide gives 60 + 36 + 1 = 97; the extra point covers a rounding down in
    // toSize().
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * padX + 1, metrics.height() + 2 * padY).toSize();
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(opacity());
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::accent());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(primaryFont(m_small));
    p.setPen(Brand::ink());
    p.drawText(r, Qt::AlignCenter, text());
}

// ---- GhostButton ----

GhostButton::GhostButton(const QString& text, QWidget* parent) : Button(parent)
{
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GhostButton::sizeHint() const
{
    const QFontMetricsF metrics(ghostFont());
    // 14 points left and right plus one against rounding, and 9 above and below, as on a full-size
    // PrimaryButton.
    return QSizeF(metrics.horizontalAdvance(text()) + 28 + 1, metrics.height() + 18).toSize();
}

void GhostButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(ghostFont());
    p.setPen(Brand::text(isDown() ? 0.5 : 0.75));
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace halvex
