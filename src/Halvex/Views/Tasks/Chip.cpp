/*
 * Draws a capsule with a symbol and a text, and reports a left click on it. The size hint and the
 * painting both take their text from shownText() and their font from chipFont(), so what is
 * measured is what is drawn. A change of text or environment therefore has to renew both the
 * geometry and the picture.
 */
#include "Halvex/Views/Tasks/Chip.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {
constexpr qreal padX = 7;
constexpr qreal padY = 3;
constexpr qreal fontSize = 11;
} // namespace

Chip::Chip(const QString& text, const QString& icon, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_text(text), m_icon(icon), m_tint(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(chipFont());
}

void Chip::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QFont Chip::chipFont() const
{
    return scaledFont(this, fontSize, QFont::Medium);
}

// Room for the text once the padding and the symbol are taken off the widest chip.
qreal Chip::textRoom() const
{
    // An empty text leaves just the symbol's share of the label: if that were 16 points, 160 - 14
    // - 16 = 130 would remain for the text.
    const QFont font = chipFont();
    return maximumWidth - 2 * padX - CompactLabel::width(m_icon, QString(), font);
}

QString Chip::shownText() const
{
    return QFontMetricsF(chipFont()).elidedText(m_text, Qt::ElideRight, textRoom());
}

QSize Chip::sizeHint() const
{
    const QFont font = chipFont();
    const qreal width = std::min(maximumWidth, CompactLabel::width(m_icon, shownText(), font) + 2 * padX);
    const qreal height = QFontMetricsF(font).height() + 2 * padY;
    // Rounded up, since a size cut down to whole pixels could clip the label.
    return { static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)) };
}

void Chip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QColor fill = m_tint;
    fill.setAlphaF(0.25f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setClipRect(r.adjusted(padX, 0, -padX, 0));
    CompactLabel::paint(
        p, padX, r.center().y(), m_icon, shownText(), chipFont(), palette().color(QPalette::WindowText));
}

void Chip::mousePressEvent(QMouseEvent* event)
{
    // Assigned on each press, so pressing another button while the left one is held cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void Chip::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the chip before letting go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Emitted last, when the press state is already reset and no member is needed any more.
    if (click)
        Q_EMIT clicked();
}

bool Chip::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // The font depends on the text scale, so it is set again before the layout asks for a new
        // size.
        setFont(chipFont());
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

} // namespace halvex
