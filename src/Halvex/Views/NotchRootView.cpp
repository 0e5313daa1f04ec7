/*
 * Draws the notch and hosts one content widget in it, both driven by one set of spring values. A
 * change of state, theme or activity reaches refresh(), which stores the new target look, swaps
 * the content if needed and sends the spring there; each frame then places the content, repaints
 * and emits drawnRegionChanged(). Content is laid out from m_target but clipped and painted from
 * currentLook(), so m_target must be set before replaceContent() or placeContent() runs. A swap
 * fades the new widget in over a picture of the old one, and finishTransition() clears up once the
 * spring settles.
 */
#include "Halvex/Views/NotchRootView.h"

#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/CollapsedView.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

// Indices of the animated values.
enum Value : std::size_t {
    // The value lists in the constructor and in refresh() are filled by position, so they must
    // follow this order. contentOpacity is not part of NotchLook: its target stays 1, and
    // replaceContent() sets it back to 0 for a fade.
    valueWidth,
    valueHeight,
    topRadius,
    bottomRadius,
    shadow,
    base,
    gradient,
    glass,
    contentOpacity,
    valueCount
};

// Also fixes the margin around the shadow: paintedArea(), paintEvent() and softShadow() each allow
// twice this, 36, and must agree.
constexpr qreal shadowBlur = 18;
constexpr NotchShape expandedShape{ 14, 24 };
constexpr qreal shadowOffset = 8;

// Fades its widget in, scaled from `scale` at the top centre towards 1, cut to
// the notch's shape as it is now (in the widget's coordinates): while the
// shape moves, the widget keeps its mask and is laid out only once.
class FadeScaleEffect : public QGraphicsEffect {
public:
    FadeScaleEffect(qreal startScale, QObject* parent) : QGraphicsEffect(parent), m_startScale(startScale) { }

    void setFrame(qreal progress, const QPainterPath& clip)
    {
        // Progress may pass 1 when the spring overshoots, so that the scale overshoots too, while
        // draw() caps the opacity at 1. From 0.97, a progress of 1.1 gives a scale of 1.003.
        m_progress = std::clamp<qreal>(progress, 0, 1.2);
        m_clip = clip;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        // Clipped before the scaling below, because the path is in unscaled widget coordinates.
        painter->setClipPath(m_clip, Qt::IntersectClip);
        painter->setOpacity(std::clamp<qreal>(m_progress, 0, 1));
        const qreal scale = m_startScale + (1 - m_startScale) * m_progress;
        if (scale != 1) {
            // pixmap.width() counts device pixels: 1200 of them at a ratio of 2 are 600 logical
            // units, so the anchor lies 300 from the left edge.
            const qreal anchorX = offset.x() + pixmap.width() / pixmap.devicePixelRatio() / 2;
            painter->translate(anchorX, offset.y());
            painter->scale(scale, scale);
            painter->translate(-anchorX, -offset.y());
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_startScale;
    qreal m_progress = 0;
    QPainterPath m_clip;
};

} // namespace

NotchRootView::NotchRootView(const ViewContext& context, LiveActivity& activity, const std::vector<TabDescriptor>& tabs,
    PeekViewFactory peekView, QWidget* parent)
    : QWidget(parent),
      m_vm(context.vm),
      m_themes(context.services.themes()),
      m_activity(activity),
      m_context(context),
      m_tabs(tabs),
      m_peekView(std::move(peekView)),
      m_spring(valueCount)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_spring, &SpringAnimator::frame, this, [this] {
        placeContent();
        repaintNotch();
        Q_EMIT drawnRegionChanged();
    });
    connect(&m_spring, &SpringAnimator::settled, this, &NotchRootView::finishTransition);
    connect(&m_vm, &NotchViewModel::changed, this, &NotchRootView::refresh);
    connect(&m_themes, &ThemeManager::changed, this, [this] {
        // refresh() picks up a new top bar style, but returns early when the target look stays
        // equal, so the repaint is asked for separately.
        applyTheme();
        refresh();
        repaintNotch(); // the same shape in other colours
    });
    connect(&m_vm, &NotchViewModel::notchSizeChanged, this, &NotchRootView::repaintNotch); // the header band
    connect(&m_activity, &LiveActivity::changed, this, &NotchRootView::refresh);
    applyTheme();
    m_target = targetLook();
    replaceContent();
    std::vector<double> start;
    const NotchLook& look = m_target;
    start = { look.size.width(), look.size.height(), look.shape.topRadius, look.shape.bottomRadius, look.shadowOpacity,
        look.baseOpacity, look.gradientOpacity, look.glassOpacity, 1.0 };
    m_spring.jumpTo(start);
}

void NotchRootView::applyTheme()
{
    ViewEnvironment::setTheme(this, m_themes.theme());
    ViewEnvironment::setTextScale(this, textScale(m_themes.textSize()));
}

NotchLook NotchRootView::targetLook() const
{
    NotchLook look;
    const bool expanded = m_vm.expanded();
    look.size = expanded ? m_vm.expandedSize() : m_vm.collapsedSize(m_activity.isLive());
    look.shape = expanded ? expandedShape : NotchShape{ 6, m_vm.peek() ? 18.0 : 10.0 };
    look.shadowOpacity = expanded ? 0.45 : 0;
    // The black base stays under the gradient, but goes to 0 for glass: an opaque base would hide
    // what shows through the band.
    const bool glassBand = expanded && m_themes.topBar() == TopBarStyle::glass;
    look.baseOpacity = glassBand ? 0 : 1;
    look.gradientOpacity = !glassBand && expanded ? 1 : 0;
    look.glassOpacity = glassBand ? 1 : 0;
    return look;
}

NotchLook NotchRootView::currentLook() const
{
    const auto& v = m_spring.values();
    NotchLook look;
    look.size = QSizeF(v[valueWidth], v[valueHeight]);
    look.shape = { v[topRadius], v[bottomRadius] };
    look.shadowOpacity = v[shadow];
    look.baseOpacity = v[base];
    look.gradientOpacity = v[gradient];
    look.glassOpacity = v[glass];
    return look;
}

QRectF NotchRootView::notchFrame() const
{
    const NotchLook look = currentLook();
    return { (width() - look.size.width()) / 2, 0, look.size.width(), look.size.height() };
}

void NotchRootView::refresh()
{
    const Content wanted = m_vm.expanded() ? Content::expanded : (m_vm.peek() ? Content::peek : Content::collapsed);
    // A peek at another clip needs new content although the kind is the same. m_view is a
    // QPointer, so it turns null if the widget is deleted elsewhere, and that calls for a new one
    // too.
    const bool changed = wanted != m_content || (wanted == Content::peek && m_vm.peek() != m_shownPeek) || !m_view;
    const NotchLook before = m_target;
    m_target = targetLook();
    if (changed)
        replaceContent();
    // Most announcements (an agent's event, a track's progress) leave the notch
    // as it is: its views repaint what changed in them, and the notch with all
    // it holds is not drawn again.
    else if (m_target == before)
        return;
    const NotchLook& look = m_target;
    std::vector<double> targets = { look.size.width(), look.size.height(), look.shape.topRadius,
        look.shape.bottomRadius, look.shadowOpacity, look.baseOpacity, look.gradientOpacity, look.glassOpacity, 1.0 };
    m_spring.animateTo(targets, m_animated && isVisible());
    placeContent();
    repaintNotch();
    Q_EMIT drawnRegionChanged();
}

void NotchRootView::replaceContent()
{
    // Without an old widget, as in the constructor, or while hidden, there is nothing to fade and
    // the new content appears at once.
    const bool animate = m_animated && isVisible() && m_view;
    if (m_view) {
        if (animate) {
            // paintEvent() fades out this picture, so the old widget can go now. Its position is
            // kept because the new content may sit elsewhere.
            m_leaving = m_view->grab();
            m_leavingOffset = m_view->pos();
        }
        m_view->hide();
        // Deleted later, not here, because this may run within an event the old widget is still
        // handling.
        m_view->deleteLater();
        m_view = nullptr;
    }
    m_content = m_vm.expanded() ? Content::expanded : (m_vm.peek() ? Content::peek : Content::collapsed);
    m_shownPeek = m_content == Content::peek ? m_vm.peek() : std::nullopt;
    switch (m_content) {
    case Content::expanded:
        m_view = new ExpandedView(m_context, m_tabs, this);
        break;
    case Content::peek:
        if (m_peekView)
            m_view = m_peekView(*m_vm.peek(), m_vm.notchSize().height(), this);
        // With no factory, or a null result from it, an empty widget stands in, so the code below
        // can rely on m_view.
        if (!m_view)
            m_view = new QWidget(this);
        break;
    case Content::collapsed:
        m_view = new CollapsedView(m_vm, m_activity, this);
        break;
    }
    if (animate) {
        // Only the expanded panel grows, from 97 % of its size; the others just fade. The widget
        // takes ownership of the effect.
        auto* effect = new FadeScaleEffect(m_content == Content::expanded ? 0.97 : 1.0, m_view);
        m_view->setGraphicsEffect(effect);
        m_spring.setValue(contentOpacity, 0);
    }
    placeContent();
    m_view->show();
}

void NotchRootView::placeContent()
{
    if (!m_view)
        return;
    const NotchLook& target = m_target;
    // The shape's sides lie topRadius inside its frame, and the content gets the width between
    // them: a target 600 wide with radius 14, in a view 800 wide, gives x = 114 and a width of
    // 572.
    const qreal inset = target.shape.topRadius;
    const QRectF frame = notchFrame();
    const QRectF area(
        width() / 2.0 - target.size.width() / 2 + inset, 0, target.size.width() - 2 * inset, target.size.height());
    // Laid out where the spring heads, which stays put while the notch moves there.
    if (m_view->geometry() != area.toRect())
        m_view->setGeometry(area.toRect());
    // Clip to the shape as it is now.
    const QPainterPath path = currentLook().shape.path(frame).translated(-m_view->pos());
    // During a fade the effect does the clipping, otherwise a widget mask. The path was shifted by
    // the widget's position, so the geometry has to be set first.
    if (auto* effect = dynamic_cast<FadeScaleEffect*>(m_view->graphicsEffect()))
        effect->setFrame(m_spring.values()[contentOpacity], path);
    else
        m_view->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void NotchRootView::finishTransition()
{
    m_leaving = QPixmap();
    if (m_view && m_view->graphicsEffect()) {
        // Removing the effect removes its clip as well, so placeContent() runs again to set the
        // mask instead.
        m_view->setGraphicsEffect(nullptr);
        placeContent();
    }
    repaintNotch();
}

QRect NotchRootView::paintedArea() const
{
    const NotchLook look = currentLook();
    if (look.size.isEmpty())
        return {};
    const QRectF frame = notchFrame();
    QRectF area = frame;
    if (look.shadowOpacity > 0.001) {
        const qreal pad = 2 * shadowBlur;
        // The margin of 36 moved down by 8 leaves 28 above the notch and 44 below it.
        area |= frame.adjusted(-pad, -pad + shadowOffset, pad, pad + shadowOffset);
    }
    // Antialiased edges reach into the pixels around.
    return area.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

void NotchRootView::repaintNotch()
{
    // Only what was drawn before and what is drawn now changes: the rest of
    // the (much larger) window stays clear.
    const QRect now = paintedArea();
    update(m_painted | now);
    m_painted = now;
}

void NotchRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The notch is centred on the width, so a resize moves it and the remembered rectangle no
    // longer matches its place.
    m_painted = paintedArea();
    placeContent();
    Q_EMIT drawnRegionChanged();
}

QRegion NotchRootView::drawnRegion() const
{
    return QRegion(currentLook().shape.path(notchFrame()).toFillPolygon().toPolygon(), Qt::WindingFill);
}

const QImage& NotchRootView::shadowImage()
{
    // Only the open panel casts a shadow: it is made once for the panel's size
    // and stretched to the notch while it moves, where a blur on every frame
    // would cost more than the rest of the frame.
    const QSizeF expanded = m_vm.expandedSize();
    // Rounded so that small differences do not rebuild the image: 599.6 and 600.2 both give 600.
    const QSizeF key(std::round(expanded.width()), std::round(expanded.height()));
    if (m_shadow.isNull() || key != m_shadowKey) {
        m_shadow = softShadow(expandedShape, key, shadowBlur);
        m_shadowKey = key;
    }
    return m_shadow;
}

void NotchRootView::paintEvent(QPaintEvent*)
{
    const NotchLook look = currentLook();
    if (look.size.isEmpty())
        return;
    const Theme theme = ViewEnvironment::theme(this);
    const QRectF frame = notchFrame();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // Painted before the clip is set, which would cut off the shadow outside the shape.
    if (look.shadowOpacity > 0.001) {
        const QImage& image = shadowImage();
        const qreal pad = 2 * shadowBlur;
        p.setOpacity(look.shadowOpacity);
        p.drawImage(QRectF(frame.left() - pad, frame.top() - pad + shadowOffset, frame.width() + 2 * pad,
                        frame.height() + 2 * pad),
            image);
        p.setOpacity(1);
    }

    const QPainterPath shape = look.shape.path(frame);
    p.setClipPath(shape);
    const qreal notchHeight = m_vm.notchSize().height();
    if (look.baseOpacity > 0.001) {
        p.setOpacity(look.baseOpacity);
        p.fillRect(frame, Band::background());
    }
    if (look.gradientOpacity > 0.001) {
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        // The stops are fractions of the open panel's height spread over the current frame, so the
        // black part grows along with the notch.
        for (const auto& [at, color] : panelGradientStops(theme, m_vm.expandedSize().height(), notchHeight))
            gradient.setColorAt(at, color);
        p.setOpacity(look.gradientOpacity);
        p.fillRect(frame, gradient);
    }
    if (look.glassOpacity > 0.001) {
        p.setOpacity(look.glassOpacity);
        // Unlike the gradient above, this band keeps its height while the notch moves; a frame
        // shorter than the band leaves a height of 0 below it.
        const qreal band = headerBand(notchHeight);
        // A clear band the height of the notch over the theme's gradient ...
        const QRectF below(frame.left(), frame.top() + band, frame.width(), std::max<qreal>(0, frame.height() - band));
        QLinearGradient gradient(below.topLeft(), below.bottomLeft());
        gradient.setColorAt(0, theme.top);
        gradient.setColorAt(1, theme.bottom);
        p.fillRect(below, gradient);
        // ... under the glass, fully there over 70 % of its height and fading out below.
        const QSize glassSize(qCeil(frame.width()), qCeil(band + 12));
        QImage glassImage(glassSize, QImage::Format_ARGB32_Premultiplied);
        glassImage.fill(Qt::transparent);
        {
            QPainter g(&glassImage);
            GlassBackground::paint(g, QRectF(QPointF(0, 0), QSizeF(glassSize)));
            // DestinationIn multiplies what is already painted by the mask's alpha. Used directly
            // on the view it would also thin out the gradient, hence the separate image.
            g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            // Only the mask's alpha counts.
            QLinearGradient mask(0, 0, 0, glassSize.height());
            mask.setColorAt(0, Qt::black);
            mask.setColorAt(0.7, Qt::black);
            mask.setColorAt(1, Qt::transparent);
            g.fillRect(glassImage.rect(), mask);
        }
        p.drawImage(frame.topLeft(), glassImage);
    }
    if (!m_leaving.isNull()) {
        // Runs against the new content's fade: at 0.3 the old picture has 0.7, and an overshoot to
        // 1.05 is clamped to 0. The clip set above still holds, keeping the picture inside the
        // moving shape.
        p.setOpacity(std::clamp(1.0 - m_spring.values()[contentOpacity], 0.0, 1.0));
        p.drawPixmap(m_leavingOffset, m_leaving);
    }
}

} // namespace halvex
