#pragma once

#include "Halvex/Services/Theme.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <utility>
#include <vector>

namespace halvex {

// The outline of the notch: a top edge as wide as the frame with two small
// inward-curving ears, a body `topRadius` narrower on each side, and rounded
// bottom corners. Every curve is a quadratic Bézier curve.
struct NotchShape {
    qreal topRadius = 6;
    qreal bottomRadius = 10;

    QPainterPath path(const QRectF& rect) const;

    friend bool operator==(const NotchShape&, const NotchShape&) = default;
};

// The shape's soft shadow: the shape of `size` in black, blurred by about
// `blur` points, on an image at half resolution that covers the shape's frame
// grown by 2 * `blur` on every side.
QImage softShadow(const NotchShape& shape, const QSizeF& size, qreal blur);

using GradientStops = std::vector<std::pair<qreal, QColor>>;

// The solid panel background, top to bottom: black behind the header band
// (the notch's height, at least 30), then the theme's gradient.
// `expandedHeight` is the expanded panel's height, also while collapsed.
GradientStops panelGradientStops(const Theme& theme, qreal expandedHeight, qreal notchHeight);

// The height of the black (or glass) band at the top of the panel, which the
// tab header fills: max(30, notch height).
qreal headerBand(qreal notchHeight);

} // namespace halvex
