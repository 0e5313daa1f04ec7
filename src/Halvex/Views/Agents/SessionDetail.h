#pragma once

#include "Halvex/Services/Agents/AgentHub.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace halvex {

class AgentMark;
class ElidedLabel;
class PillButton;
class PlainTextBlock;
class QuestionCard;
class StatusDot;
class SymbolButton;
class TextButton;

// The time spent on the current step, "m:ss", redrawn once a second while shown.
class StepTimeLabel : public QLabel {
    Q_OBJECT

public:
    explicit StepTimeLabel(const Clock& clock, QWidget* parent = nullptr);

    void setStart(std::optional<Date> start);
    bool isTicking() const { return m_timer.isActive(); }
    // "m:ss" from `start` to `now`; a start in the future gives 0:00.
    static QString elapsed(Date start, Date now);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    void updateTimer();

    const Clock& m_clock;
    std::optional<Date> m_start;
    QTimer m_timer;
};

// The one-line message field of a session, on a rounded fill of its own.
class MessageField : public QLineEdit {
    Q_OBJECT

public:
    explicit MessageField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The selected session in the Agents tab: what the user asked with the line
// and token counts, then the open question, the current step or the final
// answer, the messages waiting for the agent and a field to message it.
// The unsent text and the two disclosures belong to the panel, not to a
// session: they stay when another session is shown.
class SessionDetail : public QWidget {
    Q_OBJECT

public:
    SessionDetail(AgentHub& hub, const Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);

    // Shows `session` with the hub's questions and queued messages for it.
    void setSession(const AgentSession& session);
    const AgentSession& session() const { return m_session; }

    // Sends the field's text to the session and empties the field.
    void send();

    // What shows, for tests and snapshots.
    QString promptText() const;
    QString linesAddedText() const;
    QString linesRemovedText() const;
    bool showsLines() const;
    QString tokensText() const;
    QString tokensHelp() const;
    bool showsTokens() const;
    SymbolButton* removeButton() const { return m_remove; }
    QuestionCard* questionCard() const { return m_card; }
    bool showsStep() const;
    StatusDot* stepDot() const { return m_stepDot; }
    QString stepText() const;
    StepTimeLabel* stepTime() const { return m_stepTime; }
    QString planText() const;
    TextButton* stepsButton() const { return m_stepsButton; }
    bool showsStepList() const;
    QStringList stepRows() const;
    bool showsResult() const;
    PlainTextBlock* answer() const { return m_answer; }
    bool showsAnswer() const;
    QString resultText() const;
    TextButton* moreButton() const { return m_more; }
    bool showsQueued() const;
    QString queuedText() const;
    // The line about a request too large to take; empty when there is none.
    QString refusalText() const;
    MessageField* messageField() const { return m_field; }
    PillButton* sendButton() const { return m_send; }
    PillButton* openButton() const { return m_open; }

    // The field's placeholder for a session.
    static QString placeholder(const AgentSession& session);
    // "Waiting to send: " and the messages joined by " · ".
    static QString queuedLine(const QStringList& messages);
    // Whether an answer is long enough for "Show more": over 280 user-perceived characters.
    static bool isLongAnswer(const QString& answer);

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildStep();
    QWidget* buildResult();
    QWidget* buildMessageRow();
    void refresh();
    void refreshStats();
    void refreshMiddle();
    void refreshSteps();
    void restyle();

    AgentHub& m_hub;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    AgentSession m_session;
    bool m_hasSession = false;
    bool m_showSteps = false;
    bool m_showFullAnswer = false;

    QVBoxLayout* m_column = nullptr;
    AgentMark* m_mark = nullptr;
    PlainTextBlock* m_prompt = nullptr;
    QLabel* m_added = nullptr;
    QLabel* m_removed = nullptr;
    QWidget* m_lines = nullptr;
    QLabel* m_tokens = nullptr;
    SymbolButton* m_remove = nullptr;

    QuestionCard* m_card = nullptr;
    QWidget* m_step = nullptr;
    StatusDot* m_stepDot = nullptr;
    ElidedLabel* m_stepLabel = nullptr;
    StepTimeLabel* m_stepTime = nullptr;
    QLabel* m_plan = nullptr;
    TextButton* m_stepsButton = nullptr;
    QScrollArea* m_stepList = nullptr;
    QVBoxLayout* m_stepRows = nullptr;
    QStringList m_shownSteps;

    QWidget* m_result = nullptr;
    PlainTextBlock* m_answer = nullptr;
    TextButton* m_more = nullptr;
    QLabel* m_resultLabel = nullptr;

    ElidedLabel* m_queued = nullptr;
    ElidedLabel* m_refusal = nullptr;
    MessageField* m_field = nullptr;
    PillButton* m_send = nullptr;
    PillButton* m_open = nullptr;
};

} // namespace halvex
