#pragma once

#include "Halvex/Views/Tasks/FileDrops.h"

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Model/AppData.h"

#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace halvex {

class AppStore;
class SymbolButton;

// The title of a task on one line, cut off with an ellipsis when too long and
// struck through when the task is done. A double click asks for a rename.
class TaskTitle : public QWidget {
    Q_OBJECT

public:
    explicit TaskTitle(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    bool isStruckThrough() const { return m_struck; }
    void setStruckThrough(bool struck);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    bool m_struck = false;
    QColor m_color;
};

// The in-place rename field: Return commits (returnPressed), Escape cancels.
// Leaving it does not end the editing.
class RenameField : public QLineEdit {
    Q_OBJECT

public:
    explicit RenameField(QWidget* parent = nullptr);

Q_SIGNALS:
    void cancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// One task on one line: the completion toggle, the title (renamed in place on a
// double click), one icon per attachment, the due text, the reminder bell and,
// under the pointer, the delete cross. A secondary click offers moving the task
// to today, tomorrow, next week or the inbox, renaming and deleting it; files
// dropped on the row become its attachments. Every action goes to the store by
// the task's id; the host passes the current task with setTask() whenever the
// document changes.
class TaskRow : public FileDropWidget {
    Q_OBJECT

public:
    TaskRow(const TaskItem& task, const ViewContext& context, QWidget* parent = nullptr);

    const TaskItem& task() const { return m_task; }
    void setTask(const TaskItem& task);
    // Shows another task in this row (a list reuses its rows): a rename in
    // progress ends without a change.
    void rebind(const TaskItem& task);

    bool isHovering() const { return m_hovering; }
    bool isEditing() const { return m_editing; }
    // Renaming, or showing its menu: the row stays with its task.
    bool isHeld() const { return m_editing || m_menuOpen; }

    // Opens the rename field holding the title, with the cursor in it.
    void startRename();
    // What the completion toggle and the delete cross do.
    void toggle();
    void deleteTask();

    // The row's context menu, built afresh (the day choices count from today as
    // it is when the menu is built). Opened from the keyboard, it also offers
    // what the row's icons do under the pointer: the reminder and each
    // attachment (open it, remove it).
    QMenu* makeContextMenu(QWidget* parent, bool fromKeyboard = false);
    // The context menu of one attachment icon.
    QMenu* makeAttachmentMenu(const QUrl& url, QWidget* parent);
    // Opens the row's menu at `globalPos`; from the keyboard, below the title.
    void popUpMenu(std::optional<QPoint> globalPos);

    // Ringed as the current row of a list that has the keyboard.
    bool isRinged() const { return m_ringed; }
    void setRinged(bool ringed);

    // The parts, for the tests and the hosts.
    SymbolButton* checkButton() const { return m_check; }
    TaskTitle* title() const { return m_title; }
    RenameField* renameField() const { return m_rename; }
    std::vector<SymbolButton*> attachmentButtons() const { return m_attachmentButtons; }
    // Null-safe: hidden when the task shows no due text.
    QLabel* dueLabel() const { return m_due; }
    QColor dueColor() const { return m_dueColor; }
    SymbolButton* bellButton() const { return m_bell; }
    SymbolButton* deleteButton() const { return m_delete; }

    // The red-date rule: a due date already passed, when the task has a time or
    // the date is not today. An untimed task due today stays quiet all day.
    static bool looksOverdue(Date due, bool hasTime, Date now, const Calendar& calendar);

Q_SIGNALS:
    // A press on the row or one of its icons.
    void pressed();
    // isHeld() changed.
    void heldChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void filesDroppedHere(const QMimeData* mime) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void rebuildAttachments();
    void applyFonts();
    void setHovering(bool hovering);
    void setEditing(bool editing);
    void commitRename();

    TaskItem m_task;
    AppStore& m_store;
    ViewContext m_context;
    bool m_hovering = false;
    bool m_editing = false;
    bool m_menuOpen = false;
    bool m_ringed = false;

    QHBoxLayout* m_layout = nullptr;
    SymbolButton* m_check = nullptr;
    TaskTitle* m_title = nullptr;
    RenameField* m_rename = nullptr;
    QWidget* m_attachments = nullptr;
    std::vector<SymbolButton*> m_attachmentButtons;
    QList<QUrl> m_shownAttachments;
    QLabel* m_due = nullptr;
    QColor m_dueColor;
    SymbolButton* m_bell = nullptr;
    SymbolButton* m_delete = nullptr;
};

} // namespace halvex
