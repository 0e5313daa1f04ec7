/*
 * Shows the coming events as a scrolling list grouped by day, or a card with buttons when the
 * calendar can't be read. The state that picks between them is captured in m_shown; when the
 * service reports a change, a different state rebuilds the whole body, while new events alone are
 * put into the existing rows if the list keeps its shape. Rows are made in batches: m_items
 * describes the full list and m_built says how many of its items have widgets. Scrolling, resizing
 * and showing the view each check whether more are needed.
 */
#include "Halvex/Views/Calendar/CalendarTabView.h"

#include "Halvex/Platform/Calendar/CalendarApp.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Calendar/EventRow.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/ScrollIndicator.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Calendar/EventDays.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace halvex {

namespace {

// Word wrap lets long service errors run over several lines, and the plain format shows them
// literally.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    setTextColor(label, color);
    return label;
}

} // namespace

CalendarTabView::CalendarTabView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_calendar(context.services.calendar())
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Each published value is announced with changed() after its own signal.
    connect(&m_calendar, &CalendarService::eventsChanged, this, [this] { m_eventsAssigned = true; });
    connect(&m_calendar, &CalendarService::changed, this, [this] { serviceChanged(); });
    rebuild();
}

// Collects what decides the view's form, for comparison with m_shown. The list needs full access
// and no load error. The outcome of the last access request is filled in only for a card, so a
// change in it never rebuilds a list on screen.
CalendarTabView::Shown CalendarTabView::shownNow() const
{
    Shown shown;
    shown.status = m_calendar.status();
    shown.loadError = m_calendar.lastLoadError();
    shown.list = shown.status == CalendarAccess::fullAccess && !shown.loadError;
    if (!shown.list) {
        shown.requestFailed = m_calendar.lastRequestFailed();
        shown.requestError = m_calendar.lastRequestError();
    }
    return shown;
}

void CalendarTabView::serviceChanged()
{
    // Reads and resets the flag in one go, so each assignment of events is answered by at most one
    // list update, whichever way this method returns.
    const bool eventsAssigned = std::exchange(m_eventsAssigned, false);
    const Shown shown = shownNow();
    if (!(shown == m_shown)) {
        rebuild();
        return;
    }
    // A reload announces its access state first and its events later: only the events redraw.
    if (shown.list && eventsAssigned)
        updateList();
}

// Flattens the day groups into one sequence in which an item without an event is a day header. Two
// days with two and one events give header, event, event, header, event.
std::vector<CalendarTabView::Item> CalendarTabView::itemsOf(const std::vector<CalendarEvent>& events) const
{
    std::vector<Item> items;
    // The extra room is for the headers; needing more would only cost a reallocation.
    items.reserve(events.size() + 15);
    for (DayGroup& group : EventDays::groups(events, m_context.now(), m_context.currentCalendar())) {
        items.push_back({ group.day, std::nullopt });
        for (CalendarEvent& e : group.events)
            items.push_back({ group.day, std::move(e) });
    }
    return items;
}

// Puts new events into the present list, keeping widgets and scroll position, when headers and
// events fall in the same places. Otherwise the view is rebuilt.
void CalendarTabView::updateList()
{
    std::vector<Item> items = itemsOf(m_calendar.events());
    // The shape is the same when the lengths match, headers and events alternate alike and each
    // header keeps its day. An event may change freely. Header, event, event against header,
    // event, header has equal length but fails at the third item. Going to or from an empty list
    // also rebuilds, because the empty text has to come or go.
    const bool sameShape = m_listLayout && !m_empty && !items.empty() && items.size() == m_items.size()
        && std::equal(items.begin(), items.end(), m_items.begin(), [](const Item& a, const Item& b) {
               return a.event.has_value() == b.event.has_value() && (a.event || a.day == b.day);
           });
    if (!sameShape) {
        rebuild();
        return;
    }
    m_items = std::move(items);
    // The built rows take their new events in order; the rest are built from the new items as they come into view.
    const Date now = m_context.now();
    const Calendar calendar = m_context.currentCalendar();
    // Two counters, because rows and headers sit in separate vectors. With header, event, event,
    // header, event, item 3 is m_headers[1] and item 4 is m_rows[2]. Headers are written again as
    // their text also depends on the current time.
    std::size_t row = 0;
    std::size_t header = 0;
    for (std::size_t i = 0; i < m_built; ++i) {
        if (m_items[i].event)
            m_rows[row++]->setEvent(*m_items[i].event);
        else
            m_headers[header++]->setText(EventDays::header(m_items[i].day, now, calendar).toUpper());
    }
}

// Drops the body and everything that points into it. Deletion is put off so that a body survives a
// rebuild that runs inside the click of one of its own buttons. The pointers and vectors are
// emptied at once, as their widgets go with the body.
void CalendarTabView::clear()
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = nullptr;
    m_scroll = nullptr;
    m_listLayout = nullptr;
    m_empty = m_message = m_error = nullptr;
    m_buttons.clear();
    m_headers.clear();
    m_rows.clear();
    m_items.clear();
    m_built = 0;
}

void CalendarTabView::rebuild()
{
    ++m_rebuilds;
    clear();
    // The build below reads the current events, so an assignment noted before it is already
    // covered.
    m_eventsAssigned = false;
    m_shown = shownNow();
    // Full access without a list means that loading failed, which calls for a reload; any other
    // status calls for asking for access.
    if (m_shown.list)
        buildList();
    else if (m_shown.status == CalendarAccess::fullAccess)
        buildUnreachableCard();
    else
        buildCard();
    m_layout->addWidget(m_body);
    // A child added to a parent already on screen stays hidden until shown, and the call below
    // does nothing while the list is invisible.
    m_body->show();
    buildMoreWhenNearTheEnd();
}

// Creates the body with a stretch and the icon. The caller adds the matching stretch at the end,
// and the two centre the card vertically.
QVBoxLayout* CalendarTabView::startCard()
{
    m_body = new QWidget(this);
    auto* layout = new QVBoxLayout(m_body);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* icon = new QLabel(m_body);
    const qreal side = Icons::sideForFontSize(26 * ViewEnvironment::textScale(this));
    icon->setPixmap(Icons::pixmap(QStringLiteral("calendar.badge.plus"), side,
        secondaryColor(ViewEnvironment::theme(this)), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    return layout;
}

void CalendarTabView::buildCard()
{
    const Theme theme = ViewEnvironment::theme(this);
    QVBoxLayout* layout = startCard();
    layout->addWidget(textLabel(QStringLiteral("See the next two weeks of events from your calendar \u2014\n"
                                               "including Google, Outlook and Exchange accounts added there."),
        scaledFont(this, 12.5), secondaryColor(theme), m_body));

    // The connection keeps the action after this method returns, so an action may capture the view
    // or the calendar application, but not the locals here.
    const auto addButton = [&](const QString& title, double fontSize, std::function<void()> action) {
        auto* button = new PillButton(title, m_body);
        button->setFont(scaledFont(this, fontSize));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_buttons.push_back(button);
    };
    const auto connectCalendar = [this] { m_calendar.requestAccess(); };
    const double defaultSize = 13;

    const CalendarAccess status = m_calendar.status();
    // Three cases: a request that failed before any decision was made, access that is refused or
    // too narrow, and the plain first offer. The first has to be tested before the second, which
    // also accepts a failed request and would report access as off.
    if (status == CalendarAccess::notDetermined && m_calendar.lastRequestFailed()) {
        m_message = textLabel(QStringLiteral("The calendar service didn\u2019t answer. Click Connect again."),
            scaledFont(this, 10), stateTextColor(theme, StateRole::attention), m_body);
        layout->addWidget(m_message);
        if (m_calendar.lastRequestError()) {
            m_error = textLabel(*m_calendar.lastRequestError(), scaledFont(this, 9), tertiaryColor(theme), m_body);
            layout->addWidget(m_error);
        }
        addButton(QStringLiteral("Connect Calendar"), defaultSize, connectCalendar);
    } else if (m_calendar.denied() || status == CalendarAccess::writeOnly || m_calendar.lastRequestFailed()) {
        const QString text = status == CalendarAccess::writeOnly
            ? QStringLiteral(
                "Orvane only has \u201CAdd Events Only\u201D access. Switch it to \u201CFull Access\u201D.")
            : QStringLiteral("Calendar access is off. Click Try Again to let Orvane read your calendars.");
        m_message = textLabel(text, scaledFont(this, 11), stateTextColor(theme, StateRole::attention), m_body);
        layout->addWidget(m_message);
        // Linux has no privacy pane for calendars: the calendar application stands in for it.
        CalendarApp& app = m_calendar.calendarApp();
        // No button is made when the application has no name to offer.
        if (const std::optional<QString> name = app.name())
            addButton(QStringLiteral("Open ") + *name, defaultSize, [&app] { app.open(); });
        addButton(QStringLiteral("Try Again"), 11, connectCalendar);
    } else {
        addButton(QStringLiteral("Connect Calendar"), defaultSize, connectCalendar);
    }
    layout->addStretch(1);
}

void CalendarTabView::buildUnreachableCard()
{
    const Theme theme = ViewEnvironment::theme(this);
    QVBoxLayout* layout = startCard();
    m_message = textLabel(QStringLiteral("Your calendars can\u2019t be read right now."), scaledFont(this, 11),
        stateTextColor(theme, StateRole::attention), m_body);
    layout->addWidget(m_message);
    m_error
        = textLabel(m_calendar.lastLoadError().value_or(QString()), scaledFont(this, 9), tertiaryColor(theme), m_body);
    layout->addWidget(m_error);
    auto* button = new PillButton(QStringLiteral("Try Again"), m_body);
    button->setFont(scaledFont(this, 11));
    // Access is already granted here, so the events are loaded again and no new request is made.
    connect(button, &QAbstractButton::clicked, this, [this] { m_calendar.reload(); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    m_buttons.push_back(button);
    layout->addStretch(1);
}

void CalendarTabView::buildList()
{
    m_body = new QWidget(this);
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still there: its value is the scroll position that drives the building
    // of further rows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new ScrollIndicator(m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);

    const std::vector<CalendarEvent>& events = m_calendar.events();
    if (events.empty()) {
        m_empty = new QLabel(QStringLiteral("No events in the next two weeks."), content);
        m_empty->setTextFormat(Qt::PlainText);
        m_empty->setAlignment(Qt::AlignHCenter);
        // The room above is kept by the layout: the label came out without its own top margin.
        m_listLayout->addSpacing(40);
        m_empty->setFont(scaledFont(this, 13));
        setTextColor(m_empty, secondaryColor(ViewEnvironment::theme(this)));
        m_listLayout->addWidget(m_empty);
    }
    // Days grouped anew at every drawing.
    m_items = itemsOf(events);
    // Keeps the items at the top when they don't fill the view. It must be in place before
    // addItems runs, which inserts just before the last layout item.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildMoreWhenNearTheEnd(); });
    addItems(rowsBuiltAhead);
}

// Builds widgets from m_built onwards until `count` event rows are added or the items run out.
// Headers don't count: with a count of 2, header, event, event, header, event stops after three
// items, and the next call begins with the second header. So a batch that reaches its count ends
// with an event, never with a lone header.
void CalendarTabView::addItems(int count)
{
    if (!m_listLayout)
        return;
    const Theme theme = ViewEnvironment::theme(this);
    const Calendar calendar = m_context.currentCalendar();
    const Date now = m_context.now();
    QWidget* content = m_scroll->widget();
    // Before the stretch at the end.
    int at = m_listLayout->count() - 1;
    for (int added = 0; added < count && m_built < m_items.size(); ++m_built) {
        const Item& item = m_items[m_built];
        if (!item.event) {
            auto* header = new QLabel(EventDays::header(item.day, now, calendar).toUpper(), content);
            header->setTextFormat(Qt::PlainText);
            header->setFont(scaledFont(this, 10, QFont::DemiBold));
            header->setContentsMargins(4, 8, 0, 0);
            setTextColor(header, secondaryColor(theme));
            m_listLayout->insertWidget(at++, header);
            m_headers.push_back(header);
        } else {
            auto* row = new EventRow(*item.event, false, m_context, content);
            m_listLayout->insertWidget(at++, row);
            m_rows.push_back(row);
            ++added;
        }
    }
}

void CalendarTabView::buildMoreWhenNearTheEnd()
{
    // A list that is not on screen gets no further rows; the Show event brings the check back.
    if (!m_scroll || !m_scroll->widget()->isVisible())
        return;
    while (m_built < m_items.size()) {
        const int visible = m_scroll->viewport()->height();
        // The size hint already includes rows just inserted, before the layout has resized the
        // content. With a content of 1000, a position of 300 and a view of 400, 300 remain below,
        // less than one view, so another batch is built; at 1300 it would be 600 and the loop
        // ends.
        const int below = m_scroll->widget()->sizeHint().height() - m_scroll->verticalScrollBar()->value() - visible;
        if (below > visible)
            return;
        addItems(rowsBuiltAhead);
    }
}

bool CalendarTabView::showsAccessCard() const
{
    // The scroll area exists only in list form, so the card for unreadable calendars counts as an
    // access card too.
    return m_scroll == nullptr;
}

QString CalendarTabView::accessMessage() const
{
    return m_message ? m_message->text() : QString();
}

QString CalendarTabView::accessError() const
{
    return m_error ? m_error->text() : QString();
}

std::vector<PillButton*> CalendarTabView::cardButtons() const
{
    return m_buttons;
}

bool CalendarTabView::showsEmptyText() const
{
    return m_empty != nullptr;
}

// Gives the headers built so far; days further down appear once scrolling has built them.
QStringList CalendarTabView::headers() const
{
    QStringList out;
    for (const QLabel* header : m_headers)
        out << header->text();
    return out;
}

bool CalendarTabView::event(QEvent* event)
{
    // The base class handles the event first, and the rows are then checked or rebuilt. A changed
    // environment needs a full rebuild because fonts and colours are set only while building.
    const bool handled = QWidget::event(event);
    if (event->type() == ViewEnvironment::changedEvent())
        rebuild();
    else if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        buildMoreWhenNearTheEnd();
    return handled;
}

} // namespace halvex
