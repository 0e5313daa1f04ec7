#pragma once

#include "HalvexCore/Agents/AgentHub.h"

#include <QPointer>
#include <QWidget>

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
class QuestionCard : public QWidget {
    Q_OBJECT

public:
    QuestionCard(AgentHub& hub, const AgentHub::Question& question, QWidget* parent = nullptr);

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

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void answer(AgentHub::Answer answer);
    void restyle();
    void updateShortcut();

    AgentHub& m_hub;
    AgentHub::Question m_question;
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
