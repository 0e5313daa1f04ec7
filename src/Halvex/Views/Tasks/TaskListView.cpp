#include "Halvex/Views/Tasks/TaskListView.h"

#include "Halvex/Views/Controls/FocusRing.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace halvex {

namespace {

// Rows kept built beyond each edge of the view, so that a step of the wheel
// mostly moves rows that are there already.
constexpr int rowsAround = 3;
// What a line of the wheel scrolls, as a scroll area does.
constexpr int scrollStep = 20;

QColor headerColor(TaskSection section, const Theme& theme)
{
    return section == TaskSection::overdue ? stateTextColor(theme, StateRole::problem, 0.8) : secondaryColor(theme);
}

} // namespace

TaskListView::TaskListView(const ViewContext& context, Style style, QWidget* parent)
    : QAbstractScrollArea(parent), m_context(context), m_style(style)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ScrollIndicator(this); // the sign that more lies below
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // The current row shows the ring, not the whole list.
    setProperty(FocusRing::ringsItsItems, true);
    verticalScrollBar()->setSingleStep(scrollStep);
    if (m_style.fitsContent)
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

TaskListView::~TaskListView() = default;

// ---- The column ----

const TaskItem& TaskListView::taskAt(const Entry& entry) const
{
    return m_groups[static_cast<std::size_t>(entry.group)].tasks[static_cast<std::size_t>(entry.task)];
}

TaskListView::Key TaskListView::keyAt(std::size_t index) const
{
    const Entry& entry = m_entries[index];
    return { m_groups[static_cast<std::size_t>(entry.group)].section, taskAt(entry).id };
}

void TaskListView::measure()
{
    // Every row is as tall as any other (a rename in progress aside, measured by
    // its own row), and so is every header.
    // A row made now takes the environment as it is now, before the rows in
    // the pool have heard of a change.
    const TaskRow probe(TaskItem{}, m_context, viewport());
    m_rowHeight = probe.sizeHint().height();
    m_headerHeight = header(TaskSection::inbox)->sizeHint().height();
}

void TaskListView::setGroups(std::vector<TaskGroup> groups)
{
    m_groups = std::move(groups);
    rebuildColumn();
    layoutInView();
    refreshRows();
}

void TaskListView::refreshRows()
{
    // Rows that stayed show their task as it is now (its due text is of this moment).
    for (const auto& [key, row] : m_bound)
        row->setTask(taskAt(m_entries[m_boundAt.at(key)]));
}

void TaskListView::rebuildColumn()
{
    std::optional<std::size_t> currentAt;
    m_entries.clear();
    m_taskCount = 0;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        if (m_style.headers) {
            m_entries.push_back({ static_cast<int>(g), -1 });
            header(m_groups[g].section);
        }
        const TaskGroup& group = m_groups[g];
        for (std::size_t t = 0; t < group.tasks.size(); ++t) {
            if (m_current && !currentAt && m_current->first == group.section && m_current->second == group.tasks[t].id)
                currentAt = m_entries.size();
            m_entries.push_back({ static_cast<int>(g), static_cast<int>(t) });
            ++m_taskCount;
        }
    }

    // A held row keeps its task wherever it went in its section; it lets go of a
    // task that left the section.
    std::map<Key, int> heldHeights;
    for (const auto& [key, row] : m_bound) {
        if (row->isHeld())
            heldHeights[key] = row->sizeHint().height();
    }

    m_tops.assign(m_entries.size() + 1, 0);
    int y = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_tops[i] = y;
        int height = m_entries[i].task < 0 ? m_headerHeight : m_rowHeight;
        if (!heldHeights.empty() && m_entries[i].task >= 0) {
            if (const auto h = heldHeights.find(keyAt(i)); h != heldHeights.end())
                height = h->second;
        }
        y += height + (i + 1 < m_entries.size() ? m_style.spacing : 0);
    }
    m_tops[m_entries.size()] = y;

    // The current row stays with its task; when the task left (deleted, done,
    // moved), the row now in its place becomes current.
    if (m_current && currentAt) {
        m_currentIndex = *currentAt;
    } else if (m_current) {
        const auto from = static_cast<std::ptrdiff_t>(std::min(m_currentIndex, m_entries.size()));
        std::optional<std::size_t> near = taskEntryFrom(from, 1);
        if (!near)
            near = taskEntryFrom(from - 1, -1);
        m_current = near ? std::optional(keyAt(*near)) : std::nullopt;
        m_currentIndex = near.value_or(0);
    }
    updateScrollRange();
    if (m_style.fitsContent)
        updateGeometry();
    // An empty list is no stop of the keyboard: there would be nothing to show it.
    setFocusPolicy(m_taskCount > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

void TaskListView::updateScrollRange()
{
    const int height = m_tops.empty() ? 0 : m_tops.back();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, m_style.fitsContent ? 0 : std::max(0, height - viewport()->height()));
}

std::optional<std::size_t> TaskListView::taskEntryFrom(std::ptrdiff_t index, int direction) const
{
    for (std::ptrdiff_t i = index; i >= 0 && i < static_cast<std::ptrdiff_t>(m_entries.size()); i += direction) {
        if (m_entries[static_cast<std::size_t>(i)].task >= 0)
            return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

// ---- Rows in view ----

TaskRow* TaskListView::takeRow()
{
    if (!m_pool.empty()) {
        TaskRow* row = m_pool.back();
        m_pool.pop_back();
        return row;
    }
    auto* row = new TaskRow(TaskItem{}, m_context, viewport());
    row->hide();
    connect(row, &TaskRow::pressed, this, [this, row] { rowPressed(row); });
    connect(row, &TaskRow::heldChanged, this, [this] {
        // A rename field may be taller than the title it replaces. A row taken
        // from the pool lets go of its old task while the view is laid out.
        if (m_laying)
            return;
        rebuildColumn();
        layoutInView();
    });
    return row;
}

void TaskListView::release(TaskRow* row)
{
    row->setRinged(false);
    row->hide();
    m_pool.push_back(row);
}

QLabel* TaskListView::header(TaskSection section)
{
    QLabel*& label = m_headers[section];
    if (!label) {
        label = new QLabel(displayName(section).toUpper(), viewport());
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(6, 8, 0, 0);
        label->hide();
    }
    label->setFont(scaledFont(this, 10, QFont::DemiBold));
    setTextColor(label, headerColor(section, ViewEnvironment::theme(this)));
    return label;
}

void TaskListView::layoutInView()
{
    const QScopedValueRollback laying(m_laying, true);
    const int width = viewport()->width();
    const int top = m_style.fitsContent ? 0 : verticalScrollBar()->value();
    const int height = m_style.fitsContent ? (m_tops.empty() ? 0 : m_tops.back()) : viewport()->height();

    // The entries that reach into the view or lie a few rows beyond its edges.
    std::size_t first = 0;
    std::size_t last = 0;
    if (!m_entries.empty()) {
        const int around = rowsAround * (m_rowHeight + m_style.spacing);
        const auto begin = m_tops.begin();
        const auto end = m_tops.end() - 1;
        first = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(0, std::upper_bound(begin, end, top - around) - begin - 1));
        last = static_cast<std::size_t>(std::lower_bound(begin, end, top + height + around) - begin);
    }

    // Rows of tasks still in range stay; held rows stay with their task
    // wherever it is; the others go back to the pool before new ones are taken.
    std::map<Key, std::size_t> wanted;
    for (std::size_t i = first; i < last; ++i) {
        if (m_entries[i].task >= 0)
            wanted.emplace(keyAt(i), i);
    }
    std::map<Key, TaskRow*> held;
    for (const auto& [key, row] : m_bound) {
        if (row->isHeld() && !wanted.contains(key))
            held.emplace(key, row);
    }
    if (!held.empty()) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].task < 0)
                continue;
            const Key key = keyAt(i);
            if (held.contains(key))
                wanted.emplace(key, i);
        }
    }
    std::map<Key, TaskRow*> bound;
    for (const auto& [key, row] : m_bound) {
        if (wanted.contains(key))
            bound.emplace(key, row);
        else
            release(row);
    }
    for (const auto& [key, index] : wanted) {
        TaskRow*& row = bound[key];
        if (!row) {
            row = takeRow();
            row->rebind(taskAt(m_entries[index]));
        }
        const int rowHeight = m_tops[index + 1] - m_tops[index] - (index + 1 < m_entries.size() ? m_style.spacing : 0);
        row->setGeometry(0, m_tops[index] - top, width, rowHeight);
        if (row->isHidden())
            row->show();
    }
    m_bound = std::move(bound);
    m_boundAt = std::move(wanted);

    // Headers in range; the others hide.
    std::map<TaskSection, int> headerTops;
    for (std::size_t i = first; i < last; ++i) {
        if (m_entries[i].task < 0)
            headerTops[m_groups[static_cast<std::size_t>(m_entries[i].group)].section] = m_tops[i];
    }
    for (const auto& [section, label] : m_headers) {
        const auto at = headerTops.find(section);
        if (at == headerTops.end()) {
            label->hide();
            continue;
        }
        label->setGeometry(0, at->second - top, width, m_headerHeight);
        label->show();
    }
    updateRing();
}

std::vector<std::pair<TaskSection, TaskRow*>> TaskListView::rows() const
{
    std::vector<std::pair<int, std::pair<TaskSection, TaskRow*>>> byPlace;
    for (const auto& [key, row] : m_bound)
        byPlace.push_back({ row->y(), { key.first, row } });
    std::sort(byPlace.begin(), byPlace.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<TaskSection, TaskRow*>> out;
    for (const auto& [y, entry] : byPlace)
        out.push_back(entry);
    return out;
}

std::vector<std::pair<TaskSection, QLabel*>> TaskListView::headers() const
{
    std::vector<std::pair<TaskSection, QLabel*>> out;
    if (!m_style.headers)
        return out;
    for (const TaskGroup& group : m_groups)
        out.emplace_back(group.section, m_headers.at(group.section));
    return out;
}

void TaskListView::scrollContentsBy(int, int dy)
{
    // The rows in view move with what is already drawn; only the rows coming
    // in are bound and painted.
    viewport()->scroll(0, dy);
    layoutInView();
}

void TaskListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutInView();
}

void TaskListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    layoutInView();
}

QSize TaskListView::sizeHint() const
{
    if (!m_style.fitsContent)
        return QAbstractScrollArea::sizeHint();
    return { 0, m_tops.empty() ? 0 : m_tops.back() };
}

QSize TaskListView::minimumSizeHint() const
{
    if (!m_style.fitsContent)
        return { 0, 0 };
    return sizeHint();
}

bool TaskListView::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent() || event->type() == QEvent::FontChange) {
        // Rows and headers follow the new text size and theme.
        const bool handled = QAbstractScrollArea::event(event);
        for (const auto& [section, label] : m_headers)
            header(section);
        measure();
        rebuildColumn();
        layoutInView();
        return handled;
    }
    return QAbstractScrollArea::event(event);
}

bool TaskListView::viewportEvent(QEvent* event)
{
    // The rows handle the pointer; the viewport itself paints nothing.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- The current row and the keyboard ----

std::optional<QUuid> TaskListView::currentTask() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->second;
}

TaskRow* TaskListView::currentRow() const
{
    if (!m_current)
        return nullptr;
    const auto it = m_bound.find(*m_current);
    return it == m_bound.end() ? nullptr : it->second;
}

bool TaskListView::setCurrentTask(const QUuid& id)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].task >= 0 && taskAt(m_entries[i]).id == id) {
            moveCurrentTo(i);
            return true;
        }
    }
    return false;
}

bool TaskListView::showsCurrent() const
{
    return hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void TaskListView::updateRing()
{
    TaskRow* ringed = showsCurrent() ? currentRow() : nullptr;
    for (const auto& [key, row] : m_bound)
        row->setRinged(row == ringed);
}

void TaskListView::scrollToEntry(std::size_t index)
{
    if (m_style.fitsContent || index >= m_entries.size())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int top = m_tops[index];
    const int bottom = m_tops[index + 1] - (index + 1 < m_entries.size() ? m_style.spacing : 0);
    // The header right above the first row of a section comes into view with it.
    const int wantedTop = index > 0 && m_entries[index - 1].task < 0 ? m_tops[index - 1] : top;
    if (wantedTop < bar->value())
        bar->setValue(wantedTop);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void TaskListView::moveCurrentTo(std::size_t index)
{
    m_currentIndex = index;
    m_current = keyAt(index);
    scrollToEntry(index);
    layoutInView();
}

void TaskListView::moveCurrent(int steps)
{
    const int direction = steps < 0 ? -1 : 1;
    std::optional<std::size_t> at = m_current ? std::optional(m_currentIndex) : std::nullopt;
    if (!at) {
        at = taskEntryFrom(0, 1);
        if (at)
            moveCurrentTo(*at);
        return;
    }
    for (int n = 0; n < std::abs(steps); ++n) {
        const auto next = taskEntryFrom(static_cast<std::ptrdiff_t>(*at) + direction, direction);
        if (!next)
            break;
        at = next;
    }
    moveCurrentTo(*at);
}

TaskRow* TaskListView::bringCurrentIntoView()
{
    if (!m_current)
        return nullptr;
    scrollToEntry(m_currentIndex);
    layoutInView();
    return currentRow();
}

void TaskListView::openCurrentMenu()
{
    if (TaskRow* row = bringCurrentIntoView())
        row->popUpMenu(std::nullopt);
}

void TaskListView::rowPressed(TaskRow* row)
{
    for (const auto& [key, bound] : m_bound) {
        if (bound == row) {
            m_current = key;
            m_currentIndex = m_boundAt.at(key);
            break;
        }
    }
    updateRing();
}

void TaskListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Coming in, the current row is one in view: the one left current when it
    // still is, else the first one shown whole.
    const int top = m_style.fitsContent ? 0 : verticalScrollBar()->value();
    const int bottom = top + (m_style.fitsContent ? (m_tops.empty() ? 0 : m_tops.back()) : viewport()->height());
    const auto inView = [&](std::size_t i) { return m_tops[i] >= top && m_tops[i + 1] - m_style.spacing <= bottom; };
    if (!m_current || !inView(m_currentIndex)) {
        const auto begin = m_tops.begin();
        const auto from = static_cast<std::ptrdiff_t>(std::lower_bound(begin, m_tops.end() - 1, top) - begin);
        if (const auto first = taskEntryFrom(from, 1)) {
            m_current = keyAt(*first);
            m_currentIndex = *first;
        }
    }
    layoutInView();
}

void TaskListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    updateRing();
}

void TaskListView::keyPressEvent(QKeyEvent* event)
{
    // Keys typed into a row's rename field and not taken there are not the list's.
    if (QApplication::focusWidget() != this || m_entries.empty() || event->modifiers() & Qt::ControlModifier
        || event->modifiers() & Qt::AltModifier) {
        event->ignore();
        return;
    }
    const int page = std::max(1, viewport()->height() / std::max(1, m_rowHeight + m_style.spacing));
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const auto navigate = [&](auto move) {
        // Moving through the rows is keyboard use: the current row shows it.
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        move();
        event->accept();
    };
    switch (event->key()) {
    case Qt::Key_Up:
        return navigate([&] { moveCurrent(-1); });
    case Qt::Key_Down:
        return navigate([&] { moveCurrent(1); });
    case Qt::Key_PageUp:
        return navigate([&] { moveCurrent(-page); });
    case Qt::Key_PageDown:
        return navigate([&] { moveCurrent(page); });
    case Qt::Key_Home:
        return navigate([&] {
            if (const auto first = taskEntryFrom(0, 1))
                moveCurrentTo(*first);
        });
    case Qt::Key_End:
        return navigate([&] {
            if (const auto lastTask = taskEntryFrom(static_cast<std::ptrdiff_t>(m_entries.size()) - 1, -1))
                moveCurrentTo(*lastTask);
        });
    default:
        break;
    }

    TaskRow* row = nullptr;
    const auto act = [&](auto action) {
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        if (!m_current)
            moveCurrent(1);
        row = bringCurrentIntoView();
        if (row)
            action(row);
        event->accept();
    };
    switch (event->key()) {
    case Qt::Key_Space:
        if (!shift)
            return act([](TaskRow* r) { r->toggle(); });
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!shift)
            return act([](TaskRow* r) { r->startRename(); });
        break;
    case Qt::Key_Delete:
        if (!shift)
            return act([](TaskRow* r) { r->deleteTask(); });
        break;
    case Qt::Key_Menu:
        return act([this](TaskRow*) { openCurrentMenu(); });
    case Qt::Key_F10:
        if (shift)
            return act([this](TaskRow*) { openCurrentMenu(); });
        break;
    default:
        break;
    }
    event->ignore();
}

void TaskListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The Menu key of a desktop that sends it as a menu request.
    if (event->reason() != QContextMenuEvent::Keyboard || m_entries.empty()) {
        event->ignore();
        return;
    }
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    if (!m_current)
        moveCurrent(1);
    openCurrentMenu();
    event->accept();
}

} // namespace halvex
