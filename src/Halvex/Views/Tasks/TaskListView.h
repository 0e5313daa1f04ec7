#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Tasks/TaskLogic.h"

#include <QAbstractScrollArea>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace halvex {

class TaskRow;

// A list of task rows under their section headers that builds only what is in
// view. Rows and headers sit at fixed places of a column that is never built
// as a whole: scrolling moves the few rows in view (and a few around them),
// and a row that leaves the view goes back to a pool and shows the next task
// that comes into it, so a step costs the same at any depth of any list. A
// row keeps its view state (a rename in progress) while its task stays in the
// same section; a row being renamed, or whose menu is open, is held by its task
// even out of view.
//
// The list is one stop of the keyboard's focus chain. It has a current row,
// ringed while the list has the keyboard: Up and Down (Page Up, Page Down,
// Home, End) move it, Space completes or reopens its task, F2 or Return
// renames it, Delete deletes it, and the Menu key or Shift+F10 opens its menu.
// A click on a row makes that row current.
class TaskListView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Style {
        // Space between two neighbouring rows or headers.
        int spacing = 1;
        bool headers = true;
        // The list is as tall as all it holds and never scrolls (a short list in a card).
        bool fitsContent = false;
    };

    TaskListView(const ViewContext& context, Style style, QWidget* parent = nullptr);
    ~TaskListView() override;

    // Shows these groups, in order; rows of tasks still in the same section keep
    // their state, and every row in view shows its task afresh.
    void setGroups(std::vector<TaskGroup> groups);
    // Shows every row in view afresh, also when nothing changed (the day did).
    void refreshRows();

    int taskCount() const { return m_taskCount; }
    // The rows in view (and held ones), top to bottom, with their sections.
    std::vector<std::pair<TaskSection, TaskRow*>> rows() const;
    // The header labels of all groups, in order; those out of view are hidden.
    std::vector<std::pair<TaskSection, QLabel*>> headers() const;
    // How many row widgets exist, in view or waiting in the pool.
    int rowsMade() const { return static_cast<int>(m_bound.size() + m_pool.size()); }

    // The current row's task, if any, and its row when it is in view.
    std::optional<QUuid> currentTask() const;
    TaskRow* currentRow() const;
    // Makes the task's row current and scrolls it into view; false when the
    // list does not show the task.
    bool setCurrentTask(const QUuid& id);
    // The current row is ringed: the list has the keyboard, which came from the keyboard.
    bool showsCurrent() const;

    // The height of a row and of a header, as laid out.
    int rowHeight() const { return m_rowHeight; }
    int headerHeight() const { return m_headerHeight; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    using Key = std::pair<TaskSection, QUuid>;
    // One line of the column: a section's header, or one of its tasks.
    struct Entry {
        int group = 0;
        int task = -1; // -1 for the header
    };

    const TaskItem& taskAt(const Entry& entry) const;
    Key keyAt(std::size_t index) const;
    void measure();
    void rebuildColumn();
    void updateScrollRange();
    void layoutInView();
    TaskRow* takeRow();
    void release(TaskRow* row);
    QLabel* header(TaskSection section);
    // The entry at `index` in full view, scrolling as little as needed.
    void scrollToEntry(std::size_t index);
    void moveCurrent(int steps);
    void moveCurrentTo(std::size_t index);
    // The row of the current entry, brought into view (none without one).
    TaskRow* bringCurrentIntoView();
    void updateRing();
    void openCurrentMenu();
    void rowPressed(TaskRow* row);
    // The index of the first task entry at or after `index` going `direction`.
    std::optional<std::size_t> taskEntryFrom(std::ptrdiff_t index, int direction) const;

    ViewContext m_context;
    Style m_style;
    std::vector<TaskGroup> m_groups;
    std::vector<Entry> m_entries;
    // The top of each entry in the column, and the column's height after the last.
    std::vector<int> m_tops;
    int m_taskCount = 0;
    int m_rowHeight = 0;
    int m_headerHeight = 0;

    std::map<Key, TaskRow*> m_bound;
    // The entry each bound row shows.
    std::map<Key, std::size_t> m_boundAt;
    std::vector<TaskRow*> m_pool;
    std::map<TaskSection, QLabel*> m_headers;

    std::optional<Key> m_current;
    std::size_t m_currentIndex = 0;
    bool m_laying = false;
};

} // namespace halvex
