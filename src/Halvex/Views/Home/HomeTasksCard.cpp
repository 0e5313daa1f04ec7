/*
 * Builds the card's widgets once and afterwards only rewrites what they show. refresh() groups the
 * store's document and sets the list, the count, the overflow link and the empty state from that
 * one result; it runs at construction, on the store's dataChanged and at a change of day. submit()
 * hands the typed text to the store and never touches the list itself. Colours and fonts follow a
 * separate path, from the environment's change event to applyEnvironment().
 */
#include "Halvex/Views/Home/HomeTasksCard.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/DayChange.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Tasks/TaskListView.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/DateFormats.h"
#include "HalvexCore/Tasks/TaskLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace halvex {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// True for empty text as well, since there is then no character to fail the test. Only spaces and
// tabs count as blank.
bool isBlankText(const QString& text)
{
    return std::all_of(text.begin(), text.end(), isBlank);
}

} // namespace

// The header's action is made before m_context exists, so it captures the view model by reference;
// the model has to outlive the card.
HomeTasksCard::HomeTasksCard(const ViewContext& context, QWidget* parent)
    : HomeCard(
        QStringLiteral("Today"), QStringLiteral("checklist"), [&vm = context.vm] { vm.setTab(NotchTab::tasks); },
        parent),
      m_context(context)
{
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(4);

    auto* row = new RoundedBacking(8, 0.07, content());
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FocusRing::ringAsField(row, 8);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 6, 8, 6);
    rowLayout->setSpacing(6);
    m_plus = new QLabel(row);
    rowLayout->addWidget(m_plus, 0, Qt::AlignVCenter);
    m_input = new QLineEdit(row);
    m_input->setFrame(false);
    m_input->setPlaceholderText(QStringLiteral("Add a task…"));
    m_input->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(m_input, &QLineEdit::returnPressed, this, [this] { submit(); });
    rowLayout->addWidget(m_input, 1);
    layout->addWidget(row);

    // No headers, because refresh() puts overdue and today's tasks into a single group.
    m_list = new TaskListView(
        context, TaskListView::Style{ .spacing = 0, .headers = false, .fitsContent = true }, content());
    layout->addWidget(m_list);

    m_more = new HomeLinkButton(QString(), 11, content());
    connect(m_more, &QAbstractButton::clicked, this, [this] { m_context.vm.setTab(NotchTab::tasks); });
    auto* moreRow = new QHBoxLayout;
    moreRow->setContentsMargins(6, 0, 0, 0);
    moreRow->addWidget(m_more);
    moreRow->addStretch(1);
    layout->addLayout(moreRow);

    m_empty = new QWidget(content());
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->setSpacing(3);
    emptyLayout->addStretch(1);
    m_emptyText = new ScaledText(QString(), 12, QFont::Normal, TextTone::secondary, m_empty);
    // Kept in a member because refresh() swaps the label between this and the loading text. The
    // label has to exist first, as its font decides which glyphs stay.
    m_emptyText->setAlignment(Qt::AlignCenter);
    // The sparkle is left out where no font has it (no emoji font installed).
    m_nothingDue = withoutMissingGlyphs(QStringLiteral("Nothing due today ✨"), m_emptyText->font());
    m_inboxText = new ScaledText(QString(), 10, QFont::Normal, TextTone::tertiary, m_empty);
    m_inboxText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addWidget(m_inboxText);
    emptyLayout->addStretch(1);
    layout->addWidget(m_empty, 1);
    // Takes up the spare height while m_empty is hidden, so the rows stay at the top. While
    // m_empty shows, its stretch of 1 wins over this 0.
    layout->addStretch(0);

    connect(&context.services.store(), &AppStore::dataChanged, this, [this] { refresh(); });
    applyEnvironment();
    connect(&context.vm, &NotchViewModel::focusInputTickChanged, this, [this] { m_input->setFocus(); });
    // What is due today changes at midnight.
    new DayChange(
        context, [this] { refresh(); }, this);
    // Comes last because it writes to every widget made above and reads m_nothingDue.
    refresh();
}

std::vector<TaskRow*> HomeTasksCard::rows() const
{
    std::vector<TaskRow*> out;
    for (const auto& [section, row] : m_list->rows())
        out.push_back(row);
    return out;
}

namespace {

// Overdue then today's open tasks, and the size of the inbox.
std::pair<std::vector<TaskItem>, size_t> openAndInbox(const std::vector<TaskGroup>& groups)
{
    // Tasks keep the order of the groups passed in; nothing is sorted here. Without an inbox group
    // the count stays 0.
    std::vector<TaskItem> open;
    size_t inbox = 0;
    for (const TaskGroup& group : groups) {
        if (group.section == TaskSection::overdue || group.section == TaskSection::today)
            open.insert(open.end(), group.tasks.begin(), group.tasks.end());
        else if (group.section == TaskSection::inbox)
            inbox = group.tasks.size();
    }
    return { std::move(open), inbox };
}

} // namespace

// Computed afresh from the store, not read from the list, so with five open tasks it returns five
// while the list is given three.
std::vector<TaskItem> HomeTasksCard::openTasks() const
{
    return openAndInbox(
        TaskLogic::sections(m_context.services.store().data(), m_context.now(), m_context.currentCalendar()))
        .first;
}

// Asks whether the widget was explicitly hidden, not whether it is visible, so the answer also
// holds while the card itself is off screen.
bool HomeTasksCard::showsEmptyState() const
{
    return !m_empty->isHidden();
}

void HomeTasksCard::submit()
{
    const QString text = m_input->text();
    if (isBlankText(text))
        return;
    // One reading of the clock serves both the adding and the comparison below, so midnight cannot
    // fall between them.
    const Date now = m_context.now();
    const std::optional<TaskItem> task = m_context.services.store().addTask(text, {}, now);
    if (task && task->due) {
        const Calendar calendar = m_context.currentCalendar();
        // The toast is for a task due on a later day, which this card will not list. A task due
        // this evening is on the same day as now and gives none.
        if (!calendar.isSameDay(*task->due, now) && *task->due > now) {
            m_context.vm.showToast(QStringLiteral("Added for ")
                + DateFormats::withSkeleton("EEEdMMM", *task->due, calendar, calendar.locale()));
        }
    }
    m_input->clear();
}

void HomeTasksCard::showEvent(QShowEvent* event)
{
    HomeCard::showEvent(event);
    // The signal may have come before this card existed or was shown, so the tick is looked at
    // again on each show.
    if (m_context.vm.focusInputTick() > 0)
        m_input->setFocus();
}

bool HomeTasksCard::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        applyEnvironment();
    return HomeCard::event(event);
}

// The plus sign is a finished pixmap with its colour and pixel ratio baked in, so it has to be
// drawn again when the environment changes.
void HomeTasksCard::applyEnvironment()
{
    const Theme theme = ViewEnvironment::theme(this);
    m_plus->setPixmap(
        Icons::pixmap(QStringLiteral("plus.circle.fill"), 14, secondaryColor(theme), devicePixelRatioF()));
    m_input->setFont(scaledFont(this, 13));
    m_input->setPalette(panelPalette(theme));
}

void HomeTasksCard::refresh()
{

    const auto [open, inbox] = openAndInbox(
        TaskLogic::sections(m_context.services.store().data(), m_context.now(), m_context.currentCalendar()));
    setDetail(
        open.empty() ? std::nullopt : std::optional<QString>(QString::number(open.size()) + QStringLiteral(" left")));

    // With five open tasks, three are shown, the detail reads "5 left" and the link "+2 more". As
    // shown is never above open.size(), the subtraction for the link cannot wrap round.
    const size_t shown = std::min<size_t>(open.size(), shownCount);
    // The first few open tasks, as one group: a row stays with its task, so a
    // rename in progress survives.
    std::vector<TaskGroup> groups;
    if (shown > 0)
        groups.push_back({ TaskSection::today, std::vector<TaskItem>(open.begin(), open.begin() + shown) });
    m_list->setGroups(std::move(groups));
    m_list->setVisible(shown > 0);

    const size_t more = open.size() - shown;
    m_more->setText(QStringLiteral("+%1 more").arg(more));
    m_more->setVisible(more > 0);
    m_more->updateGeometry();

    // This label lies inside m_empty, so the inbox count is seen only when no task is open.
    m_inboxText->setText(QStringLiteral("%1 in your inbox").arg(inbox));
    m_inboxText->setVisible(inbox > 0);
    m_empty->setVisible(open.empty());
    // Before the document is read nothing is known to be due.
    m_emptyText->setText(m_context.services.store().isLoading() ? QStringLiteral("Loading your tasks…") : m_nothingDue);
}

} // namespace halvex
