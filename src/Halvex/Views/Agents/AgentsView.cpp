/*
 * Shows the hub's sessions as a row of chips above the detail of one session, or a placeholder
 * when there are none. Hub changes come in through hubChanged and are limited to one refresh per
 * frame interval. refresh switches between the two contents, and showSessions brings chips and
 * detail in line with the hub. placeChips then lays out the row by hand, and runs again on
 * scrolling, on a resize of the viewport and on layout requests of the strip. The selection is
 * kept in the hub, not here.
 */
#include "Halvex/Views/Agents/AgentsView.h"

#include "Halvex/Services/Services.h"
#include "Halvex/Views/Agents/EmptyAgents.h"
#include "Halvex/Views/Agents/SessionChip.h"
#include "Halvex/Views/Agents/SessionDetail.h"

#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace halvex {

AgentsView::AgentsView(const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_hub(context.services.agents()), m_clock(context.clock), m_scheduler(context.scheduler)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_hub, &AgentHub::changed, this, &AgentsView::hubChanged);
    refresh();
}

AgentsView::~AgentsView()
{
    // Drops the pending frame with the view; the QPointer in the callback guards the same case.
    if (m_frame)
        m_frame->cancel();
}

void AgentsView::hubChanged()
{
    m_stale = true;
    // Within a frame a change only marks the view stale. Outside one, it is shown at once.
    if (m_frame && m_frame->isPending())
        return;
    endFrame();
}

// Ends a frame and begins the next only if something changed. Changes at 0, 5 and 10 ms within one
// interval cause a refresh at 0 and a single one at the frame's end. A frame without changes
// schedules nothing, so a quiet hub leaves no timer running.
void AgentsView::endFrame()
{
    m_frame.reset();
    if (!m_stale)
        return;
    m_stale = false;
    refresh();
    m_frame = m_scheduler.schedule(frameInterval, [view = QPointer<AgentsView>(this)] {
        if (view)
            view->endFrame();
    });
}

void AgentsView::refresh()
{
    if (m_hub.sessions().empty()) {
        if (m_sessions) {
            // The detail may hold the button whose press led here: it goes on the next turn.
            m_sessions->hide();
            m_sessions->deleteLater();
            m_sessions = nullptr;
            // The chips, the detail and the scroll area are children of m_sessions and go with it.
            // Clearing the pointers now makes placeChips and eventFilter ignore events that still
            // arrive before the deletion.
            m_chips.clear();
            m_detail = nullptr;
            m_chipScroll = nullptr;
            m_chipStrip = nullptr;
        }
        if (!m_empty) {
            m_empty = new EmptyAgents(m_hub, this);
            m_layout->addWidget(m_empty);
            m_empty->show();
        }
        m_empty->refresh();
        return;
    }
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    showSessions();
}

void AgentsView::showSessions()
{
    if (!m_sessions) {
        m_sessions = new QWidget(this);
        auto* column = new QVBoxLayout(m_sessions);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        m_chipScroll = new QScrollArea(m_sessions);
        m_chipScroll->setFrameShape(QFrame::NoFrame);
        // placeChips sizes the strip itself, so the scroll area must not.
        m_chipScroll->setWidgetResizable(false);
        m_chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_chipScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_chipScroll->viewport()->setAutoFillBackground(false);
        m_chipStrip = new QWidget(m_chipScroll);
        m_chipStrip->setAutoFillBackground(false);
        m_chipScroll->setWidget(m_chipStrip);
        m_chipScroll->viewport()->installEventFilter(this);
        m_chipStrip->installEventFilter(this); // a chip's size changed
        connect(m_chipScroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &AgentsView::placeChips);
        column->addWidget(m_chipScroll);
        m_detail = new SessionDetail(m_hub, m_clock, m_scheduler, m_sessions);
        column->addWidget(m_detail, 1);
        m_layout->addWidget(m_sessions);
        m_sessions->show();
    }

    const auto& sessions = m_hub.sessions();
    const std::optional<QString>& selected = m_hub.selectedID();
    QSet<QString> asking;
    for (const AgentHub::Question& question : m_hub.questions())
        asking.insert(question.sessionID);
    QHash<QString, SessionChip*> existing;
    existing.reserve(static_cast<qsizetype>(m_chips.size()));
    for (SessionChip* chip : m_chips)
        existing.insert(chip->sessionID(), chip);
    // Reuse each session's chip, in the hub's order.
    std::vector<SessionChip*> chips;
    chips.reserve(sessions.size());
    for (const AgentSession& session : sessions) {
        // take also removes the entry, so what is left in the table after the loop are the chips
        // of sessions that are gone.
        SessionChip* chip = existing.take(session.id);
        if (!chip) {
            chip = new SessionChip(m_clock, m_chipStrip);
            // The session is read from the chip at the click, and the connection ends with the
            // chip, so the captured pointer stays valid.
            connect(chip, &QAbstractButton::clicked, this, [this, chip] { m_hub.setSelectedID(chip->sessionID()); });
        }
        chip->setSession(session, selected && *selected == session.id, asking.contains(session.id));
        chips.push_back(chip);
    }
    for (SessionChip* gone : std::as_const(existing)) {
        // Hidden at once because the deletion waits for the event loop; until then the old chip
        // would still be drawn in the row.
        gone->hide();
        gone->deleteLater();
    }
    m_chips = std::move(chips);
    placeChips();

    // Needs at least one session, which refresh has checked. With no selection, or one whose
    // session is gone, the detail shows the first session while no chip is marked as selected.
    const AgentSession* shown = &sessions.front();
    if (selected) {
        for (const AgentSession& session : sessions) {
            if (session.id == *selected) {
                shown = &session;
                break;
            }
        }
    }
    m_detail->setSession(*shown);
}

void AgentsView::placeChips()
{
    // Resizing the scroll area or the strip below can move the scroll bar or send a resize event,
    // and both lead back here; the flag stops that recursion.
    if (!m_chipStrip || m_placing)
        return;
    m_placing = true;
    constexpr int spacing = 6;
    int height = 0;
    int width = 0;
    for (const SessionChip* chip : m_chips) {
        const QSize size = chip->sizeHint();
        height = std::max(height, size.height());
        width += size.width() + spacing;
    }
    // Takes off the gap after the last chip: widths 100 and 80 add up to 192 and give 186. With no
    // chips the result is 0.
    width = std::max(0, width - spacing);
    QWidget* viewport = m_chipScroll->viewport();
    if (m_chipScroll->height() != height)
        m_chipScroll->setFixedHeight(height);
    // The strip is at least as wide as the viewport, so a short row fills the view and has nothing
    // to scroll.
    if (m_chipStrip->size() != QSize(std::max(width, viewport->width()), height))
        m_chipStrip->resize(std::max(width, viewport->width()), height);
    // The part of the row in view, in the strip's coordinates.
    const int left = m_chipScroll->horizontalScrollBar()->value();
    const int right = left + viewport->width();
    int x = 0;
    for (SessionChip* chip : m_chips) {
        const QSize size = chip->sizeHint();
        const QRect place(QPoint(x, (height - size.height()) / 2), size);
        // Advanced before the visibility test, so chips out of view still take up their room in
        // the row.
        x += size.width() + spacing;
        // QRect::right() is the last pixel inside, hence < on one side and >= on the other. In a
        // view from 0 to 106, a chip starting at 106 is hidden. It gets its place when scrolling
        // brings it in.
        if (place.right() < left || place.left() >= right) {
            if (!chip->isHidden())
                chip->hide();
            continue;
        }
        if (chip->geometry() != place)
            chip->setGeometry(place);
        // isHidden() is the chip's own flag, so this also works while the whole view is off
        // screen. New chips start hidden and are first shown here.
        if (chip->isHidden())
            chip->show();
    }
    m_placing = false;
}

bool AgentsView::eventFilter(QObject* watched, QEvent* event)
{
    // The events are only observed: they pass on to the base class and still reach their widgets.
    if (m_chipScroll
        && ((watched == m_chipScroll->viewport() && event->type() == QEvent::Resize)
            || (watched == m_chipStrip && event->type() == QEvent::LayoutRequest)))
        placeChips();
    return QWidget::eventFilter(watched, event);
}

} // namespace halvex
