/*
 * Lays out and paints one calendar event by hand, with a button as the only child widget.
 * refresh() reads the clock and turns the event into cached time text, badge, running flag and
 * button visibility; sizeHint() and paintEvent() work from those results and never ask the clock.
 * The constructor, a new event and a changed environment therefore all go through refresh().
 * Painting starts at the right edge, and the title and time get the room that is left.
 */
#include "Halvex/Views/Calendar/EventRow.h"

#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace halvex {

namespace {

constexpr qreal padX = 6;
constexpr qreal padY = 4;
constexpr qreal barWidth = 4;
constexpr qreal barHeight = 28;
constexpr qreal spacing = 10;
constexpr qreal badgePadX = 5;
constexpr qreal badgePadY = 2;

QColor colorOf(EventColor c)
{
    return QColor(c.red, c.green, c.blue);
}

} // namespace

EventRow::EventRow(const CalendarEvent& event, bool showDay, const ViewContext& context, QWidget* parent)
    : QWidget(parent), m_event(event), m_showDay(showDay), m_context(context)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_join = new PillButton(QStringLiteral("Join"), QStringLiteral("video.fill"), this);
    m_join->setToolTip(QStringLiteral("Join the meeting"));
    // The link is read from m_event at the click, so setEvent() can swap the event without
    // connecting the button again.
    connect(m_join, &QAbstractButton::clicked, this, [this] {
        if (m_event.meetingURL)
            m_context.urls.open(*m_event.meetingURL);
    });
    // The font comes first: refresh() places the button by its size hint, which depends on the
    // font.
    applyEnvironment();
    refresh();
}

void EventRow::refresh()
{
    // One reading of the clock serves all four results, so text, badge, tint and button describe
    // the same moment.
    const Date now = m_context.now();
    m_timeText = EventDays::timeText(m_event, m_showDay, now, m_context.currentCalendar());
    m_badge = EventDays::badge(m_event, now);
    m_running = EventDays::isRunning(m_event, now);
    m_join->setVisible(EventDays::showsJoin(m_event, now));
    // Only after the visibility is set, since placeJoin() skips a hidden button. The layout is
    // then asked again because a shown button can make the row taller.
    placeJoin();
    updateGeometry();
    update();
}

void EventRow::setEvent(const CalendarEvent& event)
{
    m_event = event;
    refresh();
}

QFont EventRow::titleFont() const
{
    return scaledFont(this, 13, QFont::Medium);
}

QFont EventRow::timeFont() const
{
    return scaledFont(this, 11);
}

QFont EventRow::badgeFont() const
{
    return m_badge.kind == EventDays::BadgeKind::now ? scaledFont(this, 9, QFont::Bold) : scaledFont(this, 11);
}

void EventRow::applyEnvironment()
{
    m_join->setFont(scaledFont(this, 11));
    m_join->adjustSize();
}

QSize EventRow::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF time(timeFont());
    const qreal text = title.height() + 1 + time.height();
    // The tallest of the bar, the two text lines with their gap of 1, and the button decides; a
    // hidden button counts as 0. Text 30.5 high without a button gives 30.5 + 8 = 38.5, rounded up
    // to 39.
    const qreal content = std::max({ barHeight, text, m_join->isHidden() ? 0.0 : qreal(m_join->sizeHint().height()) });
    return QSize(200, static_cast<int>(std::ceil(content + 2 * padY)));
}

QSize EventRow::minimumSizeHint() const
{
    return QSize(100, sizeHint().height());
}

void EventRow::placeJoin()
{
    // isHidden() tells the button's own state; isVisible() would also be false while the row is
    // not on screen yet, and the button would stay unplaced.
    if (m_join->isHidden())
        return;
    const QSize size = m_join->sizeHint();
    m_join->setGeometry(
        static_cast<int>(width() - padX - size.width()), (height() - size.height()) / 2, size.width(), size.height());
}

void EventRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeJoin();
}

bool EventRow::event(QEvent* event)
{
    if (m_join && event->type() == ViewEnvironment::changedEvent()) {
        applyEnvironment();
        refresh();
    }
    return QWidget::event(event);
}

void EventRow::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    if (m_running) {
        QPainterPath background;
        background.addRoundedRect(bounds, 7, 7);
        p.fillPath(background, foregroundColor(theme, 0.08));
    }

    const qreal centerY = bounds.height() / 2;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(padX, centerY - barHeight / 2, barWidth, barHeight), 2, 2);
    p.fillPath(bar, colorOf(m_event.color));

    // The right side first: the join button, then the badge left of it.
    qreal right = bounds.width() - padX;
    // `right` is the edge still free and moves left with each part. In a row 300 wide, a button 60
    // wide starts at 234, so `right` is 224; a "NOW" text 30 wide then makes a capsule from 184 to
    // 224 and leaves `right` at 174.
    if (!m_join->isHidden())
        right = m_join->geometry().left() - spacing;
    if (m_badge.kind != EventDays::BadgeKind::none) {
        const QFont font = badgeFont();
        const QFontMetricsF metrics(font);
        const qreal textWidth = metrics.horizontalAdvance(m_badge.text);
        p.setFont(font);
        if (m_badge.kind == EventDays::BadgeKind::now) {
            const QRectF capsule(right - textWidth - 2 * badgePadX, centerY - metrics.height() / 2 - badgePadY,
                textWidth + 2 * badgePadX, metrics.height() + 2 * badgePadY);
            QPainterPath path;
            path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
            QColor red = NamedColor::red();
            red.setAlphaF(0.7f);
            p.fillPath(path, red);
            p.setPen(foregroundColor(theme));
            p.drawText(capsule, Qt::AlignCenter, m_badge.text);
            right = capsule.left() - spacing;
        } else {
            const QRectF box(right - textWidth, centerY - metrics.height() / 2, textWidth + 1, metrics.height());
            p.setPen(stateTextColor(theme, StateRole::attention));
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_badge.text);
            right = box.left() - spacing;
        }
    }

    const qreal left = padX + barWidth + spacing;
    // With the numbers above the text runs from 20 to 174. In a row too narrow for its badge and
    // button the difference would be negative, hence the 0.
    const qreal width = std::max<qreal>(0, right - left);
    const QFont title = titleFont();
    const QFont time = timeFont();
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF timeMetrics(time);
    const qreal top = centerY - (titleMetrics.height() + 1 + timeMetrics.height()) / 2;
    p.setFont(title);
    p.setPen(foregroundColor(theme));
    p.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(m_event.title, Qt::ElideRight, width));
    p.setFont(time);
    p.setPen(secondaryColor(theme));
    p.drawText(QRectF(left, top + titleMetrics.height() + 1, width, timeMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, timeMetrics.elidedText(m_timeText, Qt::ElideRight, width));
}

} // namespace halvex
