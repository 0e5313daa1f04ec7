#pragma once

#include "Halvex/Views/Tasks/FileDrops.h"

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Tasks/TaskLogic.h"

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace halvex {

class AppStore;
class Chip;
class DayChange;
class NotchViewModel;
class TaskListView;
class TaskRow;

// Today's busy intervals of the user's calendar; none where no calendar is read.
using BusyIntervalsSource = std::function<std::vector<DateInterval>()>;

// The quick-add row's backing: a rounded rectangle that brightens while files
// are dragged over it. Files dropped on it wait as chips for the next task.
class QuickAddRow : public FileDropWidget {
    Q_OBJECT

public:
    explicit QuickAddRow(QWidget* parent = nullptr);

Q_SIGNALS:
    void filesDropped(const QMimeData* mime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void filesDroppedHere(const QMimeData* mime) override;

private:
};

// The Tasks tab: a quick-add field that understands dates (previewing the due
// date it recognises as a chip) and takes dropped files as attachments of the
// next task, the open tasks by section, and a footer with "Plan my day" and
// "Wrap up". It keeps no copy of the tasks: the list is rebuilt from the store's
// document whenever it changes, and every change goes through the store.
class TasksView : public QWidget {
    Q_OBJECT

public:
    // `busyIntervalsToday` gives today's busy calendar time for "Plan my day";
    // an empty function plans into the whole working day.
    TasksView(const ViewContext& context, BusyIntervalsSource busyIntervalsToday, QWidget* parent = nullptr);

    // ---- The quick-add row ----
    QLineEdit* input() const { return m_input; }
    QuickAddRow* quickAddRow() const { return m_quickAdd; }
    // The due preview as shown, or none.
    std::optional<QString> preview() const;
    const std::vector<QUrl>& pendingFiles() const { return m_pendingFiles; }
    std::vector<Chip*> fileChips() const { return m_fileChips; }
    bool isDropTargeted() const;

    // ---- The list ----
    bool showsEmptyState() const;
    QString emptyStateText() const;
    // The section headers as shown, top to bottom.
    QStringList headers() const;
    QColor headerColor(TaskSection section) const;
    // The rows in view (and a few around), top to bottom, with the section
    // each sits in; see TaskListView.
    std::vector<std::pair<TaskSection, TaskRow*>> rows() const;
    // The number of open and done tasks the list holds, in view or not.
    int taskCount() const;
    TaskListView* list() const { return m_list; }

    // ---- The footer ----
    bool isConfirmingWrapUp() const { return m_confirmingWrapUp; }
    // The buttons and the prompt as shown now, left to right.
    std::vector<QAbstractButton*> footerButtons() const;
    QString wrapUpPrompt() const;

Q_SIGNALS:
    void listRebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildInputRow();
    QWidget* buildFooter();
    void add();
    void planDay();
    void wrapUp(WrapUpTarget target);
    void setConfirmingWrapUp(bool confirming);
    void refreshPreview();
    void refreshFileChips();
    void refreshList();
    void refreshFooter();
    void applyEnvironment();
    void focusInput();

    NotchViewModel& m_vm;
    AppStore& m_store;
    BusyIntervalsSource m_busy;
    ViewContext m_context;

    std::vector<QUrl> m_pendingFiles;
    bool m_confirmingWrapUp = false;
    bool m_shownOnce = false;

    QuickAddRow* m_quickAdd = nullptr;
    QHBoxLayout* m_inputLayout = nullptr;
    QLabel* m_plusIcon = nullptr;
    QLineEdit* m_input = nullptr;
    Chip* m_preview = nullptr;
    // Shown while the field holds text that was cut at its limit.
    Chip* m_cutNotice = nullptr;
    std::vector<Chip*> m_fileChips;

    TaskListView* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    DayChange* m_dayChange = nullptr;

    QWidget* m_footer = nullptr;
    QHBoxLayout* m_footerLayout = nullptr;
    QAbstractButton* m_planButton = nullptr;
    QAbstractButton* m_wrapUpButton = nullptr;
    QLabel* m_prompt = nullptr;
    QAbstractButton* m_tomorrowButton = nullptr;
    QAbstractButton* m_inboxButton = nullptr;
    QAbstractButton* m_cancelButton = nullptr;
};

// The texts of the tab's toasts.
namespace TasksToasts {
// "Scheduled 3 tasks into free time", or "No untimed tasks for today to schedule" for 0.
QString planned(int count);
// "Moved 1 task to tomorrow", "Moved 4 tasks to inbox".
QString wrappedUp(int count, WrapUpTarget target);
} // namespace TasksToasts

} // namespace halvex
