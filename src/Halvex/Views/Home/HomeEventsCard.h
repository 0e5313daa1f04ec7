#pragma once

#include "Halvex/Views/Home/HomeCard.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Calendar/CalendarEvent.h"

#include <vector>

namespace halvex {

class EventRow;
class PillButton;
class ScaledText;

// The Home dashboard's Up next card: the next three timed events of the
// calendar (one under way included), each as the Calendar tab's event row with
// its day when it is not today; "No more events in the next two weeks." when
// there are none; and without access an offer to connect the calendar.
// Rebuilt from the calendar service on every change and whenever it is shown.
class HomeEventsCard : public HomeCard {
    Q_OBJECT

public:
    static constexpr std::size_t shownCount = 3;

    enum class State { events, noEvents, noAccess };

    HomeEventsCard(const ViewContext& context, QWidget* parent = nullptr);

    // The timed events that end after `now`, in the given order, at most three.
    static std::vector<CalendarEvent> upcoming(const std::vector<CalendarEvent>& events, Date now);

    State state() const { return m_state; }
    const std::vector<EventRow*>& rows() const { return m_rows; }
    ScaledText* messageText() const { return m_message; }
    PillButton* connectButton() const { return m_connect; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();

    ViewContext m_context;
    State m_state = State::noAccess;
    QWidget* m_list = nullptr;
    std::vector<EventRow*> m_rows;
    ScaledText* m_message = nullptr;
    PillButton* m_connect = nullptr;
};

} // namespace halvex
