/*
 * Lays a thin strip over the trailing edge of a scroll area and draws in it a bar that follows the
 * vertical scroll bar. The strip is a child of the area, not of its viewport, so barRect() works
 * in the area's coordinates and paintEvent() shifts the result into its own. Range and geometry
 * changes lead to place(), while a new value or theme only repaints.
 */
#include "Halvex/Views/Controls/ScrollIndicator.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace halvex {

namespace {
// The strip the indicator covers: the bar and its inset.
constexpr int stripWidth = 4;
constexpr qreal barOpacity = 0.5;
} // namespace

ScrollIndicator::ScrollIndicator(QAbstractScrollArea* area) : QWidget(area), m_area(area)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    QScrollBar* bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollIndicator::place);
    connect(bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // The signals and filters report later changes only, so the first position is set here.
    place();
}

QRectF ScrollIndicator::barRect() const
{
    const QScrollBar* bar = m_area->verticalScrollBar();
    // Also keeps the division for `along` below from dividing by zero.
    if (bar->maximum() <= bar->minimum() || isHidden())
        return {};
    const QRect view = m_area->viewport()->geometry();
    const qreal track = view.height() - 2 * edgeInset;
    const qreal content = bar->maximum() - bar->minimum() + bar->pageStep();
    // With a track of 100, a range of 0 to 300 and a page step of 100, the content is 400 and the
    // bar 25 long; at value 150 it starts 37.5 down the track. A range of 0 to 900 would give 10,
    // which is raised to 24.
    const qreal length = std::clamp(track * bar->pageStep() / std::max<qreal>(content, 1), shortestBar, track);
    const qreal along = (bar->value() - bar->minimum()) / static_cast<qreal>(bar->maximum() - bar->minimum());
    const qreal right = view.right() + 1 - edgeInset;
    return QRectF(right - barWidth, view.top() + edgeInset + (track - length) * along, barWidth, length);
}

QColor ScrollIndicator::barColor() const
{
    return foregroundColor(ViewEnvironment::theme(this), barOpacity);
}

void ScrollIndicator::place()
{
    const QScrollBar* bar = m_area->verticalScrollBar();
    const QRect view = m_area->viewport()->geometry();
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge.
    setGeometry(view.right() + 1 - stripWidth, view.top(), stripWidth, view.height());
    setVisible(bar->maximum() > bar->minimum());
    raise();
    update();
}

void ScrollIndicator::paintEvent(QPaintEvent*)
{
    const QRectF shown = barRect().translated(-pos());
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    fillRoundedRect(painter, shown, barWidth / 2, barColor());
}

bool ScrollIndicator::eventFilter(QObject* watched, QEvent* event)
{
    // Only observed: the base class returns false, so the watched widget still gets its event.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        place();
    return QWidget::eventFilter(watched, event);
}

bool ScrollIndicator::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return QWidget::event(event);
}

} // namespace halvex
