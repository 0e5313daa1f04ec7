#pragma once

#include "Halvex/Views/ViewContext.h"

#include <QWidget>

namespace halvex {

class HomeCard;
class HomeClipboardCard;
class HomeEventsCard;
class HomeFocusCard;
class HomeMusicCard;
class HomeTasksCard;

// The Home tab: a dashboard of cards that each sum up another tab and act on
// it without leaving Home. The left column holds Today over the clipboard;
// the right column, 340 wide, holds Up next over a 118-high row of Focus and
// Music. A card whose service the program does not have is left out.
class HomeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int rightColumnWidth = 340;
    static constexpr int bottomRowHeight = 118;

    HomeView(const ViewContext& context, QWidget* parent = nullptr);

    HomeTasksCard* tasksCard() const { return m_tasks; }
    HomeClipboardCard* clipboardCard() const { return m_clipboard; }
    HomeFocusCard* focusCard() const { return m_focus; }
    QWidget* rightColumn() const { return m_right; }
    // The row of Focus and Music at the foot of the right column.
    QWidget* bottomRow() const { return m_bottomRow; }

private:
    HomeTasksCard* m_tasks = nullptr;
    HomeClipboardCard* m_clipboard = nullptr;
    HomeEventsCard* m_events = nullptr;
    HomeFocusCard* m_focus = nullptr;
    HomeMusicCard* m_music = nullptr;
    QWidget* m_right = nullptr;
    QWidget* m_bottomRow = nullptr;
};

} // namespace halvex
