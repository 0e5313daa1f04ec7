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
// it as plain text, and the four answers.
//
// What is approved is what was shown: in the title and the detail, tabs draw
// as "→", line feeds as "⏎" and invisible characters as escapes, so that no
// part of the text hides in blank space. A detail longer than its three lines
// says how much is not shown ("+412 more characters"); "Show all" opens the
// whole of it in a scrolling box and "Copy" puts all of it on the clipboard,
// both before any answer. "Allow" answers to Return, but only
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
    // The title as the card draws it: tabs and line feeds marked, invisible characters as escapes.
    static QString shownTitle(const AgentHub::Question& question);
    // The detail as the card lays it out: tabs and line feeds marked, invisible characters as escapes.
    static QString shownDetail(const QString& detail);
    // How many characters of a shown detail lie beyond `shownLength`, a line feed after its mark not counted.
    static qsizetype charactersAfter(const QString& shown, qsizetype shownLength);
    // Tallest the detail grows once opened in full; beyond it, it scrolls.
    static constexpr int openDetailHeight = 150;

    QString titleText() const;
    // The detail box; null while the question has none.
    PlainTextBlock* detail() const;
    // "+412 more characters" while the detail is cut, "Scroll for the rest" while
    // it is open and taller than its box; empty when all of it is in view.
    QString notShownText() const;
    // Opens the detail in full ("Show all") or cuts it again ("Show less"); hidden while it fits.
    TextButton* showAllButton() const { return m_showAll; }
    // Copies the whole detail as the agent sent it.
    TextButton* copyButton() const { return m_copy; }
    bool isDetailOpen() const { return m_detailOpen; }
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
    // Shows how much of the detail is out of view, and the controls that bring it.
    void updateDetailNote();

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
    QWidget* m_detailNote = nullptr;
    ElidedLabel* m_notShown = nullptr;
    TextButton* m_showAll = nullptr;
    TextButton* m_copy = nullptr;
    bool m_detailOpen = false;
    TextButton* m_inWindow = nullptr;
    PillButton* m_deny = nullptr;
    PillButton* m_always = nullptr;
    PillButton* m_allow = nullptr;
    QShortcut* m_return = nullptr;
};

} // namespace halvex
