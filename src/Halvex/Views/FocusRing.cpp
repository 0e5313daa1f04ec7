/*
 * Draws an accent ring over the control that has keyboard focus inside one scope widget. Each
 * focus change in the application goes through follow(), which chooses the target; setTarget()
 * moves the event filter to it, and the filter adds the ring after the control's own painting.
 */
#include "Halvex/Views/FocusRing.h"

#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace halvex {

FocusRing::FocusRing(QWidget* scope) : QObject(scope), m_scope(scope)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

FocusRing::~FocusRing()
{
    setTarget(nullptr);
}

void FocusRing::follow(QWidget* focused)
{
    // Qt marks the window when its focus last moved by keyboard, and clears the
    // mark when a click moves it.
    const bool inScope = focused && m_scope && m_scope->isAncestorOf(focused);
    const bool byKeyboard = inScope && focused->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    setTarget(byKeyboard && !focused->property(ringsItsItems).toBool() ? focused : nullptr);
}

void FocusRing::setTarget(QWidget* target)
{
    if (target == m_target)
        return;
    if (m_target) {
        m_target->removeEventFilter(this);
        m_target->update();
    }
    m_target = target;
    if (m_target) {
        m_target->installEventFilter(this);
        m_target->update();
    }
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target || m_painting)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        // The control paints first and the ring goes on top, within the same
        // paint event.
        m_painting = true;
        // Calling event() directly bypasses the event filters, so this one is not entered again
        // for the same event. The cast is needed because event() is public in QObject but
        // protected in QWidget.
        static_cast<QObject*>(m_target.data())->event(event);
        m_painting = false;
        paintRing();
        // Returning true stops Qt from delivering the event a second time, which would paint over
        // the ring.
        return true;
    }
    case QEvent::Hide:
        setTarget(nullptr);
        return false;
    default:
        return false;
    }
}

void FocusRing::paintRing()
{
    QPainter p(m_target);
    paint(p, m_target, QRectF(m_target->rect()));
}

void FocusRing::paint(QPainter& painter, const QWidget* widget, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ViewEnvironment::theme(widget).accent, width));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the rectangle shrinks by half the pen's width: a pen of
    // 2 moves it in by 1, and the ring is not cut off at the control's edge.
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal radius = std::min<qreal>(8, ring.height() / 2);
    painter.drawRoundedRect(ring, radius, radius);
    painter.restore();
}

} // namespace halvex
