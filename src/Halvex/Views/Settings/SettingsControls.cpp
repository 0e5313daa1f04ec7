/*
 * Paints and lays out the small custom controls of the settings page: theme tiles, the grid that
 * wraps them, accent circles and a state dot. The setters store what the owner passes in and ask
 * for a repaint; a click changes no selection here. The current theme is read from ViewEnvironment
 * while painting, so no control keeps its own copy of it. The grid takes its height and its tile
 * positions from the same column count, so the space a layout reserves matches what place() fills.
 */
#include "Halvex/Views/Settings/SettingsControls.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace halvex {

namespace {
// The gap between columns and also between rows. columnsFor(), heightForWidth() and place() all
// have to count it the same way, or the tiles would outgrow the reserved height.
constexpr int swatchSpacing = 8;
} // namespace

// ---- ThemeSwatch ----

ThemeSwatch::ThemeSwatch(const Theme& theme, QWidget* parent) : Button(parent), m_theme(theme)
{
    setToolTip(theme.name);
}

void ThemeSwatch::setTheme(const Theme& theme)
{
    m_theme = theme;
    update();
}

void ThemeSwatch::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize ThemeSwatch::sizeHint() const
{
    // Measured in the demi-bold of a selected name, so that selecting a tile does not change its
    // size. The 4 is the gap under the preview and has to match the one in paintEvent().
    const QFontMetricsF metrics(scaledFont(this, 10, QFont::DemiBold));
    return QSize(previewWidth, qRound(previewHeight + 4 + metrics.height()));
}

void ThemeSwatch::paintEvent(QPaintEvent*)
{
    const Theme current = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF preview((width() - previewWidth) / 2.0, 0, previewWidth, previewHeight);
    QPainterPath clip;
    clip.addRoundedRect(preview, 8, 8);
    p.save();
    // The clip rounds the corners of the gradient; restore() lifts it before the outline and the
    // name, which lies below the preview and would be cut away.
    p.setClipPath(clip);
    QLinearGradient gradient(preview.topLeft(), preview.bottomLeft());
    gradient.setColorAt(0, m_theme.top);
    gradient.setColorAt(1, m_theme.bottom);
    p.fillRect(preview, gradient);
    const QColor ink = m_theme.isLight ? NamedColor::black() : NamedColor::white();
    QColor bar = ink;
    bar.setAlphaF(0.7f);
    p.setPen(Qt::NoPen);
    p.setBrush(bar);
    // Two capsules at the bottom leading corner, 7 in from the edges.
    const qreal barBottom = preview.bottom() - 7;
    // With the preview 42 high, barBottom is 35: this bar covers 24 to 28 and the fainter one 31
    // to 35, which leaves 3 between them.
    p.drawRoundedRect(QRectF(preview.left() + 7, barBottom - 4 - 3 - 4, 30, 4), 2, 2);
    bar.setAlphaF(0.35f);
    p.setBrush(bar);
    p.drawRoundedRect(QRectF(preview.left() + 7, barBottom - 4, 22, 4), 2, 2);
    p.setBrush(m_theme.accent);
    p.drawEllipse(QRectF(preview.right() - 6 - 10, preview.top() + 6, 10, 10));
    p.restore();

    p.setBrush(Qt::NoBrush);
    if (m_selected) {
        // A stroke is centred on its path, so the path moves in by half the pen's width and the
        // radius shrinks with it: 2 wide gives 1 in and radius 7, 1 wide gives 0.5 and 7.5.
        p.setPen(QPen(current.accent, 2));
        p.drawRoundedRect(preview.adjusted(1, 1, -1, -1), 7, 7);
    } else {
        p.setPen(QPen(foregroundColor(current, 0.15), 1));
        p.drawRoundedRect(preview.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }

    const QFont font = scaledFont(this, 10, m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(font);
    p.setPen(m_selected ? foregroundColor(current) : secondaryColor(current));
    p.drawText(QRectF(0, previewHeight + 4, width(), height() - previewHeight - 4), Qt::AlignHCenter | Qt::AlignTop,
        m_theme.name);
}

bool ThemeSwatch::event(QEvent* event)
{
    if (event->type() == ViewEnvironment::changedEvent()) {
        // The name's font is scaled by the environment, so the height in sizeHint() may have
        // changed along with the colours.
        updateGeometry();
        update();
    }
    return Button::event(event);
}

// ---- ThemeGrid ----

ThemeGrid::ThemeGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ThemeGrid::addSwatch(ThemeSwatch* swatch)
{
    swatch->setParent(this);
    m_swatches.push_back(swatch);
    place();
    updateGeometry();
}

int ThemeGrid::columnsFor(int width) const
{
    // n tiles take n * 66 + (n - 1) * 8, so one gap added to the width makes a tile cost an even
    // 74: 288 gives 296 / 74 = 4 columns, 287 gives 3. The floor of 1 keeps the callers from
    // dividing by zero.
    return std::max(1, (width + swatchSpacing) / (ThemeSwatch::previewWidth + swatchSpacing));
}

int ThemeGrid::columns() const
{
    return columnsFor(width());
}

int ThemeGrid::heightForWidth(int width) const
{
    if (m_swatches.empty())
        return 0;
    const int cols = columnsFor(width);
    // Rounded up, so a partly filled last row counts: 10 swatches in 4 columns give 13 / 4 = 3
    // rows.
    const int rows = (static_cast<int>(m_swatches.size()) + cols - 1) / cols;
    const int cell = m_swatches.front()->sizeHint().height();
    return rows * cell + (rows - 1) * swatchSpacing;
}

QSize ThemeGrid::sizeHint() const
{
    // Room for a single row. The one gap too many does no harm to the count: 5 swatches give 370,
    // and 378 / 74 is still 5.
    const int w = static_cast<int>(m_swatches.size()) * (ThemeSwatch::previewWidth + swatchSpacing);
    return QSize(w, heightForWidth(w));
}

QSize ThemeGrid::minimumSizeHint() const
{
    return QSize(ThemeSwatch::previewWidth, heightForWidth(ThemeSwatch::previewWidth));
}

void ThemeGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ThemeGrid::place()
{
    if (m_swatches.empty())
        return;
    const int cols = columnsFor(width());
    // Flexible columns: the width is shared out, and each tile sits in the middle of its cell.
    const qreal cellWidth = (width() - (cols - 1) * swatchSpacing) / static_cast<qreal>(cols);
    const int cellHeight = m_swatches.front()->sizeHint().height();
    for (size_t i = 0; i < m_swatches.size(); ++i) {
        const int col = static_cast<int>(i) % cols;
        const int row = static_cast<int>(i) / cols;
        // At a width of 300 with 4 columns a cell is (300 - 24) / 4 = 69 wide, so a tile sits 1.5
        // into its cell and the second column's tile starts at 77 + 1.5.
        const qreal x = col * (cellWidth + swatchSpacing) + (cellWidth - ThemeSwatch::previewWidth) / 2;
        m_swatches[i]->setGeometry(
            qRound(x), row * (cellHeight + swatchSpacing), ThemeSwatch::previewWidth, cellHeight);
    }
}

// ---- AccentDot ----

AccentDot::AccentDot(AccentChoice choice, QWidget* parent) : Button(parent), m_choice(choice)
{
    setFixedSize(sizeHint());
    if (choice == AccentChoice::theme) {
        setToolTip(QStringLiteral("Theme default"));
    } else {
        const QString raw = rawValue(choice);
        setToolTip(raw.left(1).toUpper() + raw.mid(1));
    }
}

void AccentDot::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void AccentDot::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void AccentDot::paintEvent(QPaintEvent*)
{
    const Theme current = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(circle);
    if (m_choice == AccentChoice::theme) {
        const qreal side = Icons::sideForFontSize(9);
        Icons::paint(p, QStringLiteral("paintpalette.fill"),
            QRectF(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side), side,
            NamedColor::white());
    }
    // A pen of width 0 would still draw a hairline in Qt, so an unselected dot has to skip the
    // ring. Selected, the ring's path has radius 13 and its stroke reaches 14, exactly half of the
    // 28 point box.
    if (ringWidth() > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(foregroundColor(current), ringWidth()));
        p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
    }
}

// ---- ColorDot ----

ColorDot::ColorDot(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void ColorDot::setRole(StateRole role)
{
    m_role = role;
    update();
}

QColor ColorDot::color() const
{
    // Resolved from the role at each call, so a repaint after a theme change picks up the new
    // colour.
    return stateColor(ViewEnvironment::theme(this), m_role);
}

void ColorDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color());
    p.drawEllipse(QRectF(rect()));
}

} // namespace halvex
