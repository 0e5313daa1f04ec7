/*
 * Turns an icon name into a coloured pixmap. path() maps the name to an SVG in the program's
 * resources, pixmap() renders, tints and caches it, and icon() and paint() both draw through
 * pixmap(). The cache is shared and has no lock, so drawing belongs on the GUI thread.
 */
#include "Halvex/Views/Icons.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace halvex::Icons {

namespace {

QString path(const QString& name)
{
    initIconResources();
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace

bool has(const QString& name)
{
    return !name.isEmpty() && QFile::exists(path(name));
}

QStringList names()
{
    initIconResources();
    QStringList result;
    for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({ QStringLiteral("*.svg") }, QDir::Files))
        result << file.chopped(4);
    result.sort();
    return result;
}

QPixmap pixmap(const QString& name, qreal side, const QColor& color, qreal devicePixelRatio)
{
    // No name is no symbol (a message without one), not a file to look for.
    if (name.isEmpty())
        return {};
    static QHash<QString, QPixmap> cache;
    // Physical pixels: side 14 at a ratio of 1.5 gives 21. The floor of 1 keeps a tiny side from
    // making an empty image.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(pixels).arg(color.rgba());
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QSvgRenderer renderer(path(name));
    if (!renderer.isValid())
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
        // Keep the drawn shape's coverage, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    // Emptied as a whole, with no order of use kept, once it holds more than 512 pixmaps.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, result);
    return result;
}

QIcon icon(const QString& name, const QColor& color)
{
    QIcon result;
    for (const int side : { 16, 22, 24, 32, 48, 64 }) {
        const QPixmap drawn = pixmap(name, side, color);
        if (drawn.isNull())
            return {};
        result.addPixmap(drawn);
    }
    return result;
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, qreal side, const QColor& color)
{
    // A painter that is not active has no device.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap icon = pixmap(name, side, color, ratio);
    if (icon.isNull())
        return;
    // The target is in logical units and the source in physical pixels: side 24 at a ratio of 2
    // draws 48 x 48 pixels into 24 x 24.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.drawPixmap(target, icon, QRectF(icon.rect()));
}

qreal sideForFontSize(qreal fontSize)
{
    return std::round(fontSize * 1.25);
}

} // namespace halvex::Icons
