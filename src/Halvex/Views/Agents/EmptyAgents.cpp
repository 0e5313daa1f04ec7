/*
 * Builds the connect screen once; afterwards only the texts, fonts, colours and visibility of its
 * widgets change. The constructor makes one row per agent kind and keeps the widget pointers in
 * m_rows, which the other methods walk or look up. A click on a row's button or on the switch only
 * writes to the hub; refresh() is the way back, copying the hub's state into the widgets. The text
 * accessors read those widgets, so they tell what the last refresh() showed, not what the hub
 * holds now.
 */
#include "Halvex/Views/Agents/EmptyAgents.h"

#include "Halvex/Views/Agents/AgentMarks.h"
#include "Halvex/Views/Agents/AgentWidgets.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace halvex {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    // Qt guesses the format by default and would render text that looks like markup, such as an
    // error from the hub; this draws it literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// "Connected" after a filled check mark, in green.
class ConnectedLabel : public QWidget {
public:
    explicit ConnectedLabel(QWidget* parent) : QWidget(parent)
    {
        // The layout gives it exactly sizeHint(), and the stretch in the row takes the spare
        // width.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured with the same icon, text and font that paintEvent() draws, so the two must
        // change together. As the size follows the font, a new font needs updateGeometry().
        return QSizeF(CompactLabel::width(icon(), text(), font()), QFontMetricsF(font()).height()).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        CompactLabel::paint(
            p, 0, height() / 2.0, icon(), text(), font(), stateColor(ViewEnvironment::theme(this), StateRole::success));
    }

private:
    static QString icon() { return QStringLiteral("checkmark.circle.fill"); }
    static QString text() { return QStringLiteral("Connected"); }
};

} // namespace

EmptyAgents::EmptyAgents(AgentHub& hub, QWidget* parent) : QWidget(parent), m_hub(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_title = plainLabel(QStringLiteral("See Claude Code and Codex at work"), this);
    m_intro
        = plainLabel(QStringLiteral("Each session gets a line here: what you asked, the step it’s on, lines changed "
                                    "and tokens. Answer its questions and message it from the notch. Nothing "
                                    "leaves your computer."),
            this, true);
    column->addWidget(m_title);
    column->addWidget(m_intro);

    for (AgentKind kind : AgentKinds::allCases) {
        auto* rowWidget = new QWidget(this);
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // Creates the entry. statusText() and its siblings look it up with at(), which throws for
        // a kind that did not pass through this loop.
        Row& parts = m_rows[kind];
        row->addWidget(new AgentMark(kind, 13, rowWidget), 0, Qt::AlignVCenter);
        parts.name = plainLabel(AgentKinds::displayName(kind), rowWidget);
        parts.connected = new ConnectedLabel(rowWidget);
        parts.hint = plainLabel(QStringLiteral("Start a session as usual"), rowWidget);
        parts.missing = plainLabel(QStringLiteral("Not found on this computer"), rowWidget);
        parts.button = new PillButton(QStringLiteral("Connect"), rowWidget);
        // The new state is worked out from the hub at the moment of the click, not from the
        // button's text, so one handler both connects and disconnects. The kind is captured by
        // value because the loop variable is gone by then.
        connect(parts.button, &QAbstractButton::clicked, this,
            [this, kind] { m_hub.setConnected(kind, !m_hub.isConnected(kind)); });
        row->addWidget(parts.name, 0, Qt::AlignVCenter);
        row->addWidget(parts.connected, 0, Qt::AlignVCenter);
        row->addWidget(parts.hint, 0, Qt::AlignVCenter);
        row->addWidget(parts.missing, 0, Qt::AlignVCenter);
        // Hidden widgets take no room in the layout, so the status texts replace one another
        // without gaps while the stretch keeps the button at the right edge.
        row->addStretch(1);
        row->addWidget(parts.button, 0, Qt::AlignVCenter);
        column->addWidget(rowWidget);
    }

    m_ask = new Switch(QStringLiteral("Ask me in the notch (Allow / Always / Deny)"), Switch::Size::mini, this);
    connect(m_ask, &QAbstractButton::toggled, this, [this](bool on) {
        // setChecked() in refresh() also emits toggled when the value changes. The comparison
        // stops that echo from being written back to the hub it came from.
        if (on != m_hub.askInNotch())
            m_hub.setAskInNotch(on);
    });
    column->addWidget(m_ask, 0, Qt::AlignLeft);
    m_error = plainLabel(QString(), this, true);
    column->addWidget(m_error);
    m_note = plainLabel(QStringLiteral("Connect adds Orvane’s hooks to ~/.claude/settings.json or ~/.codex/hooks.json "
                                       "and keeps a backup. Your other hooks stay as they are."),
        this, true);
    column->addWidget(m_note);
    column->addStretch(1);

    // Both go through the widgets and m_rows, so they have to come after everything is built.
    restyle();
    refresh();
}

void EmptyAgents::refresh()
{
    // Three looks are possible. Connected: check mark, hint and Disconnect, even when the agent is
    // no longer found, so that it can still be disconnected. Installed but not connected: only
    // Connect. Neither: only the "not found" text, without a button.
    for (auto& [kind, row] : m_rows) {
        const bool connected = m_hub.isConnected(kind);
        const bool installed = AgentHub::isAgentInstalled(kind);
        row.connected->setVisible(connected);
        row.hint->setVisible(connected);
        row.missing->setVisible(!connected && !installed);
        row.button->setVisible(installed || connected);
        row.button->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
        // "Disconnect" is wider than "Connect", so the layout must ask for the size again.
        row.button->updateGeometry();
    }
    m_ask->setChecked(m_hub.askInNotch());
    m_error->setVisible(m_hub.lastError().has_value());
    m_error->setText(m_hub.lastError().value_or(QString()));
}

QString EmptyAgents::statusText(AgentKind kind) const
{
    const Row& row = m_rows.at(kind);
    // isHidden() reads the flag that refresh() set. isVisible() would be false for every widget
    // until the window itself is on screen.
    if (!row.connected->isHidden())
        return QStringLiteral("Connected");
    if (!row.missing->isHidden())
        return row.missing->text();
    // Installed but not connected: the button alone says so.
    return {};
}

QString EmptyAgents::hintText(AgentKind kind) const
{
    const Row& row = m_rows.at(kind);
    return row.hint->isHidden() ? QString() : row.hint->text();
}

PillButton* EmptyAgents::connectButton(AgentKind kind) const
{
    PillButton* button = m_rows.at(kind).button;
    return button->isHidden() ? nullptr : button;
}

QString EmptyAgents::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void EmptyAgents::restyle()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_title->setFont(scaledFont(this, 15, QFont::DemiBold));
    setTextColor(m_title, foregroundColor(theme));
    m_intro->setFont(scaledFont(this, 12));
    setTextColor(m_intro, secondaryColor(theme));
    for (auto& [kind, row] : m_rows) {
        row.name->setFont(scaledFont(this, 12.5, QFont::DemiBold));
        setTextColor(row.name, foregroundColor(theme));
        row.connected->setFont(scaledFont(this, 11));
        // The label's size hint is computed from its font, so the layout has to be told that it
        // changed.
        row.connected->updateGeometry();
        for (QLabel* label : { row.hint, row.missing }) {
            label->setFont(scaledFont(this, 11));
            setTextColor(label, secondaryColor(theme));
        }
        row.button->setFont(scaledFont(this, 11.5));
    }
    m_ask->setFont(scaledFont(this, 11.5));
    m_error->setFont(scaledFont(this, 11));
    setTextColor(m_error, stateTextColor(theme, StateRole::problem));
    m_note->setFont(scaledFont(this, 10.5));
    setTextColor(m_note, secondaryColor(theme));
}

bool EmptyAgents::event(QEvent* event)
{
    // Only the look is renewed here; the hub is not read again. The event still goes on to
    // QWidget.
    if (event->type() == ViewEnvironment::changedEvent())
        restyle();
    return QWidget::event(event);
}

} // namespace halvex
