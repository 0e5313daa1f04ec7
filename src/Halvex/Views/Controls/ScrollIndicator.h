#pragma once

#include <QRectF>
#include <QWidget>

class QAbstractScrollArea;

namespace halvex {

// A thin bar along the trailing edge of a scrolling view that shows, while its
// content is taller than the view, how much of it is in view and where: the
// sign that there is more below (or above). It lies over the view's last few
// points, follows the theme's foreground and lets the pointer through.
class ScrollIndicator : public QWidget {
    Q_OBJECT

public:
    // The bar's width and its distance from the view's trailing edge.
    static constexpr qreal barWidth = 3;
    static constexpr qreal edgeInset = 1;
    // The shortest the bar gets, however long the content.
    static constexpr qreal shortestBar = 24;

    explicit ScrollIndicator(QAbstractScrollArea* area);

    // The bar in the scroll area's coordinates; empty while all of the content shows.
    QRectF barRect() const;
    // The bar's colour in the current theme.
    QColor barColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    QAbstractScrollArea* m_area;
};

} // namespace halvex
