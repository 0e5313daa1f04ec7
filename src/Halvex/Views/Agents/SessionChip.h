#pragma once

#include "Halvex/Views/Controls/Button.h"
#include "HalvexCore/Agents/AgentSession.h"
#include "HalvexCore/Foundation/Clock.h"

class QLabel;

namespace halvex {

class AgentMark;
class ElidedLabel;
class StatusDot;

// One session in the Agents tab's chip row: the agent's glyph, the project
// and the status mark on a capsule that is darker while selected.
class SessionChip : public Button {
    Q_OBJECT

public:
    explicit SessionChip(const Clock& clock, QWidget* parent = nullptr);

    void setSession(const AgentSession& session, bool selected, bool asking);
    const QString& sessionID() const { return m_sessionID; }
    bool isSelected() const { return m_selected; }
    QString projectText() const;
    StatusDot* statusDot() const { return m_dot; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();

    QString m_sessionID;
    bool m_selected = false;
    AgentMark* m_mark = nullptr;
    ElidedLabel* m_project = nullptr;
    StatusDot* m_dot = nullptr;
};

} // namespace halvex
