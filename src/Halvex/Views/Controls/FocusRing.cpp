#include "Halvex/Views/Controls/FocusRing.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

constexpr int reach = static_cast<int>(Look::focusRingReach);

qreal cornerRadiusOf(const QWidget* control)
{
    if (const auto* button = qobject_cast<const Button*>(control))
        return button->cornerRadius();
    const QVariant asked = control->property(FocusRing::cornerRadius);
    return asked.isValid() ? asked.toReal() : 6;
}

void strokeRing(QPainter& painter, const QWidget* themed, const QRectF& rect, qreal radius)
{
    constexpr qreal width = Look::focusRingWidth;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColor(ViewEnvironment::theme(themed)), width));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const qreal r = std::min({ radius, ring.width() / 2, ring.height() / 2 });
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

} // namespace

// The see-through widget that draws the ring around the target, cut to
// `clip` (its own coordinates), letting every mouse event through.
class FocusRing::Overlay : public QWidget {
public:
    explicit Overlay(QWidget* scope) : QWidget(scope)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void show(const QRect& geometry, const QRect& clip, qreal radius)
    {
        m_clip = clip.translated(-geometry.topLeft());
        m_radius = radius;
        setGeometry(geometry);
        raise();
        QWidget::show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setClipRect(m_clip);
        strokeRing(p, this, QRectF(rect()), m_radius);
    }

private:
    QRect m_clip;
    qreal m_radius = 0;
};

FocusRing::FocusRing(QWidget* scope) : QObject(scope), m_scope(scope), m_overlay(new Overlay(scope))
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

FocusRing::~FocusRing()
{
    setTarget(nullptr);
}

void FocusRing::follow(QWidget* focused)
{
    // Qt marks the window once its focus moved by keyboard, and keeps the mark
    // when a click moves it later: focus that comes with a button held down
    // came by the pointer.
    const bool inScope = focused && m_scope && focused != m_scope && m_scope->isAncestorOf(focused);
    const bool byKeyboard = inScope && focused->window()->testAttribute(Qt::WA_KeyboardFocusChange)
        && QGuiApplication::mouseButtons() == Qt::NoButton;
    if (!byKeyboard || focused->property(ringsItsItems).toBool()) {
        setTarget(nullptr);
        return;
    }
    QWidget* target = focused;
    for (QWidget* up = focused->parentWidget(); up && up != m_scope; up = up->parentWidget()) {
        if (up->property(ringsItsField).toBool()) {
            target = up;
            break;
        }
    }
    revealInScrolledViews(target);
    setTarget(target);
}

void FocusRing::revealInScrolledViews(QWidget* target)
{
    // A view scrolls to a control that Tab reaches from within it, but not to
    // one that the focus enters from outside; every view around the control
    // scrolls it into sight here, with room for the ring, the innermost first.
    constexpr int margin = 2 * reach;
    for (QWidget* up = target->parentWidget(); up && up != m_scope; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            area->ensureWidgetVisible(target, margin, margin);
    }
}

void FocusRing::setTarget(QWidget* target)
{
    if (target == m_target)
        return;
    for (const QPointer<QWidget>& widget : m_chain) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_chain.clear();
    m_target = target;
    if (m_target) {
        for (QWidget* widget = m_target; widget && widget != m_scope; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            m_chain.emplace_back(widget);
        }
    }
    place();
}

QRect FocusRing::ringGeometry() const
{
    if (!m_overlay || m_overlay->isHidden())
        return {};
    return m_overlay->geometry();
}

void FocusRing::place()
{
    if (!m_overlay)
        return;
    if (!m_target || !m_scope || !m_target->isVisibleTo(m_scope)) {
        m_overlay->hide();
        return;
    }
    const QRect control(m_target->mapTo(m_scope.data(), QPoint(0, 0)), m_target->size());
    const QRect ring = control.adjusted(-reach, -reach, reach, reach);
    // A scrolled view shows only what lies in its viewport; the ring is cut there too.
    QRect clip = ring;
    for (QWidget* up = m_target->parentWidget(); up && up != m_scope; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up)
            clip &= QRect(up->mapTo(m_scope.data(), QPoint(0, 0)), up->size());
    }
    if (clip.isEmpty()) {
        m_overlay->hide();
        return;
    }
    m_overlay->show(ring, clip, cornerRadiusOf(m_target) + reach);
}

bool FocusRing::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::ringAsField(QWidget* backing, qreal radius)
{
    backing->setProperty(ringsItsField, true);
    backing->setProperty(cornerRadius, radius);
}

void FocusRing::paint(QPainter& painter, const QWidget* widget, const QRectF& rect)
{
    strokeRing(painter, widget, rect, 8);
}

} // namespace halvex
