/*
 * Turns a Theme into the panel's colours and palette, and draws its pill buttons, compact labels
 * and glass background. The text colours and the palette's translucent fills come from
 * foregroundColor(), black or white at a given opacity, so they follow a light or dark theme
 * together. PillButton measures itself with CompactLabel::width() and, when it has a symbol,
 * paints through CompactLabel::paint(); those two must keep the same geometry or labels drift off
 * centre.
 */
#include "Halvex/Views/ControlStyles.h"

#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace halvex {

QColor foregroundColor(const Theme& theme, qreal opacity)
{
    QColor color = theme.isLight ? NamedColor::black() : NamedColor::white();
    // Replaces the alpha instead of scaling it, so opacity is the final value, from 0 to 1.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor secondaryColor(const Theme& theme)
{
    // The theme stores its text strengths as opacities, not as colours, so one number serves black
    // and white text alike.
    return foregroundColor(theme, theme.secondaryText);
}

QColor tertiaryColor(const Theme& theme)
{
    return foregroundColor(theme, theme.tertiaryText);
}

QColor placeholderColor(const Theme& theme)
{
    return foregroundColor(theme, theme.placeholderText);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Without a group the colour goes to the active, inactive and disabled groups alike, so a
    // widget coloured here no longer dims its text when disabled.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QPalette panelPalette(const Theme& theme)
{
    const QColor fg = foregroundColor(theme);
    QPalette palette;
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        // Dims just the four plain text roles below; fills, accent and placeholder are the same in
        // all three groups.
        const qreal dim = group == QPalette::Disabled ? 0.35 : 1.0;
        QColor text = fg;
        text.setAlphaF(static_cast<float>(dim));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, text);
        // Tool tips stay white on near-black in both themes, so these two roles must change
        // together.
        palette.setColor(group, QPalette::ToolTipText, NamedColor::white());
        palette.setColor(group, QPalette::ToolTipBase, QColor(30, 30, 30));
        palette.setColor(group, QPalette::PlaceholderText, placeholderColor(theme));
        // Lets whatever is painted behind the widgets show through.
        palette.setColor(group, QPalette::Window, Qt::transparent);
        // The fills are thin layers that blend with what lies beneath, so nested ones add up.
        palette.setColor(group, QPalette::Base, foregroundColor(theme, 0.06));
        palette.setColor(group, QPalette::AlternateBase, foregroundColor(theme, 0.03));
        palette.setColor(group, QPalette::Button, foregroundColor(theme, 0.1));
        palette.setColor(group, QPalette::Highlight, theme.accent);
        palette.setColor(group, QPalette::HighlightedText, NamedColor::white());
        palette.setColor(group, QPalette::Link, theme.accent);
        palette.setColor(group, QPalette::LinkVisited, theme.accent);
        palette.setColor(group, QPalette::Mid, foregroundColor(theme, 0.2));
        palette.setColor(group, QPalette::Light, foregroundColor(theme, 0.12));
        palette.setColor(group, QPalette::Dark, foregroundColor(theme, 0.3));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return palette;
}

// ---- PillButton ----

namespace {
constexpr qreal pillPadX = 10;
constexpr qreal pillPadY = 5;
} // namespace

PillButton::PillButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // A fixed policy holds the button to sizeHint() in a layout, which is what makes the reserved
    // width count.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PillButton::PillButton(const QString& text, const QString& symbol, QWidget* parent) : PillButton(text, parent)
{
    m_symbol = symbol;
}

void PillButton::reserveWidthFor(const QStringList& texts)
{
    // Keeps room for texts the button may show later, so swapping its label does not move its
    // neighbours. updateGeometry() makes the layout ask for the size again.
    m_reserved = texts;
    updateGeometry();
}

QSize PillButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Starts from the current text, so reserved texts can widen the button but never narrow it. A
    // widest label of 61 and a line height of 15 give 81 by 25 with the padding.
    qreal label = CompactLabel::width(m_symbol, text(), font());
    for (const QString& other : m_reserved)
        label = std::max(label, CompactLabel::width(m_symbol, other, font()));
    return QSizeF(label + 2 * pillPadX, metrics.height() + 2 * pillPadY).toSize().expandedTo(QSize(1, 1));
}

void PillButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QColor capsule = foregroundColor(theme, isDown() ? 0.2 : 0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(capsule);
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor color = foregroundColor(theme, isEnabled() ? 1.0 : 0.35);
    if (!m_symbol.isEmpty()) {
        // Measures the text shown now, not the widest reserved one, so a short label still sits in
        // the middle.
        const qreal width = CompactLabel::width(m_symbol, text(), font());
        CompactLabel::paint(p, r.center().x() - width / 2, r.center().y(), m_symbol, text(), font(), color);
        return;
    }
    p.setPen(color);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

bool PillButton::event(QEvent* event)
{
    // Colours are read from the theme while painting, so a repaint is enough to take up a change.
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return QAbstractButton::event(event);
}

// ---- CompactLabel ----

namespace CompactLabel {

namespace {
constexpr qreal gap = 3;
}

qreal width(const QString& icon, const QString& title, const QFont& font)
{
    // The icon's side follows the font size. With a side of 14 and a title 40 wide the result is
    // 57; without an icon there is no gap either and it is 40.
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(font));
    return (icon.isEmpty() ? 0 : side + gap) + QFontMetricsF(font).horizontalAdvance(title);
}

// Draws icon and title centred on centerY and returns the width used, equal to width() for the
// same arguments. The painter's font and pen stay changed afterwards.
qreal paint(QPainter& painter, qreal left, qreal centerY, const QString& icon, const QString& title, const QFont& font,
    const QColor& color)
{
    const QFontMetricsF metrics(font);
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(font));
    qreal x = left;
    if (!icon.isEmpty()) {
        Icons::paint(painter, icon, QRectF(x, centerY - side / 2, side, side), side, color);
        x += side + gap;
    }
    painter.setFont(font);
    painter.setPen(color);
    const qreal textWidth = metrics.horizontalAdvance(title);
    // The extra unit gives the last glyph room against rounding and is left out of the returned
    // width.
    painter.drawText(QRectF(x, centerY - metrics.height() / 2, textWidth + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, title);
    return x + textWidth - left;
}

} // namespace CompactLabel

// ---- GlassBackground ----

namespace GlassBackground {

// Lays three fills over each other, and their order matters: a dark base at alpha 158, a white
// sheen fading from 22 to 6 downwards, then black at alpha 71, which dims the sheen too. Base and
// black alone cover about 73%, so the backdrop still shows. The fills are plain rectangles, so
// rounded corners need a clip set by the caller.
void paint(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, QColor(20, 20, 24, static_cast<int>(0.62 * 255)));
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 22));
    sheen.setColorAt(1, QColor(255, 255, 255, 6));
    painter.fillRect(rect, sheen);
    painter.fillRect(rect, QColor(0, 0, 0, static_cast<int>(0.28 * 255)));
}

} // namespace GlassBackground

} // namespace halvex
