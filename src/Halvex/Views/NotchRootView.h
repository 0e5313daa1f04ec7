#pragma once

#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Views/ExpandedView.h"
#include "Halvex/Views/NotchShape.h"
#include "Halvex/Views/PeekViewFactory.h"
#include "Halvex/Views/Spring.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace halvex {

class ThemeManager;

// What the notch's shape looks like at one moment.
struct NotchLook {
    QSizeF size;
    NotchShape shape;
    qreal shadowOpacity = 0; // black at this opacity, blur 18, 8 points down
    qreal baseOpacity = 1; // the opaque black base
    qreal gradientOpacity = 0; // the theme's panel gradient
    qreal glassOpacity = 0; // the see-through glass band over the theme gradient

    friend bool operator==(const NotchLook&, const NotchLook&) = default;
};

// The one view of the notch panel: the notch shape, horizontally centred at the
// top, holding the expanded panel, the screenshot peek or the collapsed notch.
// It paints the background (black, the theme's gradient or glass), casts the
// shadow while expanded, moves every change along one spring (response 0.38 s,
// damping 0.82), and sets the theme and text scale for everything inside.
class NotchRootView : public QWidget {
    Q_OBJECT

public:
    enum class Content { collapsed, peek, expanded };

    // The themes come from the context's services; `tabs` must outlive the view.
    NotchRootView(const ViewContext& context, LiveActivity& activity, const std::vector<TabDescriptor>& tabs,
        PeekViewFactory peekView = {}, QWidget* parent = nullptr);

    // The look the state asks for (where the spring is heading).
    NotchLook targetLook() const;
    // The look drawn now.
    NotchLook currentLook() const;
    // The notch's frame now, in the view's coordinates.
    QRectF notchFrame() const;
    // What is drawn now, in the view's coordinates: the notch's shape. (The
    // shadow needs a compositing manager to show at all.)
    QRegion drawnRegion() const;

    Content content() const { return m_content; }
    QWidget* contentView() const { return m_view; }

    // Off: every change shows at once (tests).
    void setAnimated(bool animated) { m_animated = animated; }

Q_SIGNALS:
    // The notch's shape changed; while it moves, on every frame.
    void drawnRegionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyTheme();
    void replaceContent();
    void placeContent();
    void finishTransition();
    // The part of the view the notch (and its shadow) covers now.
    QRect paintedArea() const;
    // Repaints what the notch covered at the last repaint and what it covers now.
    void repaintNotch();
    const QImage& shadowImage();

    NotchViewModel& m_vm;
    ThemeManager& m_themes;
    LiveActivity& m_activity;
    ViewContext m_context;
    const std::vector<TabDescriptor>& m_tabs;
    PeekViewFactory m_peekView;
    SpringAnimator m_spring;
    bool m_animated = true;
    bool m_live = false;
    Content m_content = Content::collapsed;
    std::optional<Clip> m_shownPeek;
    // targetLook() as of the last change of the state, where the content is laid out on every frame.
    NotchLook m_target;
    QPointer<QWidget> m_view;
    // The content that is leaving, fading out under the new one.
    QPixmap m_leaving;
    QRect m_painted;
    QPointF m_leavingOffset;
    QImage m_shadow;
    QSizeF m_shadowKey;
};

} // namespace halvex
