#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace halvex {

// The program's line icons, one SVG per symbol name (for example "house",
// "note.text"), drawn on a 24 x 24 grid in black and recoloured when painted.
namespace Icons {

// Whether an icon of that name exists.
bool has(const QString& name);
// Every icon name, sorted.
QStringList names();

// The icon at `side` logical pixels in `color`; a null pixmap for an unknown name.
QPixmap pixmap(const QString& name, qreal side, const QColor& color, qreal devicePixelRatio = 1.0);
// The icon in `color` at the sizes a desktop shows small icons at (16 to 64
// pixels), for windows and the status item; a null icon for an unknown name.
QIcon icon(const QString& name, const QColor& color);
// Paints the icon centred in `rect` as a square of `side` pixels; nothing for an unknown name.
void paint(QPainter& painter, const QString& name, const QRectF& rect, qreal side, const QColor& color);

// The side at which a symbol goes beside text of `fontSize` points.
qreal sideForFontSize(qreal fontSize);

} // namespace Icons

} // namespace halvex
