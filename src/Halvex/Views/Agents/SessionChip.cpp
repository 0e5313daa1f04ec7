/*
 * Draws one session as a capsule-shaped button and keeps it in step with the session it is given.
 * The constructor builds mark, label and dot once; setSession then pushes new values into them and
 * asks for new layout or painting only where something changed. The fill is painted here from the
 * selected flag and the pointer's position, and the dot is told the same four opacities. Fonts and
 * colours come from the view environment and are taken again when it announces a change.
 */
#include "Halvex/Views/Agents/SessionChip.h"

#include "Halvex/Views/Agents/AgentMarks.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/VisibleText.h"

#include <QHBoxLayout>
#include <QPainter>

namespace halvex {

namespace {

// The opacity of the foreground the chip is filled with.
qreal fillOpacity(bool selected, bool hovered)
{
    // The two parts add up: a selected chip under the pointer gets 0.16 + 0.04 = 0.20, an idle one
    // 0.06.
    return (selected ? 0.16 : 0.06) + (hovered ? 0.04 : 0.0);
}

} // namespace

SessionChip::SessionChip(const Clock& clock, QWidget* parent) : Button(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt send the HoverEnter and HoverLeave events that event() repaints on.
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    m_mark = new AgentMark(AgentKind::claude, 10, this);
    m_project = new ElidedLabel(Qt::ElideRight, this);
    // Clicks on the project name pass through to the button beneath.
    m_project->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_project->setMaximumWidth(180);
    m_dot = new StatusDot(clock, this);
    // The order is idle, hovered, selected, then both: 0.06, 0.10, 0.16, 0.20. Taking them from
    // fillOpacity keeps them equal to what paintEvent fills with.
    m_dot->setBacking(
        { fillOpacity(false, false), fillOpacity(false, true), fillOpacity(true, false), fillOpacity(true, true) });
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_project, 0, Qt::AlignVCenter);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    restyle();
}

void SessionChip::setSession(const AgentSession& session, bool selected, bool asking)
{
    m_sessionID = session.id;
    m_mark->setKind(session.kind);
    // Only a new name changes the chip's size; the row is laid out again only then.
    const QString project = VisibleText::revealed(session.project());
    if (project != m_project->text()) {
        m_project->setText(project);
        updateGeometry();
    }
    m_dot->setState(session.status, asking);
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QString SessionChip::projectText() const
{
    return m_project->text();
}

QSize SessionChip::sizeHint() const
{
    return layout()->sizeHint();
}

void SessionChip::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(foregroundColor(theme, fillOpacity(m_selected, underMouse())));
    // Half the height as radius turns both ends into half circles at every font size.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

bool SessionChip::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        restyle();
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return Button::event(event);
}

void SessionChip::restyle()
{
    m_project->setFont(scaledFont(this, 11.5, QFont::DemiBold));
    m_project->setColor(foregroundColor(ViewEnvironment::theme(this)));
    updateGeometry();
}

} // namespace halvex
