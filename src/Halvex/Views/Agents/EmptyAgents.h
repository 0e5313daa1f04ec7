#pragma once

#include "Halvex/Services/Agents/AgentHub.h"

#include <QWidget>

#include <map>

class QLabel;

namespace halvex {

class PillButton;
class Switch;

// What the Agents tab shows while no session is known: what the tab is for,
// a row per agent with its Connect or Disconnect button, the switch that asks
// questions in the notch, the hub's last error and what connecting changes.
// Whether an agent is installed is looked up again on every change of the hub.
class EmptyAgents : public QWidget {
    Q_OBJECT

public:
    explicit EmptyAgents(AgentHub& hub, QWidget* parent = nullptr);

    // Reads the hub again.
    void refresh();

    // What shows, for tests.
    QString statusText(AgentKind kind) const; // "Connected", "Not found on this computer" or empty
    QString hintText(AgentKind kind) const; // "Start a session as usual" or empty
    PillButton* connectButton(AgentKind kind) const; // null while hidden
    Switch* askSwitch() const { return m_ask; }
    QString errorText() const; // empty while there is none
    QLabel* errorLabel() const { return m_error; }

protected:
    bool event(QEvent* event) override;

private:
    struct Row {
        QWidget* connected = nullptr; // the check mark and "Connected"
        QLabel* hint = nullptr;
        QLabel* missing = nullptr;
        PillButton* button = nullptr;
        QLabel* name = nullptr;
    };
    void restyle();

    AgentHub& m_hub;
    QLabel* m_title = nullptr;
    QLabel* m_intro = nullptr;
    std::map<AgentKind, Row> m_rows;
    Switch* m_ask = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace halvex
