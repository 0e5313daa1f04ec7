/*
 * Sizes and paints the hand-drawn buttons of the Focus tab: discs with a symbol, sound tiles and
 * minute capsules. The controls know nothing of the timer or the player: their owner sets the icon
 * or the selected flag and listens for clicks. A setter stores its value and asks for a repaint,
 * and each paint reads the theme and the hover state afresh, so no colour is kept between paints.
 * All of them refuse keyboard focus, which leaves key presses to the view around them.
 */
#include "Halvex/Views/Focus/FocusControls.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace halvex {

namespace {

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// A soft halo of `radius` around a disc, standing in for a shadow without offset.
void paintHalo(QPainter& p, QPointF centre, qreal discRadius, qreal radius, const QColor& colour)
{
    // The gradient spans disc and halo together, so the fade has to start at the disc's edge: for
    // a disc of 22 and a halo of 5 the first stop is 22 / 27, about 0.81. Inside it the colour is
    // flat and shows through a disc painted over it with less than full opacity.
    QRadialGradient halo(centre, discRadius + radius);
    halo.setColorAt(discRadius / (discRadius + radius), colour);
    halo.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(centre, discRadius + radius, discRadius + radius);
}

} // namespace

// ---- RoundButton ----

RoundButton::RoundButton(const QString& icon, int size, bool primary, const QString& help, QWidget* parent)
    : Button(parent), m_icon(icon), m_size(size), m_primary(primary)
{
    setToolTip(help);
    setFocusPolicy(Qt::NoFocus);
    // Room for the glow around the disc.
    setFixedSize(sizeHint());
}

void RoundButton::setIcon(const QString& icon)
{
    m_icon = icon;
    update();
}

QSize RoundButton::sizeHint() const
{
    // The margin equals the widest halo, the 8 points drawn while hovered, so the glow is not cut
    // at the widget's edge. A primary button of 44 becomes a widget of 60 x 60.
    const int margin = m_primary ? 8 : 0;
    return { m_size + 2 * margin, m_size + 2 * margin };
}

bool RoundButton::hitButton(const QPoint& position) const
{
    // Measures from the exact centre, since QRect::center() would round to whole pixels. The
    // glow's margin and the corners do not count as the button: at size 44 a press more than 22
    // from the centre misses.
    const QPointF d = QPointF(position) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= (m_size / 2.0) * (m_size / 2.0);
}

void RoundButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const qreal r = m_size / 2.0;
    if (m_primary) {
        // The halo goes first, because the disc must cover its middle.
        paintHalo(p, c, r, isHovering() ? 8 : 5, withAlpha(theme.accent, 0.45));
        p.setBrush(withAlpha(theme.accent, isHovering() ? 1.0 : 0.88));
    } else {
        p.setBrush(foregroundColor(theme, isHovering() ? 0.16 : 0.09));
    }
    // The plain branch has not touched the pen, and without this line its disc would get the
    // painter's default outline.
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, r, r);
    const QColor symbol = m_primary ? onAccentColor() : foregroundColor(theme, 0.85);
    // The symbol ignores the text scale.
    Icons::paint(p, m_icon, QRectF(c.x() - r, c.y() - r, m_size, m_size), 0.36 * m_size * 1.15, symbol);
}

// ---- SoundTile ----

SoundTile::SoundTile(AmbientSound sound, QWidget* parent) : Button(parent), m_sound(sound)
{
    setToolTip(AmbientSounds::hint(sound));
    setFocusPolicy(Qt::NoFocus);
    // Tiles stretch to share the width of their row, while their height stays at the size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString SoundTile::shortName(AmbientSound sound)
{
    switch (sound) {
    case AmbientSound::off:
        return QStringLiteral("Off");
    case AmbientSound::rain:
        return QStringLiteral("Rain");
    case AmbientSound::ocean:
        return QStringLiteral("Ocean");
    case AmbientSound::fire:
        return QStringLiteral("Fire");
    case AmbientSound::forest:
        return QStringLiteral("Forest");
    case AmbientSound::deep:
        return QStringLiteral("Deep");
    case AmbientSound::brown:
        return QStringLiteral("Brown");
    case AmbientSound::pink:
        return QStringLiteral("Pink");
    case AmbientSound::white:
        return QStringLiteral("White");
    case AmbientSound::custom:
        return QStringLiteral("Yours");
    }
    // Reached just for a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new sound lacks a name here.
    return {};
}

void SoundTile::setSelected(bool selected)
{
    // The owner sets the flag on every tile at each refresh, so unchanged tiles skip the repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize SoundTile::sizeHint() const
{
    const double scale = ViewEnvironment::textScale(this);
    const QFontMetricsF icon(scaledFont(13, scale));
    const QFontMetricsF name(scaledFont(9.5, scale, QFont::Medium));
    // Symbol line, gap of 3, name line and 10 of padding, rounded up so that nothing is cut. The
    // height grows with the text scale but never falls below 40.
    const int height = static_cast<int>(std::ceil(icon.height() + 3 + name.height() + 10));
    return { 44, std::max(40, height) };
}

QSize SoundTile::minimumSizeHint() const
{
    // The small minimum lets a narrow grid squeeze the tiles; the name is then elided when
    // painted.
    return { 10, sizeHint().height() };
}

void SoundTile::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    const double scale = ViewEnvironment::textScale(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, 9, 9);
    p.fillPath(shape, m_selected ? withAlpha(theme.accent, 0.2) : foregroundColor(theme, isHovering() ? 0.12 : 0.06));
    if (m_selected) {
        p.setPen(QPen(withAlpha(theme.accent, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, so the 1-point outline lies wholly inside the tile;
        // the corner radius shrinks by the same half to stay parallel to the fill.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    }
    const QColor content = m_selected ? theme.accent : foregroundColor(theme, 0.75);
    const QFont nameFont = scaledFont(9.5, scale, QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    const qreal iconSide = Icons::sideForFontSize(13 * scale);
    const qreal total = iconSide + 3 + nameMetrics.height();
    // Centres symbol and name as one block: with a symbol of 16 and a name line of 12 the block is
    // 31 high and starts at 4.5 in a tile of 40.
    const qreal top = r.center().y() - total / 2;
    Icons::paint(p, AmbientSounds::icon(m_sound), QRectF(r.left(), top, r.width(), iconSide), iconSide, content);
    p.setFont(nameFont);
    p.setPen(content);
    p.drawText(QRectF(r.left() + 2, top + iconSide + 3, r.width() - 4, nameMetrics.height()), Qt::AlignCenter,
        nameMetrics.elidedText(shortName(m_sound), Qt::ElideRight, r.width() - 4));
}

// ---- PresetButton ----

PresetButton::PresetButton(const QString& text, QWidget* parent) : Button(parent)
{
    setText(text);
    setFocusPolicy(Qt::NoFocus);
}

void PresetButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize PresetButton::sizeHint() const
{
    // Must use the same font as paintEvent, or the text would no longer fit its capsule. The hint
    // leaves 10 points at each side and 4 above and below.
    const QFontMetricsF metrics(scaledFont(this, 11.5, QFont::Medium));
    return { static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 20)),
        static_cast<int>(std::ceil(metrics.height() + 8)) };
}

void PresetButton::paintEvent(QPaintEvent*)
{
    const Theme theme = ViewEnvironment::theme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    p.setPen(Qt::NoPen);
    // Selection wins over hovering, so a selected capsule looks the same under the pointer.
    p.setBrush(m_selected ? withAlpha(theme.accent, 0.35) : foregroundColor(theme, isHovering() ? 0.14 : 0.08));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(scaledFont(this, 11.5, QFont::Medium));
    p.setPen(foregroundColor(theme));
    p.drawText(r, Qt::AlignCenter, text());
}

} // namespace halvex
