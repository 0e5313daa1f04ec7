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
    setTarget(byKeyboard ? focused : nullptr);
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
        static_cast<QObject*>(m_target.data())->event(event);
        m_painting = false;
        paintRing();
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
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ViewEnvironment::theme(m_target).accent, width));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(m_target->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal radius = std::min<qreal>(8, ring.height() / 2);
    p.drawRoundedRect(ring, radius, radius);
}

} // namespace halvex
