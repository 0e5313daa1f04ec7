/*
 * Draws the small parts the clips views share: a symbol with centred lines of text under it, and a
 * picture that fills a rectangle. The message measures its lines in sizeHint, and painting starts
 * from that same height to centre the whole block.
 */
#include "Halvex/Views/Clips/ClipsWidgets.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace halvex {

SymbolMessage::SymbolMessage(QString symbol, double symbolSize, QList<Line> lines, double spacing, QWidget* parent)
    : QWidget(parent),
      m_symbol(std::move(symbol)),
      m_symbolSize(symbolSize),
      m_lines(std::move(lines)),
      m_spacing(spacing)
{
}

QStringList SymbolMessage::texts() const
{
    QStringList out;
    for (const Line& line : m_lines)
        out << line.text;
    return out;
}

// Stacks the symbol and, for each line, one spacing and the text's height: a symbol of 26, a
// spacing of 10 and a text 30 high give 66. No word wrap is asked for, so only line breaks in the
// text itself make it taller.
QSize SymbolMessage::sizeHint() const
{
    double height = m_symbolSize;
    double width = m_symbolSize;
    for (const Line& line : m_lines) {
        const QFontMetricsF metrics(scaledFont(this, line.size));
        const QRectF box = metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignHCenter, line.text);
        height += m_spacing + box.height();
        width = std::max(width, box.width());
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void SymbolMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    const QSize hint = sizeHint();
    // Negative when the widget is lower than its hint, which cuts the block evenly at top and
    // bottom.
    double y = (height() - hint.height()) / 2.0;
    Icons::paint(painter, m_symbol, QRectF(0, y, width(), m_symbolSize), m_symbolSize, secondaryColor(theme));
    y += m_symbolSize;
    for (const Line& line : m_lines) {
        const QFont font = scaledFont(this, line.size);
        painter.setFont(font);
        painter.setPen(line.tertiary ? tertiaryColor(theme) : secondaryColor(theme));
        const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, width(), 1000), Qt::AlignHCenter, line.text);
        y += m_spacing;
        painter.drawText(QRectF(0, y, width(), box.height()), Qt::AlignHCenter | Qt::AlignTop, line.text);
        y += box.height();
    }
}

void paintFilled(QPainter& painter, const QImage& image, const QRectF& target, bool mirrored)
{
    // Also keeps the divisions below from meeting a zero width or height.
    if (image.isNull() || target.isEmpty())
        return;
    // The larger ratio covers the target and lets the rest overflow. A 200 by 100 image in 112 by
    // 72 has ratios 0.56 and 0.72; at 0.72 it is 144 by 72, and the clip cuts 16 off each side.
    const double scale = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    const QRectF drawn(target.center().x() - shown.width() / 2, target.center().y() - shown.height() / 2, shown.width(),
        shown.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
        // Together these map x to twice the centre minus x, a flip about the target's own centre
        // line, so the centred picture stays in place.
        painter.translate(target.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(drawn, image);
    painter.restore();
}

} // namespace halvex
