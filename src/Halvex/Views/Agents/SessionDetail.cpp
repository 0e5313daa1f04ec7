/*
 * Shows one agent session and lets the user message, open or remove it. setSession stores a copy
 * of the session and refresh fills the widgets from it and from the hub's questions, queue and
 * refusals. No hub signal is connected here, so a change in those shows once setSession is called
 * again. The middle holds one of three things, an open question, the running step or the result,
 * and refreshMiddle decides which. A change of the view environment goes through restyle, which
 * sets fonts and colours and then refreshes.
 */
#include "Halvex/Views/Agents/SessionDetail.h"

#include "Halvex/Views/Agents/AgentMarks.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/Agents/QuestionCard.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Agents/AgentTranscript.h"
#include "HalvexCore/Foundation/VisibleText.h"
#include "HalvexCore/Model/VoiceNoteFormat.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <chrono>

namespace halvex {

namespace {

// Qt guesses the format of a label's text by default; fixing it to plain keeps markup-like
// characters in a text visible as they are.
QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Spaces and tabs only; a line break is not trimmed.
bool isBlank(const QString& text)
{
    for (QChar c : text) {
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    }
    // An empty text has no character to turn it down, so it counts as blank as well.
    return true;
}

} // namespace

// ---- StepTimeLabel ----

StepTimeLabel::StepTimeLabel(const Clock& clock, QWidget* parent) : QLabel(parent), m_clock(clock)
{
    setTextFormat(Qt::PlainText);
    // The interval is only set here. The timer runs from updateTimer, once there is both a start
    // and a visible label.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &StepTimeLabel::tick);
}

QString StepTimeLabel::elapsed(Date start, Date now)
{
    const double seconds = std::chrono::duration<double>(now - start).count();
    return VoiceNoteFormat::duration(seconds);
}

void StepTimeLabel::setStart(std::optional<Date> start)
{
    m_start = start;
    // Writes the time at once; waiting for the timer would leave the previous step's time on
    // screen for up to a second.
    tick();
    updateTimer();
}

// Without a start the label is emptied, so no time of an earlier step stays behind.
void StepTimeLabel::tick()
{
    QLabel::setText(m_start ? elapsed(*m_start, m_clock.now()) : QString());
}

void StepTimeLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // The timer rests while the label is hidden, so the text can be old by now and is brought up
    // to date before the next tick.
    tick();
    updateTimer();
}

void StepTimeLabel::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    updateTimer();
}

void StepTimeLabel::updateTimer()
{
    // isVisible() is true only when the parents are visible too, so a panel that is not on screen
    // costs no wake-ups. Calling start() on a running timer begins its second anew.
    if (isVisible() && m_start)
        m_timer.start();
    else
        m_timer.stop();
}

// ---- MessageField ----

MessageField::MessageField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(10, 0, 10, 0);
    setFixedHeight(28);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = palette();
    // The line edit would otherwise paint its own base colour over the rounded fill drawn in
    // paintEvent.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
}

void MessageField::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before the base class opens its own on the same widget, hence the
        // inner block. The fill comes first so that text and cursor lie on top.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRoundedRect(p, QRectF(rect()), 8, foregroundColor(ViewEnvironment::theme(this), 0.07));
    }
    QLineEdit::paintEvent(event);
}

// ---- SessionDetail ----

QString SessionDetail::placeholder(const AgentSession& session)
{
    const QString name = AgentKinds::displayName(session.kind);
    // Only a finished session is offered a reply; every other status, also one that waits, gets
    // the text about working.
    if (session.status == AgentSession::Status::done)
        return QStringLiteral("Reply to ") + name + QStringLiteral("…");
    return QStringLiteral("Message ") + name + QStringLiteral(" while it works…");
}

QString SessionDetail::queuedLine(const QStringList& messages)
{
    return QStringLiteral("Waiting to send: ") + messages.join(QStringLiteral(" · "));
}

bool SessionDetail::isLongAnswer(const QString& answer)
{
    // Counts graphemes, so an emoji made of several code units is one character. Counting stops at
    // the 281st, which keeps a very long answer cheap: 280 characters give false, 281 give true.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, answer);
    int count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count > 280)
            return true;
    }
    return false;
}

// The column's order matters: refreshMiddle inserts the question card at index 1, directly below
// the header. The stretch after the result pushes refusal, queue and message row to the bottom.
// restyle comes last because it touches widgets that all the builders create; with no session set
// yet it fills in no content.
SessionDetail::SessionDetail(AgentHub& hub, const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_hub(hub), m_clock(clock), m_scheduler(scheduler)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_column->addWidget(buildHeader());
    m_step = buildStep();
    m_column->addWidget(m_step);
    m_result = buildResult();
    m_column->addWidget(m_result);
    m_column->addStretch(1);
    m_refusal = new ElidedLabel(Qt::ElideRight, this);
    m_column->addWidget(m_refusal);
    m_queued = new ElidedLabel(Qt::ElideRight, this);
    m_column->addWidget(m_queued);
    m_column->addWidget(buildMessageRow());
    restyle();
}

QWidget* SessionDetail::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_mark = new AgentMark(AgentKind::claude, 13, header);
    m_prompt = new PlainTextBlock(header);
    m_prompt->setMaximumLines(2);
    m_prompt->setFocusPolicy(Qt::NoFocus);

    auto* stats = new QHBoxLayout();
    stats->setSpacing(8);
    // The two counts share a parent so that refreshStats can hide them with one call.
    m_lines = new QWidget(header);
    auto* lines = new QHBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_added = plainLabel(m_lines);
    m_removed = plainLabel(m_lines);
    lines->addWidget(m_added);
    lines->addWidget(m_removed);
    m_tokens = plainLabel(header);
    m_remove = new SymbolButton(QStringLiteral("xmark"), 9, SymbolButton::Tint::secondary, 2, header);
    m_remove->setToolTip(QStringLiteral("Remove from the notch"));
    // The session id is read at the click, so the button acts on the session shown then and does
    // nothing before the first setSession.
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_hasSession)
            m_hub.removeSession(m_session.id);
    });
    stats->addWidget(m_lines);
    stats->addWidget(m_tokens);
    stats->addWidget(m_remove);

    row->addWidget(m_mark, 0, Qt::AlignTop);
    // The prompt takes all the spare width, which holds the counts and the remove button at the
    // right edge.
    row->addWidget(m_prompt, 1, Qt::AlignTop);
    row->addSpacing(6);
    row->addLayout(stats);
    row->setAlignment(stats, Qt::AlignTop);
    return header;
}

QWidget* SessionDetail::buildStep()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_stepDot = new StatusDot(m_clock, block);
    m_stepLabel = new ElidedLabel(Qt::ElideRight, block);
    m_stepTime = new StepTimeLabel(m_clock, block);
    m_plan = plainLabel(block);
    m_stepsButton = new TextButton(QString(), block);
    // The flag belongs to the panel, so an opened list stays open for the next session.
    // refreshSteps then updates the button's words and the list's visibility together.
    connect(m_stepsButton, &QAbstractButton::clicked, this, [this] {
        m_showSteps = !m_showSteps;
        refreshSteps();
    });
    row->addWidget(m_stepDot, 0, Qt::AlignVCenter);
    row->addWidget(m_stepLabel, 0, Qt::AlignVCenter);
    row->addWidget(m_stepTime, 0, Qt::AlignVCenter);
    row->addWidget(m_plan, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_stepsButton, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_stepList = new QScrollArea(block);
    m_stepList->setFrameShape(QFrame::NoFrame);
    m_stepList->setWidgetResizable(true);
    m_stepList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stepList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A longer list scrolls inside this height and does not push the message row away.
    m_stepList->setMaximumHeight(90);
    m_stepList->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_stepList);
    content->setAutoFillBackground(false);
    m_stepRows = new QVBoxLayout(content);
    m_stepRows->setContentsMargins(0, 0, 0, 0);
    m_stepRows->setSpacing(3);
    // This stretch stays the last item for good: refreshSteps inserts rows before it and, when
    // clearing, stops at a count of one.
    m_stepRows->addStretch(1);
    m_stepList->setWidget(content);
    column->addWidget(m_stepList);
    return block;
}

QWidget* SessionDetail::buildResult()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_answer = new PlainTextBlock(block);
    m_more = new TextButton(QString(), block);
    // Goes through refreshMiddle because the line limit, the height and the button's words all
    // depend on the flag.
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        m_showFullAnswer = !m_showFullAnswer;
        refreshMiddle();
    });
    m_resultLabel = plainLabel(block);
    column->addWidget(m_answer);
    column->addWidget(m_more);
    column->addWidget(m_resultLabel);
    return block;
}

QWidget* SessionDetail::buildMessageRow()
{
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_field = new MessageField(rowWidget);
    m_send = new PillButton(QString(), QStringLiteral("arrow.up"), rowWidget);
    // The field starts empty and textChanged has not fired yet, so the disabled state has to be
    // set by hand once.
    m_send->setEnabled(false);
    m_open = new PillButton(QStringLiteral("Open"), rowWidget);
    m_open->setToolTip(QStringLiteral("Bring its terminal or editor window forward"));
    row->addWidget(m_field, 1);
    row->addWidget(m_send);
    row->addWidget(m_open);
    connect(
        m_field, &QLineEdit::textChanged, this, [this](const QString& text) { m_send->setEnabled(!isBlank(text)); });
    connect(m_field, &QLineEdit::returnPressed, this, &SessionDetail::send);
    connect(m_send, &QAbstractButton::clicked, this, &SessionDetail::send);
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_hasSession)
            m_hub.open(m_session.id);
    });
    return rowWidget;
}

// Called by the Return key and by the send button alike. Text and id are copied first, because the
// field is cleared before the hub is called and the call should not depend on m_session staying
// the same meanwhile.
void SessionDetail::send()
{
    if (!m_hasSession)
        return;
    const QString text = m_field->text();
    const QString id = m_session.id;
    m_field->clear();
    m_hub.send(text, id);
}

void SessionDetail::setSession(const AgentSession& session)
{
    m_session = session;
    // Set before refreshing and never reset: from here on the buttons act and a restyle refreshes
    // the content too.
    m_hasSession = true;
    refresh();
}

void SessionDetail::refresh()
{
    m_mark->setKind(m_session.kind);
    // Agents' and users' texts show every character; none may change how the rest reads.
    m_prompt->setText(VisibleText::revealed(m_session.prompt.value_or(QStringLiteral("Waiting for a prompt"))));
    refreshStats();
    refreshMiddle();
    const auto queued = m_hub.queued().find(m_session.id);
    // A session without an entry and one with an empty list are treated alike: the line is hidden.
    const bool anyQueued = queued != m_hub.queued().end() && !queued->second.isEmpty();
    m_queued->setVisible(anyQueued);
    if (anyQueued) {
        // Works on a copy, so the hub's messages keep their line breaks. A message "a\nb" reads "a
        // b" here, since the label has one line.
        QStringList oneLine = queued->second;
        for (QString& message : oneLine)
            message.replace(u'\n', u' ');
        m_queued->setText(VisibleText::revealed(queuedLine(oneLine)));
    }
    const auto refusal = m_hub.refusals().find(m_session.id);
    m_refusal->setVisible(refusal != m_hub.refusals().end());
    if (refusal != m_hub.refusals().end()) {
        m_refusal->setText(refusal->second);
        // The label may cut the text off at the right; the tooltip carries the whole of it.
        m_refusal->setToolTip(refusal->second);
    }
    m_field->setPlaceholderText(placeholder(m_session));
}

void SessionDetail::refreshStats()
{
    // Hidden only when both counts are zero: 5 added and 0 removed still shows "+5 −0".
    const bool lines = m_session.linesAdded + m_session.linesRemoved >= 1;
    m_lines->setVisible(lines);
    m_added->setText(QStringLiteral("+") + QString::number(m_session.linesAdded));
    m_removed->setText(QStringLiteral(" −") + QString::number(m_session.linesRemoved));
    m_tokens->setVisible(m_session.tokens.has_value());
    if (m_session.tokens) {
        const QString tokens = AgentTranscript::formatTokens(*m_session.tokens);
        m_tokens->setText(tokens + QStringLiteral(" tokens"));
        // With a known context window the tooltip sets the count against it; otherwise it only
        // explains what the number means.
        m_tokens->setToolTip(m_session.contextWindow ? tokens + QStringLiteral(" of ")
                    + AgentTranscript::formatTokens(*m_session.contextWindow) + QStringLiteral(" the model can hold")
                                                     : QStringLiteral("How much its conversation holds now"));
    }
    m_remove->setVisible(m_session.status == AgentSession::Status::done);
}

// Exactly one of card, step block and result block is left showing. A question wins over
// everything, so a working session with one shows neither its step nor a result. Without a
// question, working and waiting show the step, and any other status shows the result.
void SessionDetail::refreshMiddle()
{
    using Status = AgentSession::Status;
    const AgentHub::Question* question = nullptr;
    // The first question found for this session is the one shown; later ones come up once it is
    // gone from the hub's list.
    for (const AgentHub::Question& candidate : m_hub.questions()) {
        if (candidate.sessionID == m_session.id) {
            question = &candidate;
            break;
        }
    }
    if (question) {
        // An existing card is kept and gets a new question only when that differs, so a refresh
        // with the same question leaves the card as it is.
        if (!m_card) {
            m_card = new QuestionCard(m_hub, m_scheduler, *question, this);
            m_column->insertWidget(1, m_card);
        } else if (!(m_card->question() == *question)) {
            m_card->setQuestion(*question);
        }
        m_card->show();
    } else if (m_card) {
        // The card may be the one whose button led here: it goes on the next turn.
        m_card->hide();
        m_card->deleteLater();
        // Forgotten at once, before the deletion happens, so that a question arriving in between
        // builds a new card and does not touch the dying one.
        m_card = nullptr;
    }

    const bool step = !question && (m_session.status == Status::working || m_session.status == Status::waiting);
    m_step->setVisible(step);
    if (step) {
        m_stepDot->setState(m_session.status, false);
        m_stepLabel->setText(VisibleText::revealed(m_session.step.value_or(QStringLiteral("Working"))));
        m_stepTime->setVisible(m_session.stepStartedAt.has_value());
        m_stepTime->setStart(m_session.stepStartedAt);
        m_plan->setVisible(m_session.plan.has_value());
        m_plan->setText(VisibleText::revealed(QStringLiteral("Plan ") + m_session.plan.value_or(QString())));
        refreshSteps();
    } else {
        // Drops the start, which empties the label and stops its timer.
        m_stepTime->setStart(std::nullopt);
    }

    const bool result = !question && !step;
    m_result->setVisible(result);
    if (result) {
        const bool hasAnswer = m_session.answer.has_value();
        m_answer->setVisible(hasAnswer);
        // Answer and short status line exclude each other; the line stands in only when the
        // session has no answer.
        m_resultLabel->setVisible(!hasAnswer);
        if (hasAnswer) {
            // Folded, the answer gets 5 lines and a height of 80; unfolded, it gets 0 as the line
            // limit and a height of 150, which bounds it so that the message row keeps its place.
            m_answer->setMaximumLines(m_showFullAnswer ? 0 : 5);
            m_answer->setMaximumHeight(m_showFullAnswer ? 150 : 80);
            m_answer->setText(VisibleText::revealed(*m_session.answer));
            const bool longAnswer = isLongAnswer(*m_session.answer);
            m_more->setVisible(longAnswer);
            m_more->setText(m_showFullAnswer ? QStringLiteral("Show less") : QStringLiteral("Show more"));
        } else {
            m_more->setVisible(false);
            m_resultLabel->setText(
                m_session.status == Status::done ? QStringLiteral("Finished.") : QStringLiteral("Ready."));
        }
    }
}

// Updates the disclosure button each time but rebuilds the rows only when the steps differ from
// those last built, as m_shownSteps records.
void SessionDetail::refreshSteps()
{
    m_stepsButton->setVisible(!m_session.steps.isEmpty());
    m_stepsButton->setText(m_showSteps
            ? QStringLiteral("Hide steps")
            : QStringLiteral("Steps (") + QString::number(m_session.steps.size()) + QStringLiteral(")"));
    m_stepsButton->updateGeometry();
    // Has to come before the early return below: a click on the button changes the visibility
    // while the steps stay the same.
    m_stepList->setVisible(m_showSteps);
    if (m_shownSteps == m_session.steps)
        return;
    m_shownSteps = m_session.steps;
    // Removes everything but the stretch at the end. takeAt hands over the layout item only, so
    // the widget in it is deleted separately.
    while (m_stepRows->count() > 1) {
        QLayoutItem* item = m_stepRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    const Theme theme = ViewEnvironment::theme(this);
    // Newest first.
    for (qsizetype i = m_shownSteps.size() - 1; i >= 0; --i) {
        auto* label = new ElidedLabel(Qt::ElideRight, m_stepList->widget());
        label->setText(VisibleText::revealed(QStringLiteral("• ") + m_shownSteps[i]));
        label->setFont(scaledFont(this, 11));
        label->setColor(secondaryColor(theme));
        m_stepRows->insertWidget(m_stepRows->count() - 1, label);
    }
}

void SessionDetail::restyle()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_prompt->setFont(scaledFont(this, 13, QFont::DemiBold));
    m_prompt->setTextColor(foregroundColor(theme));
    const QFont stats = scaledFont(this, 11, QFont::DemiBold);
    m_added->setFont(stats);
    m_removed->setFont(stats);
    setTextColor(m_added, stateTextColor(theme, StateRole::success));
    setTextColor(m_removed, stateTextColor(theme, StateRole::problem));
    m_tokens->setFont(scaledFont(this, 11));
    setTextColor(m_tokens, secondaryColor(theme));
    m_stepLabel->setFont(scaledFont(this, 12));
    m_stepLabel->setColor(foregroundColor(theme));
    // The cast gives both entries one type, which the braced list needs.
    for (QLabel* label : { static_cast<QLabel*>(m_stepTime), m_plan }) {
        label->setFont(scaledFont(this, 11));
        setTextColor(label, secondaryColor(theme));
    }
    for (TextButton* button : { m_stepsButton, m_more }) {
        button->setFont(scaledFont(this, 11));
        button->setColor(theme.accent);
    }
    m_answer->setFont(scaledFont(this, 12));
    m_answer->setTextColor(foregroundColor(theme, 0.9));
    m_resultLabel->setFont(scaledFont(this, 12));
    setTextColor(m_resultLabel, secondaryColor(theme));
    m_refusal->setFont(scaledFont(this, 10.5));
    m_refusal->setColor(stateTextColor(theme, StateRole::attention));
    m_queued->setFont(scaledFont(this, 10.5));
    m_queued->setColor(secondaryColor(theme));
    m_field->setFont(scaledFont(this, 12));
    // Starts from the field's current palette to keep the transparent base that MessageField set;
    // a fresh palette would bring the square background back.
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, foregroundColor(theme));
    pal.setColor(QPalette::PlaceholderText, placeholderColor(theme));
    m_field->setPalette(pal);
    m_send->setFont(scaledFont(11, 1.0, QFont::Bold));
    m_open->setFont(scaledFont(this, 11));
    // Rows take their font and colour only when built. Emptying the record makes the refresh below
    // see a difference for a step list that is showing entries, so they are built again in the new
    // style.
    m_shownSteps.clear();
    if (m_hasSession)
        refresh();
}

bool SessionDetail::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        restyle();
    return QWidget::event(event);
}

QString SessionDetail::promptText() const
{
    return m_prompt->text();
}
QString SessionDetail::linesAddedText() const
{
    return m_added->text();
}
QString SessionDetail::linesRemovedText() const
{
    return m_removed->text();
}
bool SessionDetail::showsLines() const
{
    // isHidden() tells the widget's own state, so this and the similar queries also work while the
    // panel itself is not on screen, where isVisible() would be false.
    return !m_lines->isHidden();
}
QString SessionDetail::tokensText() const
{
    return m_tokens->text();
}
QString SessionDetail::tokensHelp() const
{
    return m_tokens->toolTip();
}
bool SessionDetail::showsTokens() const
{
    return !m_tokens->isHidden();
}
bool SessionDetail::showsStep() const
{
    return !m_step->isHidden();
}
QString SessionDetail::stepText() const
{
    return m_stepLabel->text();
}
QString SessionDetail::planText() const
{
    // The label keeps its last text while hidden, so the hidden state is checked and an empty
    // string is returned for it.
    return m_plan->isHidden() ? QString() : m_plan->text();
}
bool SessionDetail::showsStepList() const
{
    return !m_stepList->isHidden();
}
QStringList SessionDetail::stepRows() const
{
    QStringList rows;
    for (int i = 0; i < m_stepRows->count(); ++i) {
        // The stretch has no widget; the cast yields null for it and it is skipped. The rows come
        // out in screen order, newest first.
        if (auto* label = qobject_cast<ElidedLabel*>(m_stepRows->itemAt(i)->widget()))
            rows << label->text();
    }
    return rows;
}
bool SessionDetail::showsResult() const
{
    return !m_result->isHidden();
}
bool SessionDetail::showsAnswer() const
{
    // The answer's own flag can be left over from an earlier refresh while the whole result block
    // is hidden, so both are asked.
    return showsResult() && !m_answer->isHidden();
}
QString SessionDetail::resultText() const
{
    return m_resultLabel->isHidden() ? QString() : m_resultLabel->text();
}
bool SessionDetail::showsQueued() const
{
    return !m_queued->isHidden();
}
QString SessionDetail::queuedText() const
{
    return m_queued->text();
}

QString SessionDetail::refusalText() const
{
    return m_refusal->isHidden() ? QString() : m_refusal->text();
}

} // namespace halvex
