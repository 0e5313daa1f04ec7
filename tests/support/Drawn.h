#pragma once

#include "Halvex/Views/Controls/Look.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace halvex::test {

// `widget` drawn on an opaque `surface`, as it shows on the panel or a card.
inline QImage drawnOn(QWidget* widget, const QColor& surface)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(surface);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The strongest contrast that any pixel of `area` in `image` has against
// `surface`: that of a drawn mark's own colour where the mark covers a whole
// pixel. 1 where nothing was drawn.
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& surface)
{
    double strongest = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), surface));
    return strongest;
}

// The pixel of `area` in `image` that stands out most against `ground`: the
// colour of a text or mark where it covers a whole pixel.
inline QColor strongestPixel(const QImage& image, const QRect& area, const QColor& ground)
{
    QColor strongest = ground;
    double contrast = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (const double c = contrastRatio(pixel, ground); c > contrast) {
                contrast = c;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// The colour most pixels of `area` in `image` have: what a text there lies on.
inline QColor commonestColor(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int count = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > count) {
            most = it.key();
            count = it.value();
        }
    }
    return QColor::fromRgb(most);
}

// How far apart two hues are around the colour wheel, in turns.
inline double hueDistance(const QColor& a, const QColor& b)
{
    const double d = std::abs(a.hueF() - b.hueF());
    return std::min(d, 1 - d);
}

// The pixels of `area` in `image` within `tolerance` (per channel) of `color`.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 24)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// The band `width` pixels wide just inside the edges of `rect`, as four rectangles.
inline std::vector<QRect> edgeBand(const QRect& rect, int width)
{
    return { QRect(rect.left(), rect.top(), rect.width(), width),
        QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width),
        QRect(rect.left(), rect.top() + width, width, rect.height() - 2 * width),
        QRect(rect.right() - width + 1, rect.top() + width, width, rect.height() - 2 * width) };
}

// The rectangle the focus ring around `control` fills, in `window` (an ancestor of the control).
inline QRect ringRect(const QWidget* window, const QWidget* control)
{
    constexpr int reach = static_cast<int>(Look::focusRingReach);
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(-reach, -reach, reach, reach);
}

// The sides of the ring around `control` whose outermost line shows no pixel
// of the ring's colour in `image` of `window`: "top", "bottom", "leading",
// "trailing"; empty when the ring shows whole.
inline QStringList ringSidesCut(const QImage& image, const QWidget* window, const QWidget* control, const QColor& ring)
{
    const QRect outer = ringRect(window, control);
    const struct {
        const char* name;
        QRect line;
    } sides[] = {
        { "top", QRect(outer.left(), outer.top(), outer.width(), 1) },
        { "bottom", QRect(outer.left(), outer.bottom(), outer.width(), 1) },
        { "leading", QRect(outer.left(), outer.top(), 1, outer.height()) },
        { "trailing", QRect(outer.right(), outer.top(), 1, outer.height()) },
    };
    QStringList cut;
    for (const auto& side : sides)
        if (pixelsNear(image, side.line, ring) == 0)
            cut << QString::fromLatin1(side.name);
    return cut;
}

// The pixels of the focus ring's colour in the band where the ring goes
// around `control`, in `image` of `window` (an ancestor of the control).
inline int ringPixelsAround(const QImage& image, const QWidget* window, const QWidget* control, const QColor& ring)
{
    const QRect outer = ringRect(window, control);
    int count = 0;
    for (const QRect& part : edgeBand(outer, static_cast<int>(Look::focusRingWidth)))
        count += pixelsNear(image, part, ring);
    return count;
}

// About half the length of the ring around `control`: a ring that shows has at least as many pixels.
inline int ringShowsAbove(const QWidget* control)
{
    return control->width() + control->height();
}

} // namespace halvex::test
