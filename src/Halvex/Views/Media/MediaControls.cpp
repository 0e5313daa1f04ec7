/*
 * Paints the small media controls by hand: a slider, an on/off symbol button, a plain symbol and a
 * label of limited lines. Setters drop a value equal to the current one, otherwise store it and
 * ask for a repaint. The slider and the symbols look up theme or text scale when they paint, so a
 * change of look needs no stored colours renewed. Slider input goes through moveTo, which
 * announces it, while setValue stays silent, so a listener can set the slider without hearing
 * itself. The label measures and paints from the same line breaking, so its height agrees with
 * what it draws.
 */
#include "Halvex/Views/Media/MediaControls.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/RoundedBacking.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {
// The knob's diameter; half of it is kept free at each end of the track, so the knob stays inside
// the widget at 0 and at the maximum.
constexpr qreal knob = 10;
constexpr qreal trackHeight = 3;
} // namespace

// ---- MiniSlider ----

MiniSlider::MiniSlider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Neither a click nor Tab moves the focus here, so the keys stay with the view that has it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void MiniSlider::setMaximum(double maximum)
{
    // NaN, infinity, zero and negatives become 1, so the maximum can be divided by. Set it before
    // the value, which is clamped to the maximum of the moment.
    maximum = std::isfinite(maximum) && maximum > 0 ? maximum : 1;
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    // A value of 200 under a new maximum of 180 becomes 180, without a `moved`.
    m_value = std::clamp(m_value, 0.0, m_maximum);
    update();
}

void MiniSlider::setValue(double value)
{
    // NaN has to be caught before the clamp, which would let it through; infinity also gives 0,
    // not the maximum.
    value = std::isfinite(value) ? std::clamp(value, 0.0, m_maximum) : 0.0;
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void MiniSlider::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QRectF MiniSlider::track() const
{
    // In a view of 120 x 14 the track starts at 5, is 110 wide and lies 5.5 from the top.
    return { knob / 2, (height() - trackHeight) / 2, std::max<qreal>(0, width() - knob), trackHeight };
}

double MiniSlider::valueAt(qreal x) const
{
    // The inverse of the knob's place in paintEvent: in a view 120 wide with a maximum of 200, x =
    // 60 gives (60 - 5) / 110 = 0.5, so 100. Positions beyond the ends clamp, and a view no wider
    // than the knob has no track to divide by.
    const QRectF t = track();
    if (t.width() <= 0)
        return 0;
    return std::clamp((x - t.left()) / t.width(), 0.0, 1.0) * m_maximum;
}

void MiniSlider::moveTo(double value)
{
    // The value is stored before the signal, so a listener that reads value() gets the new one.
    // The signal also goes out when the value did not change.
    m_value = std::clamp(value, 0.0, m_maximum);
    update();
    Q_EMIT moved(m_value);
}

void MiniSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Set before moveTo, so listeners to `moved` already see isDragging() as true and can leave
    // the knob alone.
    m_dragging = true;
    moveTo(valueAt(event->position().x()));
}

void MiniSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveTo(valueAt(event->position().x()));
}

void MiniSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the signal, so a listener to `released` may set the slider again.
    m_dragging = false;
    Q_EMIT released();
}

void MiniSlider::keyPressEvent(QKeyEvent* event)
{
    // A key moves by a hundredth of the range, 2.4 for a maximum of 240, and counts as a whole
    // drag: `moved`, then `released`, so listeners that act on the release follow keys too.
    const double step = m_maximum / 100;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        moveTo(m_value - step);
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        moveTo(m_value + step);
    else
        return QWidget::keyPressEvent(event);
    Q_EMIT released();
}

void MiniSlider::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    const QRectF t = track();
    const qreal x = t.left() + t.width() * (m_maximum > 0 ? m_value / m_maximum : 0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(foregroundColor(theme, 0.2));
    painter.drawRoundedRect(t, trackHeight / 2, trackHeight / 2);
    // Until a valid tint is set, the filled part takes the theme's accent.
    painter.setBrush(m_tint.isValid() ? m_tint : theme.accent);
    painter.drawRoundedRect(QRectF(t.left(), t.top(), x - t.left(), t.height()), trackHeight / 2, trackHeight / 2);
    painter.setPen(QPen(Knob::edge(), 0.5));
    painter.setBrush(Knob::fill());
    painter.drawEllipse(QPointF(x, height() / 2.0), knob / 2, knob / 2);
}

bool MiniSlider::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return QWidget::event(event);
}

// ---- MediaToggle ----

MediaToggle::MediaToggle(const QString& symbol, const QString& help, QWidget* parent)
    : Button(parent), m_symbol(symbol), m_help(help)
{
    setFixedSize(26, 22);
    setFocusPolicy(Qt::NoFocus);
    // The first tooltip is set here because setOn(false) on a new toggle returns early.
    setToolTip(m_help + QStringLiteral(" off"));
}

void MediaToggle::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    setToolTip(m_help + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
    update();
}

void MediaToggle::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_on) {
        fillRoundedRect(painter, QRectF(rect()), 6, foregroundColor(theme, 0.12));
    }
    QColor color = m_on ? theme.accent : secondaryColor(theme);
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    // The symbol grows with the text scale, while the frame keeps its fixed size.
    const qreal size = 12 * ViewEnvironment::textScale(this);
    Icons::paint(painter, m_symbol, QRectF(rect()), Icons::sideForFontSize(size), color);
}

bool MediaToggle::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return Button::event(event);
}

// ---- SymbolMark ----

SymbolMark::SymbolMark(const QString& symbol, qreal fontSize, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_fontSize(fontSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolMark::sizeHint() const
{
    // Rounded up, so that a fractional side is not cut off.
    const int side = static_cast<int>(std::ceil(Icons::sideForFontSize(m_fontSize * ViewEnvironment::textScale(this))));
    return { side, side };
}

void SymbolMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Icons::paint(painter, m_symbol, QRectF(rect()),
        Icons::sideForFontSize(m_fontSize * ViewEnvironment::textScale(this)),
        secondaryColor(ViewEnvironment::theme(this)));
}

bool SymbolMark::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // The text scale is part of the size hint, so the layout must ask for it again.
        updateGeometry();
        update();
    }
    return QWidget::event(event);
}

// ---- LineLimitedLabel ----

LineLimitedLabel::LineLimitedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask for the height that the wrapped text needs at the width it grants.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineLimitedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Another text may wrap to another number of lines; a colour needs just the repaint.
    updateGeometry();
    update();
}

void LineLimitedLabel::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QStringList LineLimitedLabel::lines(int width) const
{
    QStringList result;
    if (m_text.isEmpty() || width <= 0)
        return result;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < m_maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString text = m_text.mid(line.textStart(), line.textLength());
        // The last line's own text fits the width and would get no ellipsis, so everything from
        // its start is elided instead. With two lines allowed and text for three, the second shows
        // the start of the rest and an ellipsis.
        if (i == m_maxLines - 1 && line.textStart() + line.textLength() < m_text.size()) {
            // The text goes on: the last line takes the rest, cut to fit.
            const QString rest = m_text.mid(line.textStart()).simplified();
            result.append(QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width));
        } else {
            // The space at which a line broke belongs to that line and is dropped.
            result.append(text.trimmed());
        }
    }
    layout.endLayout();
    return result;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    // An empty text still counts as one line, so the label does not collapse.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing() * static_cast<qreal>(count)));
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return { width, heightForWidth(std::max(width, 1)) };
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    // The zero width lets a layout squeeze the label below its text's full width, which then wraps
    // or is cut.
    return { 0, static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())) };
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color);
    const QFontMetricsF metrics(font());
    qreal y = 0;
    for (const QString& line : lines(width())) {
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    // The height and the line breaks depend on the font's metrics.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace halvex
