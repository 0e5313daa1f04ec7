#include "Halvex/Views/Agents/QuestionCard.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/ControlStyles.h"
#include "Halvex/Views/Controls/ElidedLabel.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/VisibleText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include <array>

namespace halvex {

namespace {

QColor orange(float opacity)
{
    QColor color = NamedColor::orange();
    color.setAlphaF(opacity);
    return color;
}

} // namespace

QString QuestionCard::verb(const QString& summary)
{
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
        if (summary.startsWith(prefix))
            return replacement + summary.mid(prefix.size());
    }
    return summary.toLower();
}

QString QuestionCard::title(const AgentHub::Question& question)
{
    return AgentKinds::displayName(question.kind) + QStringLiteral(" wants to ") + verb(question.summary);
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
    detailBox->setFixedFill(QColor::fromRgbF(0, 0, 0, 0.35f));
    m_detailBox = detailBox;
    auto* boxLayout = new QVBoxLayout(m_detailBox);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    m_detail = new PlainTextBlock(m_detailBox);
    m_detail->setMaximumLines(3);
    boxLayout->addWidget(m_detail);
    column->addWidget(m_detailBox);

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
        connect(button, &QAbstractButton::clicked, this, [this, choice = choice] {
            const bool sameQuestion = m_pressedOn == m_question.id;
            m_pressedOn.reset();
            if (sameQuestion && !m_inert)
                answer(choice);
        });
    }

    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_return->setContext(Qt::WindowShortcut);
    // A held key answers once, never the question that follows.
    m_return->setAutoRepeat(false);
    connect(m_return, &QShortcut::activated, this, [this] {
        if (returnAllows())
            m_allow->click();
    });
    // The shortcut steps aside while a text field has the keyboard, so that the field gets its Return.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateShortcut(); });

    setQuestion(question);
    startReading();
    restyle();
}

QuestionCard::~QuestionCard()
{
    if (m_reading)
        m_reading->cancel();
}

void QuestionCard::setQuestion(const AgentHub::Question& question)
{
    const bool another = question.id != m_question.id;
    m_question = question;
    // What the agent asked is shown exactly: characters that would change how it reads show as escapes.
    m_title->setText(VisibleText::revealed(title(question)));
    m_detailBox->setVisible(question.detail.has_value());
    m_detail->setText(VisibleText::revealed(question.detail.value_or(QString())));
    m_always->setToolTip(question.ruleKey ? QStringLiteral("Don’t ask again for this kind of request in this project")
                                          : QStringLiteral("Chained commands can only be allowed once"));
    if (another)
        startReading();
    updateButtons();
    updateShortcut();
}

void QuestionCard::startReading()
{
    m_pressedOn.reset();
    if (m_reading)
        m_reading->cancel();
    // A still picture shows the answers as they look once the question has been read.
    m_inert = !ViewEnvironment::rendersStill(this);
    if (!m_inert) {
        updateButtons();
        return;
    }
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
    m_always->setEnabled(!m_inert && m_question.ruleKey.has_value());
    m_allow->setEnabled(!m_inert);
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
    return isVisible() && !m_inert && !isTextField(QApplication::focusWidget());
}

void QuestionCard::updateShortcut()
{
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
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(orange(0.12f));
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
