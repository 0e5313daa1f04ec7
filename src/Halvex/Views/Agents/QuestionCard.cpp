/*
 * Shows one permission question and sends the chosen answer to the hub under the question's id.
 * setQuestion() fills the title and detail; startReading() then makes the answers inert and
 * schedules the moment they wake. Every answer, Return included, goes through a button's pressed
 * and clicked signals, where m_pressedOn and m_inert decide whether it counts. The note below the
 * detail follows the layout of the text, so it is recomputed whenever that layout or the scroll
 * range changes.
 */
#include "Halvex/Views/Agents/QuestionCard.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Agents/AgentEvent.h"
#include "HalvexCore/Foundation/VisibleText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <array>

namespace halvex {

namespace {

// The card's tint and the edge around it.
constexpr float cardTint = 0.12f;

QColor orange(float opacity)
{
    QColor color = NamedColor::orange();
    color.setAlphaF(opacity);
    return color;
}

} // namespace

QString QuestionCard::verb(const QString& summary)
{
    // Each prefix ends in a blank, so only a whole first word matches.
    static const std::array<std::pair<QString, QString>, 7> verbs{ {
        { QStringLiteral("Running "), QStringLiteral("run ") },
        { QStringLiteral("Editing "), QStringLiteral("edit ") },
        { QStringLiteral("Reading "), QStringLiteral("read ") },
        { QStringLiteral("Searching "), QStringLiteral("search ") },
        { QStringLiteral("Looking "), QStringLiteral("look ") },
        { QStringLiteral("Using "), QStringLiteral("use ") },
        { QStringLiteral("Updating "), QStringLiteral("update ") },
    } };
    for (const auto& [prefix, replacement] : verbs) {
        // Only the first word is replaced and the rest keeps its case, since commands and paths
        // depend on it: "Editing README.md" gives "edit README.md".
        if (summary.startsWith(prefix))
            return replacement + summary.mid(prefix.size());
    }
    // No known first word: everything is lowered, names included, so "Fetching Notes" gives
    // "fetching notes".
    return summary.toLower();
}

QString QuestionCard::title(const AgentHub::Question& question)
{
    return AgentKinds::displayName(question.kind) + QStringLiteral(" wants to ") + verb(question.summary);
}

QString QuestionCard::shownTitle(const AgentHub::Question& question)
{
    using VisibleText::LineFeeds;
    // A command's summary turned its line feeds into blanks; the title marks them instead.
    const QString running = QStringLiteral("Running ");
    // Holds only when the summary is exactly what clipping this detail yields, so a summary worded
    // in another way is never replaced by the detail.
    if (question.detail
        && question.summary == running + AgentToolText::clipped(*question.detail, AgentToolText::commandLength)) {
        // A copy, so that the caller's question keeps its own summary. The text is marked before
        // it is clipped; the other way round, the line feeds would already be blanks.
        AgentHub::Question marked = question;
        marked.summary = running
            + AgentToolText::clipped(
                VisibleText::marked(*question.detail, LineFeeds::inLine), AgentToolText::commandLength);
        return title(marked);
    }
    return VisibleText::marked(title(question), LineFeeds::inLine);
}

QString QuestionCard::shownDetail(const QString& detail)
{
    return VisibleText::marked(detail, VisibleText::LineFeeds::broken);
}

qsizetype QuestionCard::charactersAfter(const QString& shown, qsizetype shownLength)
{
    // The clamp is needed because sliced() must not start past the end; a length beyond the text
    // then counts 0.
    const QStringView rest = QStringView(shown).sliced(std::min(shownLength, shown.size()));
    // A shown line feed is a mark followed by a real break, and the reader sees one character.
    // With "ab⏎", a break and "cd", and 2 characters shown, the rest holds 4 and the result is 3.
    return VisibleText::characterCount(rest) - rest.count(u'\n');
}

QuestionCard::QuestionCard(AgentHub& hub, Scheduler& scheduler, const AgentHub::Question& question, QWidget* parent)
    : QWidget(parent), m_hub(hub), m_scheduler(scheduler), m_question(question)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(7);

    m_title = new ElidedLabel(Qt::ElideRight, this);
    column->addWidget(m_title);

    // Black on every theme.
    auto* detailBox = new RoundedBacking(7, 0, this);
    detailBox->setFixedFill(detailBoxColor());
    m_detailBox = detailBox;
    auto* boxLayout = new QVBoxLayout(m_detailBox);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    m_detail = new PlainTextBlock(m_detailBox);
    m_detail->setMaximumLines(3);
    boxLayout->addWidget(m_detail);
    column->addWidget(m_detailBox);
    // Whether the text is cut or scrolls is known only after it has been laid out at its real
    // width, so the note is updated from both signals and not just when the text is set.
    connect(m_detail, &PlainTextBlock::laidOut, this, [this] { updateDetailNote(); });
    connect(m_detail->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateDetailNote(); });

    // What the detail leaves out, and what brings it into view before any answer.
    m_detailNote = new QWidget(this);
    auto* note = new QHBoxLayout(m_detailNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(8);
    m_notShown = new ElidedLabel(Qt::ElideRight, m_detailNote);
    m_showAll = new TextButton(QStringLiteral("Show all"), m_detailNote);
    m_copy = new TextButton(QStringLiteral("Copy"), m_detailNote);
    m_copy->setToolTip(QStringLiteral("Copy all of it, exactly as it will run"));
    note->addWidget(m_notShown, 1);
    note->addWidget(m_showAll);
    note->addWidget(m_copy);
    column->addWidget(m_detailNote);
    connect(m_showAll, &QAbstractButton::clicked, this, [this] {
        m_detailOpen = !m_detailOpen;
        // 0 lifts the line limit. Open, the height is capped instead, so a long detail scrolls;
        // closed, three lines are the limit and the height cap is removed.
        m_detail->setMaximumLines(m_detailOpen ? 0 : 3);
        m_detail->setMaximumHeight(m_detailOpen ? openDetailHeight : QWIDGETSIZE_MAX);
        updateDetailNote();
    });
    // Passes the id and not the shown text, whose marks and escapes do not belong on the
    // clipboard. This button and "Show all" work during the reading time too, as updateButtons()
    // leaves them alone.
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_hub.copyDetail(m_question.id); });

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_inWindow = new TextButton(QStringLiteral("Answer in its window"), this);
    m_deny = new PillButton(QStringLiteral("Deny"), this);
    m_always = new PillButton(QStringLiteral("Always"), this);
    m_allow = new PillButton(QStringLiteral("Allow"), this);
    row->addWidget(m_inWindow);
    row->addStretch(1);
    row->addWidget(m_deny);
    row->addWidget(m_always);
    row->addWidget(m_allow);
    column->addLayout(row);

    const std::array<std::pair<QAbstractButton*, AgentHub::Answer>, 4> answers{ {
        { m_inWindow, AgentHub::Answer::answerInWindow },
        { m_deny, AgentHub::Answer::deny },
        { m_always, AgentHub::Answer::always },
        { m_allow, AgentHub::Answer::allow },
    } };
    for (const auto& [button, choice] : answers) {
        // A programmatic click is pressed too, so it is bound the same way.
        connect(button, &QAbstractButton::pressed, this, [this] { m_pressedOn = m_question.id; });
        // "choice = choice" makes a copy of its own, because C++17 does not let a lambda capture a
        // structured binding by name.
        connect(button, &QAbstractButton::clicked, this, [this, choice = choice] {
            // Compared at release. If question A gives way to B while the button is down,
            // startReading() has cleared m_pressedOn, which then differs from B's id, and the
            // click is dropped.
            const bool sameQuestion = m_pressedOn == m_question.id;
            // Cleared whatever the outcome, so one press serves one click at most.
            m_pressedOn.reset();
            if (sameQuestion && !m_inert)
                answer(choice);
        });
    }

    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    // Works wherever the focus is in the window, not only inside the card; that is why text fields
    // need a check of their own.
    m_return->setContext(Qt::WindowShortcut);
    // A held key answers once, never the question that follows.
    m_return->setAutoRepeat(false);
    // The conditions are checked again when the key arrives. click() emits pressed and clicked, so
    // Return passes the same tests as the mouse.
    connect(m_return, &QShortcut::activated, this, [this] {
        if (returnAllows())
            m_allow->click();
    });
    // The shortcut steps aside while a text field has the keyboard, so that the field gets its Return.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateShortcut(); });

    // m_question already holds this question, so setQuestion() sees no new id and does not start
    // the reading time; the next call does.
    setQuestion(question);
    startReading();
    restyle();
}

QuestionCard::~QuestionCard()
{
    // The scheduled work must not wait for a card that is gone. Its QPointer covers the same case
    // from the other side.
    if (m_reading)
        m_reading->cancel();
}

void QuestionCard::setQuestion(const AgentHub::Question& question)
{
    // Has to be read before m_question is overwritten. The same id means an update in place: the
    // reading time runs on and an opened detail stays open.
    const bool another = question.id != m_question.id;
    m_question = question;
    // What the agent asked is shown exactly: characters that would change how it reads show as escapes,
    // and tabs and line feeds as marks.
    const QString shown = shownTitle(question);
    m_title->setText(shown);
    m_title->setToolTip(shown);
    m_detailBox->setVisible(question.detail.has_value());
    // An opened box belongs to the question it was opened for; the next one starts at three lines
    // again.
    if (another && m_detailOpen) {
        m_detailOpen = false;
        m_detail->setMaximumLines(3);
        m_detail->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    m_detail->setText(shownDetail(question.detail.value_or(QString())));
    updateDetailNote();
    m_always->setToolTip(question.ruleKey ? QStringLiteral("Don’t ask again for this kind of request in this project")
                                          : QStringLiteral("Chained commands can only be allowed once"));
    // Runs once the new text is in place, so the reading time counts from what is now shown.
    if (another)
        startReading();
    // Needed even for the same question, whose ruleKey may have changed and with it the state of
    // "Always".
    updateButtons();
    updateShortcut();
}

void QuestionCard::startReading()
{
    m_pressedOn.reset();
    // Without this, the earlier wait would end the new one too soon. With A shown at 0 ms and B at
    // 300 ms, A's work would wake the answers at 500 ms, after only 200 ms of B; now they wake at
    // 800 ms.
    if (m_reading)
        m_reading->cancel();
    // A still picture shows the answers as they look once the question has been read.
    m_inert = !ViewEnvironment::rendersStill(this);
    if (!m_inert) {
        updateButtons();
        return;
    }
    // The QPointer turns null when the card is destroyed, so late work does nothing.
    m_reading = m_scheduler.schedule(readingTime, [card = QPointer<QuestionCard>(this)] {
        if (!card)
            return;
        card->m_inert = false;
        card->updateButtons();
    });
    updateButtons();
}

void QuestionCard::updateButtons()
{
    // Disabled buttons draw dimmed: the cue that the question is still to be read.
    m_inWindow->setEnabled(!m_inert);
    m_deny->setEnabled(!m_inert);
    // "Always" also needs a rule to remember; without a ruleKey it stays disabled after the
    // reading time.
    m_always->setEnabled(!m_inert && m_question.ruleKey.has_value());
    m_allow->setEnabled(!m_inert);
}

void QuestionCard::updateDetailNote()
{
    const bool cut = m_question.detail && m_detail->isCut();
    const QScrollBar* scroll = m_detail->verticalScrollBar();
    // The range counts only while the detail is open, since the closed box is limited by lines and
    // reports what it leaves out through isCut().
    const bool scrolls = m_question.detail && m_detailOpen && scroll->maximum() > 0;
    if (cut) {
        // Counts in the text as shown, where an escape is several characters long, because
        // shownLength() refers to that text.
        const qsizetype more = charactersAfter(m_detail->text(), m_detail->shownLength());
        // The number is grouped as the system's locale does it, and exactly 1 takes the singular.
        m_notShown->setText(QStringLiteral("+%1 more %2 not shown")
                                .arg(QLocale::system().toString(static_cast<qlonglong>(more)),
                                    more == 1 ? QStringLiteral("character") : QStringLiteral("characters")));
    } else if (scrolls) {
        m_notShown->setText(QStringLiteral("Scroll for the rest"));
    } else {
        m_notShown->setText(QString());
    }
    m_showAll->setText(m_detailOpen ? QStringLiteral("Show less") : QStringLiteral("Show all"));
    // Stays visible while open even if nothing is cut or scrolls, because it holds the "Show less"
    // button.
    m_detailNote->setVisible(cut || m_detailOpen);
}

QString QuestionCard::notShownText() const
{
    // isVisibleTo() ignores whether the card itself is on screen, so the text can be read before
    // the card is shown.
    return m_detailNote->isVisibleTo(this) ? m_notShown->text() : QString();
}

QString QuestionCard::titleText() const
{
    return m_title->text();
}

PlainTextBlock* QuestionCard::detail() const
{
    return m_question.detail ? m_detail : nullptr;
}

bool QuestionCard::returnAllows() const
{
    // Stricter than the shortcut's own enabled state, which looks at the focus alone. During the
    // reading time the shortcut therefore still takes Return, and nothing happens.
    return isVisible() && !m_inert && !isTextField(QApplication::focusWidget());
}

void QuestionCard::updateShortcut()
{
    // A disabled shortcut does not consume its key, so Return reaches the text field.
    m_return->setEnabled(!isTextField(QApplication::focusWidget()));
}

void QuestionCard::answer(AgentHub::Answer answer)
{
    // The hub ignores a question it has already resolved.
    m_hub.answer(m_question.id, answer);
}

void QuestionCard::restyle()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_title->setFont(scaledFont(this, 12, QFont::DemiBold));
    m_title->setColor(foregroundColor(theme));
    // The text scale leaves the detail alone.
    m_detail->setFont(scaledFont(11.5, 1.0, QFont::Normal, FontDesign::monospaced));
    m_detail->setTextColor(foregroundColor(theme));
    m_notShown->setFont(scaledFont(this, 10.5));
    // It lies on the card's own orange tint.
    m_notShown->setColor(
        stateTextColor(tintedSurfaces(surfaceColors(theme), orange(cardTint)), theme.isLight, StateRole::attention));
    for (TextButton* button : { m_showAll, m_copy }) {
        button->setFont(scaledFont(this, 10.5));
        button->setColor(theme.accent);
    }
    m_inWindow->setFont(scaledFont(this, 11));
    m_inWindow->setColor(secondaryColor(theme));
    for (PillButton* button : { m_deny, m_always })
        button->setFont(scaledFont(this, 11.5));
    m_allow->setFont(scaledFont(this, 11.5, QFont::DemiBold));
}

void QuestionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, the one-pixel edge fills whole pixels and stays inside the widget: at a
    // width of 100 the line runs from 0.5 to 99.5 and covers 0 to 1 and 99 to 100.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(orange(cardTint));
    p.setPen(QPen(orange(0.35f), 1));
    p.drawRoundedRect(r, 10, 10);
}

void QuestionCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming on screen again (the panel opened, the tab came back) is seeing the question anew.
    startReading();
}

bool QuestionCard::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        restyle();
    return QWidget::event(event);
}

} // namespace halvex
