#include "Halvex/App/TrayIcon.h"

#include "Halvex/Views/Icons.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace halvex::TrayIcon {

namespace {

const QString symbol = QStringLiteral("rectangle.topthird.inset.filled");

// The symbol alone, in `colour`, inset by `inset` pixels so that its rim fits.
QImage glyph(int size, int inset, const QColor& colour)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawPixmap(inset, inset, Icons::pixmap(symbol, size - 2 * inset, colour));
    return image;
}

} // namespace

QImage image(int size)
{
    const int rim = std::max(1, size / 16);
    const QImage light = glyph(size, rim, Qt::white);
    const QImage dark = glyph(size, rim, QColor(0, 0, 0, 200));
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter p(&result);
    // The dark symbol moved around a small circle makes the rim.
    for (int dy = -rim; dy <= rim; ++dy) {
        for (int dx = -rim; dx <= rim; ++dx) {
            if (dx * dx + dy * dy <= rim * rim && (dx || dy))
                p.drawImage(dx, dy, dark);
        }
    }
    p.drawImage(0, 0, light);
    return result;
}

QIcon icon()
{
    QIcon result;
    for (const int size : { 16, 22, 24, 32, 48, 64 })
        result.addPixmap(QPixmap::fromImage(image(size)));
    return result;
}

} // namespace halvex::TrayIcon
