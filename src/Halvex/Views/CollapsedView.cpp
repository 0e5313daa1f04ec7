/*
 * Shows one live activity at the two ends of the collapsed notch, and a red mark when storage has
 * a problem. When the activity changes, refresh() stores its state in m_state, picks the slot,
 * makes or drops the equaliser child and runs or stops the redraw timer; paintEvent() then draws
 * from that stored state alone, so slot and content stay in step. A left click released inside the
 * view calls the view model's requestExpand, if one is set.
 */
#include "Halvex/Views/CollapsedView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Views/Agents/AgentMarks.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/Media/Artwork.h"
#include "Halvex/Views/Media/EqualizerBars.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace halvex {

CollapsedView::CollapsedView(NotchViewModel& vm, LiveActivity& activity, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_activity(activity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // About 30 redraws a second while the timer runs.
    m_animation.setInterval(33);
    connect(&m_animation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&m_activity, &LiveActivity::changed, this, &CollapsedView::refresh);
    // The artwork's side is worked out from the notch height at paint time, so a new size needs a
    // repaint.
    connect(&m_vm, &NotchViewModel::notchSizeChanged, this, qOverload<>(&QWidget::update));
    m_clock.start();
    // Takes in the present state; otherwise the view would stay empty until the first change.
    refresh();
}

QRectF CollapsedView::leftSlot() const
{
    return { 0, 0, slotWidth, static_cast<qreal>(height()) };
}

QRectF CollapsedView::rightSlot() const
{
    // Below a width of 128 the two slots overlap.
    return { width() - slotWidth, 0, slotWidth, static_cast<qreal>(height()) };
}

QRectF CollapsedView::storageMark() const
{
    constexpr qreal side = 8;
    // Six in from the right edge and centred in height: a view of 320 by 32 puts the mark at x
    // 306, y 12.
    return { width() - side - 6, (height() - side) / 2, side, side };
}

void CollapsedView::refresh()
{
    m_state = m_activity.current();
    setToolTip(m_state.storageProblem.value_or(QString()));
    m_slot = activityToShow(m_state);
    // The equaliser is made when music is shown and dropped when it goes, so
    // that the next one starts afresh.
    if (m_slot == ActivitySlot::music && !m_bars) {
        m_bars = new EqualizerBars(this);
        placeEqualizer();
        m_bars->show();
    } else if (m_slot != ActivitySlot::music && m_bars) {
        // Deleting the child also takes it off this widget's list of children. The pointer must be
        // cleared, as the other methods test it before use.
        delete m_bars;
        m_bars = nullptr;
    }
    // Reaches a kept equaliser as well as a new one, so pausing and resuming need no new widget.
    if (m_bars)
        m_bars->update(m_state.media.isPlaying, ViewEnvironment::theme(this).accent);
    // A pending question puts a word where the arc would be, so nothing needs to turn then.
    const bool turning = m_slot == ActivitySlot::agent && !m_state.agents.hasQuestions && m_state.agents.notchSession
        && m_state.agents.notchSession->status == AgentActivity::Status::working;
    // start() on a running timer begins its interval again, so frequent changes could hold back
    // the next redraw.
    if (turning && !m_animation.isActive())
        m_animation.start();
    else if (!turning)
        m_animation.stop();
    update();
}

void CollapsedView::placeEqualizer()
{
    if (!m_bars)
        return;
    const QSize size = m_bars->sizeHint();
    const QPointF centre = rightSlot().center();
    // Centred in the right slot and rounded to whole units: in a view 320 wide the slot's centre
    // is 288, so bars 18 wide start at 279.
    m_bars->setGeometry(
        QRectF(centre.x() - size.width() / 2.0, centre.y() - size.height() / 2.0, size.width(), size.height())
            .toRect());
}

void CollapsedView::paintEvent(QPaintEvent*)
{
    if (m_slot == ActivitySlot::none && !showsStorageMark())
        return;
    const Theme theme = ViewEnvironment::theme(this);
    const qreal phase = m_clock.elapsed() / 1000.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Drawn before the slot's content, which therefore lands on top where the two meet.
    if (showsStorageMark()) {
        p.setPen(Qt::NoPen);
        p.setBrush(NamedColor::red());
        p.drawEllipse(storageMark());
    }
    switch (m_slot) {
    case ActivitySlot::none:
        break;
    case ActivitySlot::focus: {
        const QString icon
            = m_state.focus.state == FocusState::paused ? QStringLiteral("pause.fill") : QStringLiteral("timer");
        Icons::paint(p, icon, leftSlot(), Icons::sideForFontSize(12), theme.accent);
        QFont font = scaledFont(12, 1.0, QFont::DemiBold, FontDesign::rounded);
        font.setStyleHint(QFont::SansSerif);
        p.setFont(font);
        p.setPen(NamedColor::white());
        p.drawText(rightSlot(), Qt::AlignCenter, m_state.focus.timeText);
        break;
    }
    case ActivitySlot::music: {
        // The equaliser beside it is a view of its own.
        const qreal side = std::min(m_vm.notchSize().height() - 8, 22.0);
        // The square's side is capped at 22: a notch 32 high gives 22, one 26 high gives 18.
        const QPointF centre = leftSlot().center();
        Artwork::paint(
            p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), m_state.media.artwork, theme.isLight);
        break;
    }
    case ActivitySlot::agent: {
        // This case needs notchSession to be set, so activityToShow() must not pick the agent slot
        // without one.
        const AgentActivity::Session session = *m_state.agents.notchSession;
        AgentMark::paint(p, leftSlot(), session.kind, 11);
        const QFont font = scaledFont(this, 11, QFont::DemiBold);
        // Questions come before the session's own status, so "Asks" shows even for a session that
        // is done.
        if (m_state.agents.hasQuestions) {
            p.setFont(font);
            p.setPen(NamedColor::orange());
            p.drawText(rightSlot(), Qt::AlignCenter, QStringLiteral("Asks"));
        } else if (session.status != AgentActivity::Status::done) {
            // The spinner turns with the running time: one notch shows it.
            StatusDot::paint(p, rightSlot(), session.status, false,
                Date(std::chrono::milliseconds(std::llround(phase * 1000))),
                StatusColors::on({ Band::background() }, false));
        } else {
            p.setFont(font);
            p.setPen(NamedColor::green());
            p.drawText(rightSlot(), Qt::AlignCenter, QStringLiteral("Done"));
        }
        break;
    }
    }
}

void CollapsedView::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // so that the release comes here
}

void CollapsedView::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the view before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_vm.requestExpand)
        m_vm.requestExpand();
}

void CollapsedView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEqualizer();
}

bool CollapsedView::event(QEvent* event)
{
    // The equaliser holds its own colour and has to be told of a new accent; the rest reads the
    // theme when painted.
    if (event->type() == ViewEnvironment::changedEvent()) {
        if (m_bars)
            m_bars->setColor(ViewEnvironment::theme(this).accent);
        update();
    }
    return QWidget::event(event);
}

} // namespace halvex
