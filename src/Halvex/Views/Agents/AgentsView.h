#pragma once

#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Views/Agents/EmptyAgents.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Foundation/Clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace halvex {

class SessionChip;
class SessionDetail;

// The Agents tab: a row of chips, one per live session (newest first), and
// the detail of the selected session; the connect screen while there is none.
// It follows the hub at most once a frame: a change after a quiet frame is
// shown at once (the hub has handed out its answers by then), and the changes
// that come within the next frame are shown together at its end, so that a
// stream of hook events never draws the tab once per event.
class AgentsView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds frameInterval{ 16 };

    // Shows the context's agent hub, timed by its clock and its scheduler.
    explicit AgentsView(const ViewContext& context, QWidget* parent = nullptr);
    ~AgentsView() override;

    // Reads the hub again now.
    void refresh();

    // What shows, for tests and snapshots. Every session has its chip; only
    // those within the chip row's view are shown.
    EmptyAgents* connectScreen() const { return m_empty; }
    std::vector<SessionChip*> chips() const { return m_chips; }
    SessionDetail* detail() const { return m_detail; }
    QScrollArea* chipRow() const { return m_chipScroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hubChanged();
    // Shows what changed during the frame that ends, and opens the next one when anything did.
    void endFrame();
    void showSessions();
    // Puts the chips that fall within the row's view in place and shows them;
    // the others are hidden and wait (a hidden spinner does not run).
    void placeChips();

    AgentHub& m_hub;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    QVBoxLayout* m_layout = nullptr;
    QPointer<EmptyAgents> m_empty;
    QPointer<QWidget> m_sessions;
    QScrollArea* m_chipScroll = nullptr;
    QWidget* m_chipStrip = nullptr;
    bool m_placing = false;
    std::vector<SessionChip*> m_chips;
    SessionDetail* m_detail = nullptr;
    // Pending while a frame runs; the hub changed since the view last read it.
    WorkItemPtr m_frame;
    bool m_stale = false;
};

} // namespace halvex
