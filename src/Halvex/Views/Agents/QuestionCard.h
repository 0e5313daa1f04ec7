#pragma once

#include "Halvex/Services/Agents/AgentHub.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QShortcut;

namespace halvex {

class ElidedLabel;
class PillButton;
class PlainTextBlock;
class TextButton;

// One open permission question of an agent, read like a sentence ("Claude
// Code wants to run npm test"), with the exact command, path or address below
// it as plain text, and the four answers. "Allow" answers to Return, but only
// while no text field has the keyboard: Return in the message field below the
// card sends the message and nothing else.
//
// Nobody may answer a question they have not seen. Whenever the card shows a
// question (it appears, comes on screen again, or takes the next question
// after an answer), its answers stay inert and dimmed for a moment, long
// enough to read it: the second click of a double click, or a second Return,
// then lands on nothing instead of on the question that just replaced the
// first. A press belongs to the question shown when it began; a click whose
// press began on another question is dropped.
class QuestionCard : public QWidget {
    Q_OBJECT

public:
    // How long the answers stay inert after a question comes into view.
    static constexpr std::chrono::milliseconds readingTime{ 500 };

    QuestionCard(AgentHub& hub, Scheduler& scheduler, const AgentHub::Question& question, QWidget* parent = nullptr);
    ~QuestionCard() override;

    const AgentHub::Question& question() const { return m_question; }
    // Shows another question in the same card.
    void setQuestion(const AgentHub::Question& question);

    // "run npm test" from "Running npm test"; other summaries in lower case.
    static QString verb(const QString& summary);
    // "Claude Code wants to run npm test".
    static QString title(const AgentHub::Question& question);

    QString titleText() const;
    // The detail box; null while the question has none.
    PlainTextBlock* detail() const;
    TextButton* answerInWindowButton() const { return m_inWindow; }
    PillButton* denyButton() const { return m_deny; }
    PillButton* alwaysButton() const { return m_always; }
    PillButton* allowButton() const { return m_allow; }
    // Return answers "Allow" now.
    bool returnAllows() const;
    // The answers wait until the question has been in view for readingTime.
    bool isInert() const { return m_inert; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void answer(AgentHub::Answer answer);
    // Makes the answers inert for readingTime from now.
    void startReading();
    void updateButtons();
    void restyle();
    void updateShortcut();

    AgentHub& m_hub;
    Scheduler& m_scheduler;
    AgentHub::Question m_question;
    bool m_inert = false;
    WorkItemPtr m_reading;
    // The question shown when the press of the button now down began.
    std::optional<QUuid> m_pressedOn;
    ElidedLabel* m_title = nullptr;
    QWidget* m_detailBox = nullptr;
    PlainTextBlock* m_detail = nullptr;
    TextButton* m_inWindow = nullptr;
    PillButton* m_deny = nullptr;
    PillButton* m_always = nullptr;
    PillButton* m_allow = nullptr;
    QShortcut* m_return = nullptr;
};

} // namespace halvex
