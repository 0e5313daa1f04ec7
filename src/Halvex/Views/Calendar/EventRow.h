#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Calendar/EventDays.h"

#include <QWidget>

namespace halvex {

class PillButton;

// One event on one line: the calendar's colour bar, the title above the time
// ("All day", or the times, after the day when `showDay` is set), the "NOW" or
// "in 5m" badge and, while the event has a meeting link and has not ended, a
// "Join" button that opens the link. A running event lies on a faint tint.
// Time is read from the context when the row is built and at every refresh();
// the Calendar tab and the Home card use it.
class EventRow : public QWidget {
    Q_OBJECT

public:
    EventRow(const CalendarEvent& event, bool showDay, const ViewContext& context, QWidget* parent = nullptr);

    const CalendarEvent& event() const { return m_event; }
    bool showDay() const { return m_showDay; }

    // As of the last refresh.
    QString timeText() const { return m_timeText; }
    EventDays::Badge badge() const { return m_badge; }
    bool isRunning() const { return m_running; }
    // Hidden while there is nothing to join.
    PillButton* joinButton() const { return m_join; }

    // Reads the clock again: badge, tint and join button.
    void refresh();
    // Shows another event in this row (the day flag stays).
    void setEvent(const CalendarEvent& event);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyEnvironment();
    void placeJoin();
    QFont titleFont() const;
    QFont timeFont() const;
    QFont badgeFont() const;

    CalendarEvent m_event;
    bool m_showDay;
    ViewContext m_context;
    QString m_timeText;
    EventDays::Badge m_badge;
    bool m_running = false;
    PillButton* m_join = nullptr;
};

} // namespace halvex
