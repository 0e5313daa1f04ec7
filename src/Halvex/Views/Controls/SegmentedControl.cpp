/*
 * Draws a row of equal segments and turns a left press into a choice. A press goes through
 * choose(), which checks the index, stores it with setSelected() and then emits chosen().
 * Painting, hit testing and segmentRect() each divide the width by the number of segments, so a
 * change to the layout has to be made in all three.
 */
#include "Halvex/Views/Controls/SegmentedControl.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace halvex {

namespace {

constexpr qreal radius = 6;
constexpr qreal inset = 2;

QList<SegmentedControl::Segment> plain(const QStringList& titles)
{
    // The empty symbol makes paintEvent() draw the title alone.
    QList<SegmentedControl::Segment> segments;
    for (const QString& title : titles)
        segments.push_back({ title, QString() });
    return segments;
}

} // namespace

SegmentedControl::SegmentedControl(QList<Segment> segments, int width, Size size, QWidget* parent)
    : QWidget(parent), m_segments(std::move(segments)), m_size(size)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SegmentedControl::SegmentedControl(const QStringList& titles, int width, Size size, QWidget* parent)
    : SegmentedControl(plain(titles), width, size, parent)
{
}

QStringList SegmentedControl::segments() const
{
    QStringList titles;
    for (const Segment& segment : m_segments)
        titles << segment.title;
    return titles;
}

// Takes any index without a check and emits nothing. One outside the list, such as the initial -1,
// leaves no segment raised.
void SegmentedControl::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    // Stored before the signal, so a listener that reads selected() gets the new index. Choosing
    // the selected segment again still emits.
    setSelected(index);
    Q_EMIT chosen(index);
}

QRect SegmentedControl::segmentRect(int index) const
{
    // The lower bound of 1 avoids dividing by zero without segments. Rounding outwards lets
    // neighbours overlap: at width 100 with three segments, the first covers 0 to 34 and the
    // second 33 to 67.
    const qreal w = width() / static_cast<qreal>(std::max<qsizetype>(1, m_segments.size()));
    return QRectF(index * w, 0, w, height()).toAlignedRect();
}

QFont SegmentedControl::titleFont() const
{
    return scaledFont(this, m_size == Size::small ? 10 : 11.5);
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    return { width(), static_cast<int>(std::ceil(metrics.height() + (m_size == Size::small ? 6 : 8))) };
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF r = QRectF(rect());
    fillRoundedRect(p, r, radius, foregroundColor(theme, 0.08));
    if (m_segments.isEmpty())
        return;
    const qreal segment = r.width() / m_segments.size();
    if (m_selected >= 0 && m_selected < m_segments.size()) {
        // Inset by 2 on each side with a corner radius of 6 - 2 = 4, so its corners run parallel
        // to the outer ones.
        fillRoundedRect(p,
            QRectF(
                r.left() + segment * m_selected + inset, r.top() + inset, segment - 2 * inset, r.height() - 2 * inset),
            radius - inset, foregroundColor(theme, 0.2));
    }
    const QFont font = titleFont();
    p.setFont(font);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF box(r.left() + segment * i, r.top(), segment, r.height());
        const QColor color = foregroundColor(theme, i == m_selected ? 1.0 : 0.7);
        const Segment& item = m_segments[i];
        if (item.symbol.isEmpty()) {
            // Needed for each title, as fillRoundedRect() leaves the painter without a pen.
            p.setPen(color);
            p.drawText(box, Qt::AlignCenter, item.title);
            continue;
        }
        const qreal labelWidth = CompactLabel::width(item.symbol, item.title, font);
        CompactLabel::paint(
            p, box.center().x() - labelWidth / 2, box.center().y(), item.symbol, item.title, font, color);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || m_segments.isEmpty() || event->button() != Qt::LeftButton)
        return;
    const qreal segment = width() / static_cast<qreal>(m_segments.size());
    // At width 300 with three segments, x = 250 gives 2.5 and so index 2. The clamp keeps a press
    // on the very edge, where x = 300 would give 3, in the last segment.
    choose(std::clamp(static_cast<int>(event->position().x() / segment), 0, static_cast<int>(m_segments.size()) - 1));
}

void SegmentedControl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

bool SegmentedControl::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // The height hint depends on the title font, so the layout has to ask for it again before
        // a repaint is enough.
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

} // namespace halvex
