#include "Halvex/Views/NotchShape.h"

#include <algorithm>

namespace halvex {

QPainterPath NotchShape::path(const QRectF& r) const
{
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
    const qreal f = expandedHeight > 0 ? headerBand(notchHeight) / expandedHeight : 1;
    return {
        { 0, NamedColor::black() },
        { std::min<qreal>(0.75 * f, 1), NamedColor::black() },
        { std::min<qreal>(f + 0.06, 1), theme.top },
        { 1, theme.bottom },
    };
}

} // namespace halvex
