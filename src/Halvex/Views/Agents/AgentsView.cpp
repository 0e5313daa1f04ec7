#include "Halvex/Views/Agents/AgentsView.h"

#include "Halvex/Services/Services.h"
#include "Halvex/Views/Agents/EmptyAgents.h"
#include "Halvex/Views/Agents/SessionChip.h"
#include "Halvex/Views/Agents/SessionDetail.h"

#include <QHBoxLayout>
#include <QHash>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace halvex {

AgentsView::AgentsView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_hub(context.services.agents()), m_clock(context.clock), m_scheduler(context.scheduler)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_hub, &AgentHub::changed, this, &AgentsView::hubChanged);
    refresh();
}

AgentsView::~AgentsView()
{
    if (m_frame)
        m_frame->cancel();
}

void AgentsView::hubChanged()
{
    m_stale = true;
    if (m_frame && m_frame->isPending())
        return;
    endFrame();
}

void AgentsView::endFrame()
{
    m_frame.reset();
    if (!m_stale)
        return;
    m_stale = false;
    refresh();
    m_frame = m_scheduler.schedule(frameInterval, [view = QPointer<AgentsView>(this)] {
        if (view)
            view->endFrame();
    });
}

void AgentsView::refresh()
{
    if (m_hub.sessions().empty()) {
        if (m_sessions) {
            // The detail may hold the button whose press led here: it goes on the next turn.
            m_sessions->hide();
            m_sessions->deleteLater();
            m_sessions = nullptr;
            m_chips.clear();
            m_detail = nullptr;
            m_chipScroll = nullptr;
            m_chipRow = nullptr;
        }
        if (!m_empty) {
            m_empty = new EmptyAgents(m_hub, this);
            m_layout->addWidget(m_empty);
            m_empty->show();
        }
        m_empty->refresh();
        return;
    }
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    showSessions();
}

void AgentsView::showSessions()
{
    if (!m_sessions) {
        m_sessions = new QWidget(this);
        auto* column = new QVBoxLayout(m_sessions);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_chipScroll = new QScrollArea(m_sessions);
        m_chipScroll->setFrameShape(QFrame::NoFrame);
        m_chipScroll->setWidgetResizable(true);
        m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_chipScroll->viewport()->setAutoFillBackground(false);
        auto* strip = new QWidget(m_chipScroll);
        strip->setAutoFillBackground(false);
        m_chipRow = new QHBoxLayout(strip);
        m_chipRow->setContentsMargins(0, 0, 0, 0);
        m_chipRow->setSpacing(6);
        m_chipRow->addStretch(1);
        m_chipScroll->setWidget(strip);
        column->addWidget(m_chipScroll);
        m_detail = new SessionDetail(m_hub, m_clock, m_scheduler, m_sessions);
        column->addWidget(m_detail, 1);
        m_layout->addWidget(m_sessions);
        m_sessions->show();
    }

    const auto& sessions = m_hub.sessions();
    const std::optional<QString>& selected = m_hub.selectedID();
    QSet<QString> asking;
    for (const AgentHub::Question& question : m_hub.questions())
        asking.insert(question.sessionID);
    QHash<QString, SessionChip*> existing;
    existing.reserve(static_cast<qsizetype>(m_chips.size()));
    for (SessionChip* chip : m_chips)
        existing.insert(chip->sessionID(), chip);
    // Reuse each session's chip, in the hub's order.
    std::vector<SessionChip*> chips;
    chips.reserve(sessions.size());
    bool added = false;
    for (const AgentSession& session : sessions) {
        SessionChip* chip = existing.take(session.id);
        if (!chip) {
            chip = new SessionChip(m_clock, m_chipScroll->widget());
            connect(chip, &QAbstractButton::clicked, this, [this, chip] { m_hub.setSelectedID(chip->sessionID()); });
            added = true;
        }
        chip->setSession(session, selected && *selected == session.id, asking.contains(session.id));
        chips.push_back(chip);
    }
    for (SessionChip* gone : std::as_const(existing)) {
        gone->hide();
        gone->deleteLater();
    }
    const bool reordered = added || !existing.isEmpty() || chips != m_chips;
    m_chips = std::move(chips);
    if (reordered) {
        for (size_t i = 0; i < m_chips.size(); ++i) {
            if (m_chipRow->itemAt(static_cast<int>(i))->widget() != m_chips[i]) {
                m_chipRow->removeWidget(m_chips[i]);
                m_chipRow->insertWidget(static_cast<int>(i), m_chips[i]);
            }
            m_chips[i]->show();
        }
        m_chipScroll->setFixedHeight(m_chipRow->sizeHint().height());
    }

    const AgentSession* shown = &sessions.front();
    if (selected) {
        for (const AgentSession& session : sessions) {
            if (session.id == *selected) {
                shown = &session;
                break;
            }
        }
    }
    m_detail->setSession(*shown);
}

} // namespace halvex
