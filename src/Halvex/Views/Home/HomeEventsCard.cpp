/*
 * Lists the next timed events, or a message in their place, with a button to ask for calendar
 * access when it is lacking. All of it is derived in refresh(), which reads the service, picks the
 * events through upcoming(), sets the state and rebuilds the rows. That runs on construction, on
 * the service's change signal and when the card is shown.
 */
#include "Halvex/Views/Home/HomeEventsCard.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Calendar/EventRow.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QVBoxLayout>

namespace halvex {

namespace {
const QString noEventsText = QStringLiteral("No more events in the next two weeks.");
const QString noAccessText = QStringLiteral("See your next meetings here.");
} // namespace

HomeEventsCard::HomeEventsCard(const ViewContext& context, QWidget* parent)
    : HomeCard(
        QStringLiteral("Up next"), QStringLiteral("calendar"), [&vm = context.vm] { vm.setTab(NotchTab::calendar); },
        parent),
      m_context(context)
{
    QVBoxLayout* layout = contentLayout();
    layout->setSpacing(6);

    m_list = new QWidget(content());
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    layout->addWidget(m_list);

    m_message = new ScaledText(QString(), 11.5, QFont::Normal, TextTone::secondary, content());
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_message);

    m_connect = new PillButton(QStringLiteral("Connect Calendar"), content());
    m_connect->setFont(scaledFont(this, 11));
    // Nothing on the card changes here; the outcome is picked up by refresh() through the changed
    // signal.
    connect(m_connect, &QAbstractButton::clicked, this, [this] { m_context.services.calendar().requestAccess(); });
    layout->addWidget(m_connect, 0, Qt::AlignLeft);
    layout->addStretch(1);

    connect(&context.services.calendar(), &CalendarService::changed, this, [this] { refresh(); });
    refresh();
}

std::vector<CalendarEvent> HomeEventsCard::upcoming(const std::vector<CalendarEvent>& events, Date now)
{
    std::vector<CalendarEvent> out;
    for (const CalendarEvent& event : events) {
        // The first matches win and nothing is sorted, so the input must already be in order of
        // start for the result to be the next events.
        if (out.size() == shownCount)
            break;
        // Compares the end, not the start. At 10:00 a meeting from 9:45 to 10:15 stays, while one
        // that ends at exactly 10:00 is dropped.
        if (!event.isAllDay && event.end > now)
            out.push_back(event);
    }
    return out;
}

void HomeEventsCard::refresh()
{
    const CalendarService& calendar = m_context.services.calendar();
    const bool access = calendar.status() == CalendarAccess::fullAccess;
    const std::vector<CalendarEvent> events
        = access ? upcoming(calendar.events(), m_context.now()) : std::vector<CalendarEvent>();
    // Access is tested first, because without it the list is empty too and would pass for "no
    // events".
    m_state = !access ? State::noAccess : events.empty() ? State::noEvents : State::events;

    // The rows are built anew: at most three, and the clock moves their badges.
    for (EventRow* row : m_rows) {
        // Hidden at once, since deleteLater() removes the row only when the event loop runs again.
        m_list->layout()->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const Calendar day = m_context.currentCalendar();
    const Date now = m_context.now();
    for (const CalendarEvent& event : events) {
        // The flag is true when the event starts on another calendar day than now, however near it
        // is: at 23:50 an event at 00:10 counts, and so does one under way since yesterday.
        auto* row = new EventRow(event, !day.isSameDay(event.start, now), m_context, m_list);
        m_list->layout()->addWidget(row);
        m_rows.push_back(row);
    }
    m_list->setVisible(!m_rows.empty());

    // With events present the text is set as well, but the next line hides it.
    m_message->setText(m_state == State::noAccess ? noAccessText : noEventsText);
    m_message->setVisible(m_state != State::events);
    m_connect->setVisible(m_state == State::noAccess);
}

void HomeEventsCard::showEvent(QShowEvent* event)
{
    HomeCard::showEvent(event);
    // Time passes while the card is hidden without the service having to signal a change, so
    // events may have ended since the last build.
    refresh();
}

bool HomeEventsCard::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        m_connect->setFont(scaledFont(this, 11));
    return HomeCard::event(event);
}

} // namespace halvex
