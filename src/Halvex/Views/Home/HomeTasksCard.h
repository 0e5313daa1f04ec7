#pragma once

#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Model/AppData.h"

#include <QLineEdit>
#include <QUuid>

#include <vector>

class QLabel;

namespace halvex {

class HomeLinkButton;
class ScaledText;
class TaskListView;
class TaskRow;

// The Home dashboard's Today card: how many tasks are still open for today
// (overdue ones included), the first three of them as full task rows, and a
// quick-add field that adds a task due today unless the text names a date.
// Rebuilt from the store's document on every change.
class HomeTasksCard : public HomeCard {
    Q_OBJECT

public:
    static constexpr int shownCount = 3;

    HomeTasksCard(const ViewContext& context, QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }
    // The open tasks (overdue, then today's) as the card counts them now.
    std::vector<TaskItem> openTasks() const;
    // The rows shown, top to bottom.
    std::vector<TaskRow*> rows() const;
    // The rows as one stop of the keyboard's focus chain, after the field.
    TaskListView* list() const { return m_list; }
    // The "+n more" button; hidden when every open task is shown.
    HomeLinkButton* moreButton() const { return m_more; }
    bool showsEmptyState() const;
    ScaledText* emptyText() const { return m_emptyText; }
    ScaledText* inboxText() const { return m_inboxText; }

    // Runs the quick add on the field's text (what Return does).
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyEnvironment();

    ViewContext m_context;
    QLineEdit* m_input = nullptr;
    TaskListView* m_list = nullptr;
    HomeLinkButton* m_more = nullptr;
    QWidget* m_empty = nullptr;
    ScaledText* m_emptyText = nullptr;
    QString m_nothingDue; // the empty card's text, in glyphs the font has
    ScaledText* m_inboxText = nullptr;
    QLabel* m_plus = nullptr;
};

} // namespace halvex
