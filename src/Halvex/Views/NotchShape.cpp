/*
 * Builds the notch's outline, its blurred shadow and the stops of its panel gradient. softShadow()
 * fills the outline from path() into a half-size image and has blurAlpha() soften it, while
 * panelGradientStops() turns the height from headerBand() into fractions of the panel. Nothing is
 * kept between calls.
 */
#include "Halvex/Views/NotchShape.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvex {

namespace {

// Three passes of a box blur over the alpha of a premultiplied black image.
void blurAlpha(QImage& image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> QRgb& {
                const int x = horizontal ? i : o;
                const int y = horizontal ? o : i;
                return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
            };
            for (int i = 0; i < inner; ++i)
                line[static_cast<std::size_t>(i)] = qAlpha(at(i));
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += (i >= 0 && i < inner) ? line[static_cast<std::size_t>(i)] : 0;
            const int span = 2 * radius + 1;
            // The running sum keeps the cost independent of the radius: with radius 5, pixel 10
            // drops 5 and takes in 16, leaving 6 to 16 for pixel 11. It reads from line because
            // at(i) overwrites the image.
            for (int i = 0; i < inner; ++i) {
                at(i) = qRgba(0, 0, 0, sum / span);
                const int out = i - radius;
                const int in = i + radius + 1;
                if (out >= 0)
                    sum -= line[static_cast<std::size_t>(out)];
                if (in < inner)
                    sum += line[static_cast<std::size_t>(in)];
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass(true);
        pass(false);
    }
}

} // namespace

QImage softShadow(const NotchShape& shape, const QSizeF& size, qreal blur)
{
    // Drawn at half size: the shadow is soft, and a quarter of the pixels blur faster.
    const qreal pad = 2 * blur;
    QImage image(QSize(qCeil((size.width() + 2 * pad) / 2), qCeil((size.height() + 2 * pad) / 2)),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(0.5, 0.5);
    // A black shadow: only its alpha is blurred.
    p.fillPath(shape.path(QRectF(pad, pad, size.width(), size.height())), Qt::black);
    p.end();
    // A blur of 18 gives a radius of 5; three passes spread 15 image pixels, 30 at full size,
    // within the margin of 36.
    blurAlpha(image, qRound(blur / 4));
    return image;
}

QPainterPath NotchShape::path(const QRectF& r) const
{
    // The top corners flare outwards, so the outline has its full width only at r.top(). The
    // curves need a rectangle at least 2 * (t + b) wide and t + b high: 76 by 38 for radii 14 and
    // 24.
    const qreal t = topRadius;
    const qreal b = bottomRadius;
    QPainterPath p;
    p.moveTo(r.left(), r.top());
    p.quadTo(r.left() + t, r.top(), r.left() + t, r.top() + t);
    p.lineTo(r.left() + t, r.bottom() - b);
    p.quadTo(r.left() + t, r.bottom(), r.left() + t + b, r.bottom());
    p.lineTo(r.right() - t - b, r.bottom());
    p.quadTo(r.right() - t, r.bottom(), r.right() - t, r.bottom() - b);
    p.lineTo(r.right() - t, r.top() + t);
    p.quadTo(r.right() - t, r.top(), r.right(), r.top());
    p.closeSubpath();
    return p;
}

qreal headerBand(qreal notchHeight)
{
    return std::max<qreal>(30, notchHeight);
}

GradientStops panelGradientStops(const Theme& theme, qreal expandedHeight, qreal notchHeight)
{
    // A panel 400 high with a notch of 38 gives f = 0.095: black to about 0.071, then theme.top at
    // 0.155. Stops are capped at 1 because QGradient accepts positions from 0 to 1.
    const qreal f = expandedHeight > 0 ? headerBand(notchHeight) / expandedHeight : 1;
    return {
        { 0, NamedColor::black() },
        { std::min<qreal>(0.75 * f, 1), NamedColor::black() },
        { std::min<qreal>(f + 0.06, 1), theme.top },
        { 1, theme.bottom },
    };
}

} // namespace halvex
