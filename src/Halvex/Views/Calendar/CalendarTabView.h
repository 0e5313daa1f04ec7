#pragma once

#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Calendar/CalendarEvent.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace halvex {

class CalendarService;
class EventRow;
class PillButton;

// The Calendar tab: with full access the events of the next two weeks grouped
// by day ("Today", "Tomorrow", then the date), one EventRow each; otherwise a
// card that explains the access state and offers to connect, to try again or to
// open the desktop's calendar application (left out when none is installed).
// When the calendars could not be read, a card says so with the store's reason
// and offers to try again: that is no empty calendar. It only reads the service
// and calls requestAccess() and reload().
//
// Every announcement of the service is looked at, but the tab is built anew
// only when what it shows changes: a reload that publishes a list as long as
// the one shown, with its day headers in the same places, updates the rows in
// place. Rows are built as the list scrolls toward them.
class CalendarTabView : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowsBuiltAhead = 20;

    explicit CalendarTabView(const ViewContext& context, QWidget* parent = nullptr);

    // What shows, for the tests.
    bool showsAccessCard() const;
    QString accessMessage() const; // the orange hint, empty when none
    QString accessError() const; // the store's reason, empty when none
    std::vector<PillButton*> cardButtons() const;
    bool showsEmptyText() const;
    QStringList headers() const;
    std::vector<EventRow*> rows() const { return m_rows; }
    // How often the tab was built anew (not counting rows updated in place).
    int rebuildCount() const { return m_rebuilds; }

protected:
    bool event(QEvent* event) override;

private:
    // What the tab shows apart from the events: the list, or one of the cards with its texts.
    struct Shown {
        bool list = false;
        CalendarAccess status = CalendarAccess::notDetermined;
        bool requestFailed = false;
        std::optional<QString> requestError;
        std::optional<QString> loadError;
        bool operator==(const Shown&) const = default;
    };
    Shown shownNow() const;
    void serviceChanged();
    // The published events again: the rows updated in place where the list keeps its shape.
    void updateList();
    void rebuild();
    // The card's body with the symbol on top.
    QVBoxLayout* startCard();
    void buildCard();
    void buildUnreachableCard();
    void buildList();
    void buildMoreWhenNearTheEnd();
    void addItems(int count);
    void clear();

    ViewContext m_context;
    CalendarService& m_calendar;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_error = nullptr;
    std::vector<PillButton*> m_buttons;
    std::vector<QLabel*> m_headers;
    std::vector<EventRow*> m_rows;
    // The list flattened: a day's header (no event) or one of its events.
    struct Item {
        Date day;
        std::optional<CalendarEvent> event;
    };
    std::vector<Item> m_items;
    std::size_t m_built = 0;
    Shown m_shown;
    bool m_eventsAssigned = false;
    int m_rebuilds = 0;

    std::vector<Item> itemsOf(const std::vector<CalendarEvent>& events) const;
};

} // namespace halvex
