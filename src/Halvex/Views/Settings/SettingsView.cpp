/*
 * Builds the settings page and keeps its controls in step with the services behind them. The
 * constructor builds the sections from top to bottom, connects the services' change signals to the
 * refresh methods, and then runs those once to fill the controls in. A click mostly hands the new
 * value to a service, and the refresh methods read the state back, so the controls show what the
 * service holds rather than what was pressed. The refresh methods use widgets the build methods
 * create, so building has to come first. For a still image the page is laid out at its full
 * height; otherwise it sits in a scroll area.
 */
#include "Halvex/Views/Settings/SettingsView.h"

#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Clipboard/Clipboard.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/StorageProblem.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Services/UpdateChecker.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <filesystem>

namespace halvex {

namespace {

// The keys the Behaviour switches write under. The switches' starting states come through other
// classes instead of these constants, so a key renamed here has to be checked against those
// readers.
const QString hoverToExpandKey = QStringLiteral("hoverToExpand");
const QString openToHomeKey = QStringLiteral("openToHome");
const QString screenshotPeekKey = QStringLiteral("screenshotPeek");
// Shared by copyButton(), which reserves width for it, and refreshMcp(), which shows it, so a
// button keeps its width when its label changes.
const QString copiedText = QStringLiteral("Copied ✓");

// Labels in the order of the list. The segmented controls report a choice as an index, which the
// handlers look up in the same list, so the order must not be changed or entries skipped here.
QStringList rawValues(const std::vector<TextSize>& sizes)
{
    QStringList out;
    for (TextSize size : sizes)
        out << rawValue(size);
    return out;
}

QStringList rawValues(const std::vector<TopBarStyle>& styles)
{
    QStringList out;
    for (TopBarStyle style : styles)
        out << rawValue(style);
    return out;
}

QStringList rawValues(const std::vector<PanelSize>& sizes)
{
    QStringList out;
    for (PanelSize size : sizes)
        out << PanelSizes::rawValue(size);
    return out;
}

// The way back from a value to its segment: the position in the list the labels were made from, or
// -1 when the value is not in it.
template <typename T>
int indexOf(const std::vector<T>& values, T value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

// The built-in theme with the id, or the first one.
const Theme& baseTheme(const QString& id)
{
    // An id that matches no theme falls back to the first one instead of failing, which needs at
    // least one built-in theme. The reference points into the list and lasts as long as the list
    // does.
    for (const Theme& theme : Theme::all()) {
        if (theme.id == id)
            return theme;
    }
    return Theme::all().front();
}

// The page inside the scroll area. The scroll area never makes its page lower
// than the page's minimum height, and a wrapped text's minimum is its height at
// its narrowest, far taller than at the page's width: with that floor the page
// ran on far below its last section. Its height is its height for its width.
class ScrolledPage : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return { QWidget::minimumSizeHint().width(), 0 }; }
};

} // namespace

SettingsView::SettingsView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_preferences(context.services.environment().preferences)
{
    auto* body = new ScrolledPage(this);
    m_sections = new QVBoxLayout(body);
    // Room around the content for the keyboard-focus ring of the controls at
    // the page's edges, which the scrolled view would otherwise cut.
    const int ringRoom = qCeil(Look::focusRingReach);
    // Rounded up so that a fraction of the ring is not cut off. The sides get at least 4: a reach
    // of 2.5, for instance, would give 3 above and below and 4 at the sides.
    m_sections->setContentsMargins(std::max(4, ringRoom), ringRoom, std::max(4, ringRoom), ringRoom);
    m_sections->setSpacing(14);

    // Empty for now, like the other texts made with an empty string: the refresh methods fill them
    // in and hide the ones with nothing to say.
    m_storageProblem = new ScaledText(QString(), 11, QFont::DemiBold, TextTone::problem, body);
    m_storageProblem->setWordWrap(true);
    m_sections->addWidget(m_storageProblem);
    m_sections->addWidget(buildPreferencesNotice());
    m_sections->addWidget(section(QStringLiteral("Theme"), buildTheme()));
    m_sections->addWidget(section(QStringLiteral("Top bar"), buildTopBar()));
    m_sections->addWidget(section(QStringLiteral("Accent"), buildAccent()));
    m_sections->addWidget(buildSizes());
    m_sections->addWidget(section(QStringLiteral("Behaviour"), buildBehaviour()));
    m_sections->addWidget(section(QStringLiteral("Task list"), buildReminders()));
    m_sections->addWidget(section(QStringLiteral("AI agents"), buildAgents()));
    m_sections->addWidget(section(QStringLiteral("AI assistants (MCP)"), buildMcp()));
    m_sections->addWidget(buildUpdateRow());
    // Takes up any height left over, so that the sections stay together at the top instead of
    // being spread over the page.
    m_sections->addStretch(1);

    if (ViewEnvironment::rendersStill(this)) {
        // The whole page at its full height, cut off by the panel like a page
        // scrolled to its top, rather than squeezed into the panel's height.
        m_stillBody = body;
    } else {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        // The page follows the viewport's width, so its texts wrap to it. Both scroll bars are
        // switched off, and the indicator below stands in for the vertical one.
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        new ScrollIndicator(m_scroll); // the sign that more lies below
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        m_scroll->setWidget(body);
        outer->addWidget(m_scroll);
    }

    // Passing this as the context object ends these connections when the view is destroyed, so no
    // handler runs on a view that is gone.
    connect(&context.services.themes(), &ThemeManager::changed, this, [this] { refreshAppearance(); });
    // The panel size lives in the view model and not in the theme manager, so it needs a signal of
    // its own to reach refreshAppearance().
    connect(&context.vm, &NotchViewModel::panelSizeChanged, this, [this] { refreshAppearance(); });
    connect(&context.services.updates(), &UpdateChecker::availableChanged, this, [this] { refreshUpdate(); });
    connect(&context.services.reminders(), &RemindersSync::changed, this, [this] { refreshReminders(); });
    connect(&context.services.agents(), &AgentHub::changed, this, [this] { refreshAgents(); });
    connect(&context.services.clipboard(), &ClipboardHistory::enabledChanged, this, [this] { refreshClipboard(); });
    connect(&context.services.store(), &AppStore::lastErrorChanged, this, [this] { refreshStorage(); });
    connect(&context.services.store(), &AppStore::outsideVersionSetAside, this, [this] { refreshStorage(); });
    // All six signals lead to one full refresh, because the status line, the dot and the buttons
    // depend on several of these values at once. Updating them one by one could leave, say, an
    // error beside a green dot.
    MCPService* mcp = &context.services.mcp();
    connect(mcp, &MCPService::tokenChanged, this, [this] { refreshMcp(); });
    connect(mcp, &MCPService::tokenStorageChanged, this, [this] { refreshMcp(); });
    connect(mcp, &MCPService::enabledChanged, this, [this] { refreshMcp(); });
    connect(mcp, &MCPService::runningChanged, this, [this] { refreshMcp(); });
    connect(mcp, &MCPService::lastErrorChanged, this, [this] { refreshMcp(); });
    connect(mcp, &MCPService::requestCountChanged, this, [this] { refreshMcp(); });
    // The first filling: the signals report later changes, not the state the services are in
    // already. The preferences notice is missing from this list because buildPreferencesNotice()
    // refreshes it itself.
    refreshStorage();
    refreshAppearance();
    refreshUpdate();
    refreshReminders();
    refreshMcp();
    refreshAgents();
    refreshClipboard();
}

QSize SettingsView::sizeHint() const
{
    // In a still image the page is a plain child without a layout around it, so this method and
    // the next two pass its size on by hand. Without them the parent would learn nothing of the
    // page's height.
    return m_stillBody ? m_stillBody->sizeHint() : QWidget::sizeHint();
}

bool SettingsView::hasHeightForWidth() const
{
    return m_stillBody ? m_stillBody->hasHeightForWidth() : QWidget::hasHeightForWidth();
}

int SettingsView::heightForWidth(int width) const
{
    if (!m_stillBody)
        return QWidget::heightForWidth(width);
    // A page whose height does not depend on its width gives its preferred height instead.
    return m_stillBody->hasHeightForWidth() ? m_stillBody->heightForWidth(width) : m_stillBody->sizeHint().height();
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With no layout to do it, the page is placed here, as high as it needs or as high as the view
    // if that is more. A page that needs 900 in a view of 300 gets 900, and the lower 600 are cut
    // off.
    if (m_stillBody)
        m_stillBody->setGeometry(0, 0, width(), std::max(height(), heightForWidth(width())));
}

QStringList SettingsView::sectionTitles() const
{
    return m_titles;
}

// Puts a heading above the content and returns both in one box. The content is moved into the box,
// which then owns it. Each call also adds its heading to the list behind sectionTitles(), so that
// list follows the order of the calls.
QWidget* SettingsView::section(const QString& title, QWidget* content)
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Upper case by the rules of the C locale, so the headings come out the same whatever language
    // the desktop runs in; a Turkish locale, for one, would turn "i" into a dotted capital.
    const QString shown = QLocale::c().toUpper(title);
    m_titles << shown;
    layout->addWidget(new ScaledText(shown, 10, QFont::DemiBold, TextTone::secondary, box));
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

QWidget* SettingsView::buildTheme()
{
    m_themeGrid = new ThemeGrid(this);
    for (const Theme& theme : Theme::all()) {
        auto* swatch = new ThemeSwatch(theme, m_themeGrid);
        // The id is copied into the handler, which therefore does not depend on the loop's theme.
        // The handler does not mark the tile: that happens in refreshAppearance(), once the theme
        // manager reports the change.
        connect(swatch, &QAbstractButton::clicked, this,
            [this, id = theme.id] { m_context.services.themes().setThemeID(id); });
        m_themeGrid->addSwatch(swatch);
    }
    return m_themeGrid;
}

QWidget* SettingsView::buildTopBar()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_topBar = new SegmentedControl(rawValues(allTopBarStyles()), 150, SegmentedControl::Size::regular, row);
    // The index is looked up in the list the labels were made from, so segment and style agree
    // without a table of their own.
    connect(m_topBar, &SegmentedControl::chosen, this,
        [this](int index) { m_context.services.themes().setTopBar(allTopBarStyles()[static_cast<size_t>(index)]); });
    layout->addWidget(m_topBar, 0, Qt::AlignVCenter);
    m_topBarNote = new ScaledText(QString(), 10, QFont::Normal, TextTone::secondary, row);
    layout->addWidget(m_topBarNote, 1, Qt::AlignVCenter);
    return row;
}

QWidget* SettingsView::buildAccent()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    // The dots carry their rings inside them, so the row starts 3 points in
    // and the circles sit 8 apart.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The dots get no colour here. m_accents keeps them so that refreshAppearance() can set their
    // fill and ring.
    for (AccentChoice choice : allAccentChoices()) {
        auto* dot = new AccentDot(choice, row);
        connect(
            dot, &QAbstractButton::clicked, this, [this, choice] { m_context.services.themes().setAccent(choice); });
        m_accents.push_back(dot);
        layout->addWidget(dot);
    }
    layout->addStretch(1);
    return row;
}

// Two titled sections side by side, which is why the constructor adds this row without a heading
// of its own. Both are aligned to the top, so their headings stay level.
QWidget* SettingsView::buildSizes()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    m_textSize = new SegmentedControl(rawValues(allTextSizes()), 210, SegmentedControl::Size::regular, row);
    connect(m_textSize, &SegmentedControl::chosen, this,
        [this](int index) { m_context.services.themes().setTextSize(allTextSizes()[static_cast<size_t>(index)]); });
    m_panelSize = new SegmentedControl(rawValues(PanelSizes::all()), 230, SegmentedControl::Size::regular, row);
    // Goes to the view model, unlike the text size beside it, which the theme manager holds.
    connect(m_panelSize, &SegmentedControl::chosen, this,
        [this](int index) { m_context.vm.setPanelSize(PanelSizes::all()[static_cast<size_t>(index)]); });
    layout->addWidget(section(QStringLiteral("Text size"), m_textSize), 0, Qt::AlignTop);
    layout->addWidget(section(QStringLiteral("Panel size"), m_panelSize), 0, Qt::AlignTop);
    layout->addStretch(1);
    return row;
}

QWidget* SettingsView::buildBehaviour()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // Copies of the preferences taken now; a change made elsewhere while the
    // tab is open shows the next time it is opened.
    m_hover = new Switch(QStringLiteral("Open when hovering over the notch"), Switch::Size::mini, box);
    // The state is set before the signal is connected. The other way round, setChecked() would
    // emit toggled() and write a preference the user had not touched. The same order holds for the
    // two switches below.
    m_hover->setChecked(NotchPanel::hoverToExpand(m_preferences));
    connect(m_hover, &QAbstractButton::toggled, this, [this](bool on) { m_preferences.setBool(hoverToExpandKey, on); });
    layout->addWidget(m_hover, 0, Qt::AlignLeft);

    m_openToHome = new Switch(QStringLiteral("Always open to Home"), Switch::Size::mini, box);
    m_openToHome->setChecked(NotchViewModel::openToHome(m_preferences));
    connect(
        m_openToHome, &QAbstractButton::toggled, this, [this](bool on) { m_preferences.setBool(openToHomeKey, on); });
    layout->addWidget(m_openToHome, 0, Qt::AlignLeft);

    // The desktop has no floating screenshot thumbnail of its own to turn
    // off, so there is no switch for it.
    m_screenshotPeek = new Switch(QStringLiteral("Show new screenshots under the notch"), Switch::Size::mini, box);
    // Read through the clips service but written straight to the preferences, so the service has
    // to take the change from there.
    m_screenshotPeek->setChecked(m_context.services.clips().peekEnabled());
    connect(m_screenshotPeek, &QAbstractButton::toggled, this,
        [this](bool on) { m_preferences.setBool(screenshotPeekKey, on); });
    layout->addWidget(m_screenshotPeek, 0, Qt::AlignLeft);

    // Live: the Home card and the Clips tab switch the history too.
    m_clipboard = new Switch(QStringLiteral("Clipboard history (memory only)"), Switch::Size::mini, box);
    // clicked() comes from the user alone, while toggled() would also fire on the setChecked() in
    // refreshClipboard() and send the value back to the service. The switches for tasks, agents
    // and assistants rely on the same difference.
    connect(m_clipboard, &QAbstractButton::clicked, this, [this](bool on) {
        m_context.services.clipboard().setEnabled(on);
        refreshClipboard();
    });
    layout->addWidget(m_clipboard, 0, Qt::AlignLeft);

    // Where the shortcut works and how to bind one of the desktop's instead.
    m_shortcutHint = new ScaledText(m_context.vm.shortcutHint(), 10, QFont::Normal, TextTone::secondary, box);
    m_shortcutHint->setObjectName(QStringLiteral("shortcutHint"));
    m_shortcutHint->setWordWrap(true);
    // Hidden while there is no hint, so that it leaves no blank line. The handler below repeats
    // both steps, since the hint can appear or go while the page is open.
    m_shortcutHint->setVisible(!m_context.vm.shortcutHint().isEmpty());
    connect(&m_context.vm, &NotchViewModel::shortcutHintChanged, m_shortcutHint, [this] {
        m_shortcutHint->setText(m_context.vm.shortcutHint());
        m_shortcutHint->setVisible(!m_context.vm.shortcutHint().isEmpty());
    });
    layout->addWidget(m_shortcutHint);
    return box;
}

QWidget* SettingsView::buildReminders()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // Shows the sync's own state: switching on stays off until the task lists
    // answered and the consent is recorded.
    m_remindersSwitch = new Switch(
        QStringLiteral("Sync tasks to an “Orvane” list in your task lists (shows in GNOME To Do & Evolution)"),
        Switch::Size::mini, box);
    // The refresh directly after the request puts the switch back to the service's own state, so a
    // request that has not taken effect yet does not look as if it had.
    connect(m_remindersSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_context.services.reminders().setEnabled(on);
        refreshReminders();
    });
    layout->addWidget(m_remindersSwitch, 0, Qt::AlignLeft);

    // The error and the note about the lists are separate texts because both can apply at the same
    // time.
    m_remindersError = new ScaledText(QString(), 10, QFont::Normal, TextTone::attention, box);
    m_remindersError->setWordWrap(true);
    layout->addWidget(m_remindersError);

    m_remindersLists = new ScaledText(QString(), 10, QFont::Normal, TextTone::attention, box);
    m_remindersLists->setWordWrap(true);
    layout->addWidget(m_remindersLists);

    m_remindersNote = new ScaledText(
        QStringLiteral("Completing a to-do in GNOME To Do or Evolution completes it here too. Alerts come from "
                       "the to-do’s alarm."),
        10, QFont::Normal, TextTone::secondary, box);
    m_remindersNote->setWordWrap(true);
    layout->addWidget(m_remindersNote);

    // The answer covers the to-dos counted in the text the user read.
    m_remindersKept = new QWidget(box);
    auto* kept = new QVBoxLayout(m_remindersKept);
    kept->setContentsMargins(0, 0, 0, 0);
    kept->setSpacing(4);
    m_remindersKeptText = new ScaledText(QString(), 10, QFont::Normal, TextTone::secondary, m_remindersKept);
    m_remindersKeptText->setWordWrap(true);
    kept->addWidget(m_remindersKeptText);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_removeKept = new PillButton(QStringLiteral("Remove them"), m_remindersKept);
    m_keepKept = new PillButton(QStringLiteral("Keep them"), m_remindersKept);
    for (PillButton* button : { m_removeKept, m_keepKept }) {
        button->setFont(scaledFont(this, 11));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    kept->addLayout(buttons);
    // Both answers pass on m_keptShown, which refreshReminders() stores along with the text.
    // Asking the service again at this point could bring in to-dos that were not part of the count
    // on screen.
    connect(m_removeKept, &QAbstractButton::clicked, this,
        [this] { m_context.services.reminders().removeKept(m_keptShown); });
    connect(m_keepKept, &QAbstractButton::clicked, this,
        [this] { m_context.services.reminders().unlinkKept(m_keptShown); });
    layout->addWidget(m_remindersKept);
    return box;
}

QWidget* SettingsView::buildAgents()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Each switch shows the hub's own reading of the agent's configuration
    // file, so a connection that failed falls back at once.
    for (AgentKind kind : AgentKinds::allCases) {
        // Created in the order of AgentKinds::allCases. refreshAgents() finds the kind of a switch
        // by its position, so one left out here would shift all those after it.
        auto* connectSwitch = new Switch(
            QStringLiteral("Show ") + AgentKinds::displayName(kind) + QStringLiteral(" sessions in the notch"),
            Switch::Size::mini, box);
        connect(connectSwitch, &QAbstractButton::clicked, this, [this, kind](bool on) {
            // Whether the connection worked is not looked at here; reading the hub again shows the
            // outcome on the switch and any error below.
            m_context.services.agents().setConnected(kind, on);
            refreshAgents();
        });
        m_agentSwitches.push_back(connectSwitch);
        layout->addWidget(connectSwitch, 0, Qt::AlignLeft);
    }

    m_askInNotch = new Switch(
        QStringLiteral("Ask me in the notch: Allow, Always or Deny its requests"), Switch::Size::mini, box);
    connect(m_askInNotch, &QAbstractButton::clicked, this,
        [this](bool on) { m_context.services.agents().setAskInNotch(on); });
    layout->addWidget(m_askInNotch, 0, Qt::AlignLeft);

    auto* note = new ScaledText(
        QStringLiteral("Off: questions stay in the agent’s own window. Unanswered for 5 minutes, they go back there."),
        10, QFont::Normal, TextTone::secondary, box);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_forgetAlways = new PillButton(QStringLiteral("Forget “Always” answers"), box);
    m_forgetAlways->setFont(scaledFont(this, 11));
    connect(
        m_forgetAlways, &QAbstractButton::clicked, this, [this] { m_context.services.agents().forgetAlwaysAnswers(); });
    layout->addWidget(m_forgetAlways, 0, Qt::AlignLeft);

    m_agentsError = new ScaledText(QString(), 10, QFont::Normal, TextTone::problem, box);
    m_agentsError->setWordWrap(true);
    layout->addWidget(m_agentsError);
    return box;
}

QWidget* SettingsView::buildMcp()
{
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_mcpSwitch = new Switch(QStringLiteral("Let Claude Code, Cursor and other MCP apps manage tasks, focus and notes"),
        Switch::Size::mini, box);
    connect(m_mcpSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        m_context.services.mcp().setEnabled(on);
        refreshMcp();
    });
    layout->addWidget(m_mcpSwitch, 0, Qt::AlignLeft);

    // Holds everything below the main switch, so that refreshMcp() can hide all of it with one
    // call while the service is off.
    m_mcpDetails = new QWidget(box);
    auto* details = new QVBoxLayout(m_mcpDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    layout->addWidget(m_mcpDetails);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_mcpDot = new ColorDot(m_mcpDetails);
    status->addWidget(m_mcpDot, 0, Qt::AlignVCenter);
    m_mcpStatus = new ScaledText(QString(), 10, QFont::Normal, TextTone::secondary, m_mcpDetails);
    m_mcpStatus->setWordWrap(true);
    status->addWidget(m_mcpStatus, 1, Qt::AlignVCenter);
    details->addLayout(status);

    // The token stays masked until asked for; copies of it (and of the
    // snippets that carry it) are marked secret, so no clipboard history
    // keeps them.
    auto* token = new QHBoxLayout;
    token->setSpacing(6);
    m_tokenText = new ScaledText(QString(), 10, QFont::Normal, TextTone::secondary, m_mcpDetails);
    m_tokenText->setDesign(FontDesign::monospaced);
    token->addWidget(m_tokenText, 0, Qt::AlignVCenter);
    m_tokenReveal = new PillButton(QStringLiteral("Show"), m_mcpDetails);
    // Room for the longer of the two labels from the start, so that the button beside it does not
    // move when the token is shown or hidden.
    m_tokenReveal->reserveWidthFor({ QStringLiteral("Show"), QStringLiteral("Hide") });
    m_tokenReveal->setFont(scaledFont(this, 10));
    connect(m_tokenReveal, &QAbstractButton::clicked, this, [this] {
        m_tokenShown = !m_tokenShown;
        refreshMcp();
    });
    token->addWidget(m_tokenReveal, 0, Qt::AlignVCenter);
    token->addWidget(copyButton(
        QStringLiteral("Copy token"), [this] { return m_context.services.mcp().token(); }, m_mcpDetails));
    token->addStretch(1);
    details->addLayout(token);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    // Read at every press, so after a new token they copy the new one.
    buttons->addWidget(copyButton(
        QStringLiteral("Copy Claude Code command"), [this] { return m_context.services.mcp().claudeCommand(); },
        m_mcpDetails));
    buttons->addWidget(copyButton(
        QStringLiteral("Copy Cursor config"), [this] { return m_context.services.mcp().cursorConfig(); },
        m_mcpDetails));
    m_newToken = new PillButton(QStringLiteral("New token"), m_mcpDetails);
    m_newToken->setFont(scaledFont(this, 10));
    m_newToken->setToolTip(QStringLiteral("Invalidates the old token — re-add Orvane in your AI app afterwards"));
    // The order matters. Once the token is replaced, a "copied" mark would refer to the old one,
    // so it is cleared, and the new token starts out masked even if the old one was visible. The
    // refresh comes last because a signal sent during the replacement may already have redrawn the
    // page with the old flags.
    connect(m_newToken, &QAbstractButton::clicked, this, [this] {
        m_context.services.mcp().regenerateToken();
        m_copied.reset();
        m_tokenShown = false;
        refreshMcp();
    });
    buttons->addWidget(m_newToken);
    buttons->addStretch(1);
    details->addLayout(buttons);

    auto* note = new ScaledText(QStringLiteral("Paste the Claude command in a terminal. Requests need the secret "
                                               "token, so other apps and websites can’t use it."),
        10, QFont::Normal, TextTone::tertiary, m_mcpDetails);
    note->setWordWrap(true);
    details->addWidget(note);
    m_tokenStorageNote = new ScaledText(QString(), 10, QFont::Normal, TextTone::tertiary, m_mcpDetails);
    m_tokenStorageNote->setWordWrap(true);
    details->addWidget(m_tokenStorageNote);
    return box;
}

// Makes a button that copies whatever the given function returns at the time of the press. The
// button goes into m_copyButtons, through which refreshMcp() sets its label and enables it. The
// label also serves as its identity in m_copied, so two copy buttons must not share one.
PillButton* SettingsView::copyButton(const QString& label, std::function<QString()> text, QWidget* parent)
{
    auto* button = new PillButton(label, parent);
    button->reserveWidthFor({ label, copiedText });
    button->setFont(scaledFont(this, 10));
    connect(button, &QAbstractButton::clicked, this, [this, label, text = std::move(text)] {
        // Handing the token out is when a token only in memory goes into the keyring.
        m_context.services.mcp().useToken();
        // Fetched after useToken(), so the text reflects whatever that call did to the token. An
        // empty text ends the handler here, and both the clipboard and the mark of an earlier copy
        // stay as they were.
        const QString copied = text();
        if (copied.isEmpty())
            return;
        m_context.services.desktopClipboard().putSecretText(copied);
        // Holds a single label, so a copy made with another button moves the mark there and the
        // first button gets its own label back.
        m_copied = label;
        refreshMcp();
    });
    m_copyButtons.push_back({ button, label });
    return button;
}

QWidget* SettingsView::buildUpdateRow()
{
    // The row is kept as a member so that refreshUpdate() can hide it whole; the page shows it
    // while a release is on offer.
    m_updateRow = new QWidget(this);
    auto* layout = new QHBoxLayout(m_updateRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_updateIcon = new QLabel(m_updateRow);
    layout->addWidget(m_updateIcon, 0, Qt::AlignVCenter);
    m_updateText = new ScaledText(QString(), 11, QFont::Normal, TextTone::primary, m_updateRow);
    m_updateText->setWordWrap(true);
    layout->addWidget(m_updateText, 1, Qt::AlignVCenter);
    m_download = new PillButton(QStringLiteral("Download"), m_updateRow);
    m_download->setFont(scaledFont(this, 10));
    connect(m_download, &QAbstractButton::clicked, this, [this] { m_context.services.updates().openDownload(); });
    layout->addWidget(m_download, 0, Qt::AlignVCenter);
    return m_updateRow;
}

void SettingsView::refreshAppearance()
{
    ThemeManager& themes = m_context.services.themes();
    // A still image of a theme (the snapshots) shows that theme as the one
    // chosen, as the panel would once the user picked it.
    const QString chosen = ViewEnvironment::rendersStill(this) ? ViewEnvironment::theme(this).id : themes.themeID();
    // Empty when the accent choice is the theme's own; otherwise one colour that replaces the
    // accent in all the tiles.
    const std::optional<QColor> override = accentColor(themes.accent());
    for (ThemeSwatch* swatch : m_themeGrid->swatches()) {
        // Starts again from the built-in theme, because the swatch's copy may still carry an
        // accent put in by an earlier refresh. Working from that copy, a return to the theme's own
        // accent would leave the old colour in the tiles.
        Theme theme = baseTheme(swatch->theme().id);
        if (override)
            theme.accent = *override;
        swatch->setTheme(theme);
        swatch->setSelected(theme.id == chosen);
    }
    m_topBar->setSelected(indexOf(allTopBarStyles(), themes.topBar()));
    m_topBarNote->setText(themes.topBar() == TopBarStyle::glass
            ? QStringLiteral("See-through glass, like the desktop’s top bar")
            : QStringLiteral("Solid black — blends into the notch"));
    for (AccentDot* dot : m_accents) {
        // The choice that stands for the theme has no colour of its own and gets the built-in
        // accent of the chosen theme, so its fill changes with the theme.
        dot->setFill(accentColor(dot->choice()).value_or(baseTheme(chosen).accent));
        dot->setSelected(dot->choice() == themes.accent());
    }
    m_textSize->setSelected(indexOf(allTextSizes(), themes.textSize()));
    // Taken from the view model, which is why a change of panel size leads here as well.
    m_panelSize->setSelected(indexOf(PanelSizes::all(), m_context.vm.panelSize()));
}

void SettingsView::refreshStorage()
{
    // Worked out anew from the store and the preferences each time, so the message goes away by
    // itself once neither has a problem.
    const std::optional<QString> problem = halvex::storageProblem(m_context.services.store(), m_preferences);
    m_storageProblem->setText(problem.value_or(QString()));
    m_storageProblem->setVisible(problem.has_value());
}

void SettingsView::refreshReminders()
{
    const RemindersSync& sync = m_context.services.reminders();
    m_remindersSwitch->setChecked(sync.enabled());
    const std::optional<QString>& error = sync.lastError();
    m_remindersError->setText(error.value_or(QString()));
    m_remindersError->setVisible(error.has_value());
    // The explanation gives way to an error and stays hidden while the sync is off, when it would
    // not apply.
    m_remindersNote->setVisible(!error && sync.enabled());
    m_remindersLists->setText(sync.listsNote().value_or(QString()));
    // The note needs the sync to be on as well: one left over from before it was switched off
    // would say nothing useful.
    m_remindersLists->setVisible(sync.enabled() && sync.listsNote().has_value());
    // The list and the text with its count are set together here, and the two buttons act on this
    // list. Changing one without the other would make an answer cover to-dos the user was not told
    // about.
    m_keptShown = sync.keptLinks();
    const auto count = static_cast<int>(m_keptShown.size());
    // The first arg() fills in the number and the second the two phrases that depend on it: 1
    // gives "to-do" and "it is", 3 gives "to-dos" and "they are". With a count of 0 the text is
    // still made, but the block around it is hidden.
    m_remindersKeptText->setText(
        QStringLiteral("%1 %2 in your task list belong to tasks that are not in Orvane’s data (its data file could "
                       "not be read or was empty), so %3 kept. Remove them there too, or keep them as they are, no "
                       "longer synced.")
            .arg(count)
            .arg(count == 1 ? QStringLiteral("to-do") : QStringLiteral("to-dos"),
                count == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
    m_remindersKept->setVisible(count > 0);
}

void SettingsView::refreshAgents()
{
    const AgentHub& hub = m_context.services.agents();
    for (size_t i = 0; i < m_agentSwitches.size(); ++i) {
        // Pairs a switch with its kind by position, which holds because buildAgents() went through
        // the same list.
        const AgentKind kind = AgentKinds::allCases[i];
        const bool connected = hub.isConnected(kind);
        m_agentSwitches[i]->setChecked(connected);
        // An agent that is not installed cannot be connected, but a leftover
        // connection can always be removed.
        m_agentSwitches[i]->setEnabled(connected || AgentHub::isAgentInstalled(kind));
    }
    m_askInNotch->setChecked(hub.askInNotch());
    m_agentsError->setText(hub.lastError().value_or(QString()));
    m_agentsError->setVisible(hub.lastError().has_value());
}

void SettingsView::refreshClipboard()
{
    // Reached from the service's signal as well as from a click, so a change made in another view
    // shows here too.
    m_clipboard->setChecked(m_context.services.clipboard().enabled());
}

void SettingsView::refreshMcp()
{
    const MCPService& mcp = m_context.services.mcp();
    m_mcpSwitch->setChecked(mcp.enabled());
    m_mcpDetails->setVisible(mcp.enabled());

    // A server without a token refuses every request: not green, and it says why.
    m_mcpDot->setRole(mcp.running() && mcp.tokenProblem().isEmpty() ? StateRole::success : StateRole::attention);
    // The first reason that applies wins: the service's error, then a problem with the token, then
    // the running line with address and request count. A server that runs but has no usable token
    // therefore shows the token problem, in keeping with the dot above. "Starting…" also results
    // while the service is off, but the details are hidden then.
    QString status;
    if (!mcp.lastError().isEmpty())
        status = mcp.lastError();
    else if (!mcp.tokenProblem().isEmpty())
        status = mcp.tokenProblem();
    else if (mcp.running())
        status = QStringLiteral("Running on ") + mcp.endpointURL() + QStringLiteral(" · local only · ")
            + QString::number(mcp.requestCount()) + QStringLiteral(" requests");
    else
        status = QStringLiteral("Starting…");
    m_mcpStatus->setText(status);
    // A long error takes at most two lines. The limit is worked out again at each refresh, since
    // the font's size follows the text scale.
    m_mcpStatus->setMaximumHeight(2 * QFontMetrics(m_mcpStatus->font()).lineSpacing());

    // Until the token has been read (or while its store is locked) there is
    // nothing to show or copy.
    const QString token = mcp.token();
    // A dash stands for a token that cannot be read. The mask has one bullet for each character,
    // so a token of 20 characters shows 20 bullets and takes its real text's place in the row.
    if (token.isEmpty())
        m_tokenText->setText(QStringLiteral("—"));
    else
        m_tokenText->setText(m_tokenShown ? token : QString(token.size(), QChar(0x2022)));
    m_tokenReveal->setText(m_tokenShown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_tokenReveal->setEnabled(!token.isEmpty());
    // The commands and snippets contain the token, so without one all the copy buttons are
    // disabled, not just the one for the token itself.
    for (const CopyButton& copy : m_copyButtons) {
        copy.button->setText(m_copied == copy.label ? copiedText : copy.label);
        copy.button->setEnabled(!token.isEmpty());
        // The label may have changed, so the layout is told to ask for the button's size again.
        copy.button->updateGeometry();
    }
    m_tokenReveal->updateGeometry();
    m_tokenStorageNote->setText(mcp.tokenStorageNote());
    // Where the token is stored matters once there is one; until then the note stays hidden even
    // if it has a text.
    m_tokenStorageNote->setVisible(!token.isEmpty() && !mcp.tokenStorageNote().isEmpty());
}

void SettingsView::refreshUpdate()
{
    const std::optional<AppRelease>& release = m_context.services.updates().available();
    // Without a release the row is hidden and the method ends there. The old text may stay in
    // place, since it is replaced before the row is shown with a release again.
    m_updateRow->setVisible(release.has_value());
    if (!release)
        return;
    // Release notes follow after a dash when there are some; otherwise the sentence ends with "is
    // available", with no dash left hanging.
    QString text = QStringLiteral("Orvane ") + release->version + QStringLiteral(" is available");
    if (!release->notes.isEmpty())
        text += QStringLiteral(" — ") + release->notes;
    m_updateText->setText(text);
    const QFontMetrics metrics(m_updateText->font());
    // Release notes can be of any length; two lines are the most they may take from the page.
    m_updateText->setMaximumHeight(2 * metrics.lineSpacing());
    // Drawn for this widget's pixel ratio, so that the icon is sharp on a scaled display: at a
    // ratio of 2 it needs twice the pixels each way.
    m_updateIcon->setPixmap(Icons::pixmap(QStringLiteral("arrow.down.circle.fill"), Icons::sideForFontSize(11),
        stateColor(ViewEnvironment::theme(this), StateRole::success), devicePixelRatioF()));
}

QWidget* SettingsView::buildPreferencesNotice()
{
    m_preferencesNotice = new QWidget(this);
    auto* layout = new QHBoxLayout(m_preferencesNotice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_preferencesNoticeText = new ScaledText(QString(), 10, QFont::Normal, TextTone::attention, m_preferencesNotice);
    m_preferencesNoticeText->setWordWrap(true);
    layout->addWidget(m_preferencesNoticeText, 1, Qt::AlignVCenter);
    m_dismissPreferencesNotice = new PillButton(QStringLiteral("Dismiss"), m_preferencesNotice);
    m_dismissPreferencesNotice->setFont(scaledFont(this, 10));
    // Dismissing just removes the stored notice. The row itself is hidden by the handler below,
    // when the preferences report the change.
    connect(m_dismissPreferencesNotice, &QAbstractButton::clicked, this,
        [this] { m_preferences.remove(Preferences::setAsideNoticeKey); });
    layout->addWidget(m_dismissPreferencesNotice, 0, Qt::AlignVCenter);
    // The signal covers all preferences, including those the switches on this page write, so other
    // keys are passed over.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == Preferences::setAsideNoticeKey)
            refreshPreferencesNotice();
    });
    // Run here because the constructor does not call it with the other refreshes; without it the
    // row would show up empty until the key changed.
    refreshPreferencesNotice();
    return m_preferencesNotice;
}

void SettingsView::refreshPreferencesNotice()
{
    // The value is the path of the file that was set aside, and its presence alone decides whether
    // the notice shows. After a dismissal the key is gone, so the notice does not return when the
    // page is next opened.
    const std::optional<QString> aside = m_preferences.stringValue(Preferences::setAsideNoticeKey);
    m_preferencesNotice->setVisible(aside.has_value());
    if (!aside)
        return;
    // The file lies beside the new preferences; its whole path is in the tooltip.
    const QString name = QString::fromStdString(std::filesystem::path(aside->toStdString()).filename().string());
    m_preferencesNoticeText->setText(
        QStringLiteral("Your settings couldn’t be read, so Orvane started over with its defaults. The unreadable "
                       "file was kept as “%1” beside the new one.")
            .arg(name));
    m_preferencesNoticeText->setToolTip(*aside);
}

} // namespace halvex
