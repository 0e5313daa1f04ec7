#pragma once

#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Views/Agents/EmptyAgents.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Foundation/Clock.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace halvex {

class SessionChip;
class SessionDetail;

// The Agents tab: a row of chips, one per live session (newest first), and
// the detail of the selected session; the connect screen while there is none.
// It follows the hub: every change of the hub updates it at once.
class AgentsView : public QWidget {
    Q_OBJECT

public:
    // Shows the context's agent hub, timed by its clock.
    explicit AgentsView(const ViewContext& context, QWidget* parent = nullptr);

    // Reads the hub again (done on every change of the hub).
    void refresh();

    // What shows, for tests and snapshots.
    EmptyAgents* connectScreen() const { return m_empty; }
    std::vector<SessionChip*> chips() const { return m_chips; }
    SessionDetail* detail() const { return m_detail; }

private:
    void showSessions();

    AgentHub& m_hub;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    QVBoxLayout* m_layout = nullptr;
    QPointer<EmptyAgents> m_empty;
    QPointer<QWidget> m_sessions;
    QScrollArea* m_chipScroll = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    std::vector<SessionChip*> m_chips;
    SessionDetail* m_detail = nullptr;
};

} // namespace halvex
