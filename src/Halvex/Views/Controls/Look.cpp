/*
 * Works out the colours the controls draw with, and paints the compact label and the glass
 * backing. A colour that has to be readable goes through legibleColor or stateMarkColor, which ask
 * lowestContrast for the worst case over a list of opaque surfaces and shift the colour in steps.
 * Those lists come from surfaceColors for the panel and from Brand::surfaces for the Brand
 * background, so a new surface counts only once it is added there. Nothing is kept between calls:
 * after a theme change the caller has to ask again.
 */
#include "Halvex/Views/Controls/Look.h"

#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace halvex {

QColor foregroundColor(const Theme& theme, qreal opacity)
{
    return foregroundColor(theme.isLight, opacity);
}

QColor foregroundColor(bool light, qreal opacity)
{
    QColor color = light ? NamedColor::black() : NamedColor::white();
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor secondaryColor(const Theme& theme)
{
    return foregroundColor(theme, theme.secondaryText);
}

QColor tertiaryColor(const Theme& theme)
{
    return foregroundColor(theme, theme.tertiaryText);
}

QColor placeholderColor(const Theme& theme)
{
    return foregroundColor(theme, theme.placeholderText);
}

namespace {

// The opaque colour of `over` (possibly translucent) laid on the opaque `under`.
QColor laidOn(const QColor& over, const QColor& under)
{
    // Each channel is a weighted mean: white at 0.08 over a channel of 0.10 gives 0.08 * 1 + 0.92
    // * 0.10 = 0.172. The alpha of `under` is not read, and the result is opaque.
    const double a = over.alphaF();
    return QColor::fromRgbF(static_cast<float>(a * over.redF() + (1 - a) * under.redF()),
        static_cast<float>(a * over.greenF() + (1 - a) * under.greenF()),
        static_cast<float>(a * over.blueF() + (1 - a) * under.blueF()));
}

} // namespace

// Gives four colours: each end of the gradient, followed by the card laid on it. The theme's ends
// have to be opaque for the contrast worked out from them to hold.
std::vector<QColor> surfaceColors(const Theme& theme)
{
    std::vector<QColor> surfaces;
    const QColor card = foregroundColor(theme, Look::cardOpacity);
    for (const QColor& panel : { theme.top, theme.bottom }) {
        surfaces.push_back(panel);
        surfaces.push_back(laidOn(card, panel));
    }
    return surfaces;
}

std::vector<QColor> tintedSurfaces(const std::vector<QColor>& surfaces, const QColor& tint)
{
    std::vector<QColor> tinted;
    tinted.reserve(surfaces.size());
    for (const QColor& surface : surfaces)
        tinted.push_back(laidOn(tint, surface));
    return tinted;
}

namespace {

// WCAG 2 relative luminance of an opaque sRGB colour.
double luminance(const QColor& c)
{
    // Luminance adds up light, not stored values, so the sRGB curve is undone first: 0.5 becomes
    // about 0.214.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor namedColor(StateRole role)
{
    switch (role) {
    case StateRole::reminder:
        return NamedColor::yellow();
    case StateRole::attention:
        return NamedColor::orange();
    case StateRole::problem:
        return NamedColor::red();
    case StateRole::success:
        return NamedColor::green();
    case StateRole::info:
        return NamedColor::blue();
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new role is left out.
    return NamedColor::orange();
}

double lowestContrast(const QColor& color, const std::vector<QColor>& surfaces)
{
    // The highest ratio there is, white against black: (1 + 0.05) / (0 + 0.05). An empty list
    // therefore counts as passing, and legibleColor hands its colour back unchanged.
    double lowest = 21;
    for (const QColor& surface : surfaces)
        lowest = std::min(lowest, contrastRatio(color, surface));
    return lowest;
}

} // namespace

// Blends `over` first, because how light a translucent colour looks depends on what it lies on.
// The lighter of the two goes on top of the fraction, so the result is 1 for equal colours and
// more otherwise, whichever side is lighter.
double contrastRatio(const QColor& over, const QColor& under)
{
    const double l1 = luminance(laidOn(over, under));
    const double l2 = luminance(under);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QColor legibleColor(const Theme& theme, const QColor& color, double ratio)
{
    return legibleColor(surfaceColors(theme), theme.isLight, color, ratio);
}

QColor legibleColor(const std::vector<QColor>& backgrounds, bool light, const QColor& color, double ratio)
{
    // Steps of 2 % towards black (light backgrounds) or white (dark ones), with
    // a little room for the rounding of the drawn colour to whole steps.
    const QColor toward = light ? NamedColor::black() : NamedColor::white();
    QColor legible = color;
    // The test comes before each step, so a colour that already passes is returned untouched; for
    // a ratio of 3.0 it has to reach 3.05. At step 50 the colour is plain black or white and the
    // loop ends, at whatever contrast that reaches with the opacity unchanged.
    for (int step = 1; step <= 50 && lowestContrast(legible, backgrounds) < ratio + 0.05; ++step) {
        const float t = static_cast<float>(step) / 50.0f;
        // Mixed from the original `color` each time, not from the last result, so the steps stay
        // even: towards black, a channel of 1.0 is 0.98 after step 1 and 0.80 after step 10.
        legible = QColor::fromRgbF(color.redF() + t * (toward.redF() - color.redF()),
            color.greenF() + t * (toward.greenF() - color.greenF()),
            color.blueF() + t * (toward.blueF() - color.blueF()), color.alphaF());
    }
    return legible;
}

QColor stateColor(const Theme& theme, StateRole role)
{
    return legibleColor(theme, namedColor(role), Look::stateContrast);
}

QColor stateColor(const std::vector<QColor>& backgrounds, bool light, StateRole role)
{
    return legibleColor(backgrounds, light, namedColor(role), Look::stateContrast);
}

// Moves the opacity where legibleColor moves the lightness: the mark is already plain black or
// white, so mixing it further that way would change nothing.
QColor stateMarkColor(const std::vector<QColor>& backgrounds, bool light, qreal opacity)
{
    // Steps of 2 % more opaque, with the same room for rounding as legibleColor.
    QColor mark = foregroundColor(light, opacity);
    // From 0.5 the tries are 0.5, 0.52, 0.54 and so on. The cap at 1.0 keeps the alpha in range on
    // the last step, and an opaque mark ends the loop whatever its contrast.
    for (qreal more = opacity; more < 1 && lowestContrast(mark, backgrounds) < Look::stateContrast + 0.05;) {
        more = std::min(1.0, more + 0.02);
        mark = foregroundColor(light, more);
    }
    return mark;
}

QColor stateTextColor(const Theme& theme, StateRole role, qreal opacity)
{
    return stateTextColor(surfaceColors(theme), theme.isLight, role, opacity);
}

QColor stateTextColor(const std::vector<QColor>& backgrounds, bool light, StateRole role, qreal opacity)
{
    QColor color = namedColor(role);
    // Set before the colour is adjusted, so that contrast is measured on the text as it will be
    // blended. Fading it afterwards could take a colour that had just passed below the ratio
    // again.
    color.setAlphaF(static_cast<float>(opacity));
    return legibleColor(backgrounds, light, color, Look::textContrast);
}

QColor focusRingColor(const Theme& theme)
{
    return legibleColor(theme, theme.accent, Look::stateContrast);
}

QColor onAccentColor()
{
    return NamedColor::white();
}

QColor neutralColor()
{
    return QColor(142, 142, 147);
}

QColor detailBoxColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.35f);
}

namespace AgentColor {
QColor claude()
{
    return QColor::fromRgbF(0.85f, 0.47f, 0.34f);
}
QColor codex()
{
    return QColor::fromRgbF(0.55f, 0.75f, 1.0f);
}
} // namespace AgentColor

void setTextColor(QWidget* widget, const QColor& color)
{
    // A widget inside a scroll area's viewport takes the viewport's roles and
    // draws its text in Text rather than WindowText.
    QPalette palette = widget->palette();
    // Without a group, setColor writes the active, inactive and disabled colours alike, so a
    // disabled widget keeps this colour undimmed.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(widget->foregroundRole(), color);
    widget->setPalette(palette);
}

QPalette panelPalette(const Theme& theme)
{
    const QColor fg = foregroundColor(theme);
    QPalette palette;
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        // Only the four roles set from `text` differ between the groups; the other roles are the
        // same in all three.
        const qreal dim = group == QPalette::Disabled ? 0.35 : 1.0;
        QColor text = fg;
        text.setAlphaF(static_cast<float>(dim));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, text);
        // Text and base are both fixed, so the pair keeps its contrast on a light theme too.
        palette.setColor(group, QPalette::ToolTipText, NamedColor::white());
        palette.setColor(group, QPalette::ToolTipBase, QColor(30, 30, 30));
        palette.setColor(group, QPalette::PlaceholderText, placeholderColor(theme));
        // Transparent, so a view that fills itself with its Window role does not cover what lies
        // behind it.
        palette.setColor(group, QPalette::Window, Qt::transparent);
        palette.setColor(group, QPalette::Base, foregroundColor(theme, 0.06));
        palette.setColor(group, QPalette::AlternateBase, foregroundColor(theme, 0.03));
        palette.setColor(group, QPalette::Button, foregroundColor(theme, 0.1));
        palette.setColor(group, QPalette::Highlight, theme.accent);
        palette.setColor(group, QPalette::HighlightedText, onAccentColor());
        palette.setColor(group, QPalette::Link, theme.accent);
        palette.setColor(group, QPalette::LinkVisited, theme.accent);
        palette.setColor(group, QPalette::Mid, foregroundColor(theme, 0.2));
        palette.setColor(group, QPalette::Light, foregroundColor(theme, 0.12));
        palette.setColor(group, QPalette::Dark, foregroundColor(theme, 0.3));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 90));
    }
    return palette;
}

namespace {

// White or black at `opacity`, rounded to the nearest step of 1/255.
QColor whiteAt(qreal opacity)
{
    // 0.55 gives qRound(140.25) = 140. The opacity must lie between 0 and 1: an alpha outside 0 to
    // 255 makes the QColor invalid.
    return QColor(255, 255, 255, qRound(255 * opacity));
}

QColor blackAt(qreal opacity)
{
    return QColor(0, 0, 0, qRound(255 * opacity));
}

} // namespace

// ---- Brand ----

namespace Brand {

QColor accent()
{
    return QColor::fromRgbF(0.94f, 0.76f, 0.50f);
}

QColor accent2()
{
    return QColor::fromRgbF(0.86f, 0.55f, 0.32f);
}

QColor ink()
{
    return QColor::fromRgbF(0.09f, 0.08f, 0.07f);
}

QColor text(qreal opacity)
{
    return whiteAt(opacity);
}

namespace {
QColor backgroundTop()
{
    return QColor::fromRgbF(0.08f, 0.09f, 0.13f);
}
QColor backgroundBottom()
{
    return QColor::fromRgbF(0.04f, 0.05f, 0.08f);
}
} // namespace

// Takes its ends from the same two functions as surfaces(), so the colours drawn and the colours
// contrast is measured on stay the same.
QLinearGradient background(qreal height)
{
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, backgroundTop());
    gradient.setColorAt(1, backgroundBottom());
    return gradient;
}

std::vector<QColor> surfaces()
{
    const std::vector<QColor> ends{ backgroundTop(), backgroundBottom() };
    std::vector<QColor> all = ends;
    // Rows are laid on `ends`, not on the growing `all`, which gives four colours: top, bottom,
    // row on top, row on bottom.
    for (const QColor& row : tintedSurfaces(ends, text(0.05)))
        all.push_back(row);
    return all;
}

QColor stateText(StateRole role, qreal opacity)
{
    // `false` marks the surfaces as dark, so a colour that falls short is lightened.
    return stateTextColor(surfaces(), false, role, opacity);
}

} // namespace Brand

namespace Band {

QColor background()
{
    return NamedColor::black();
}

QColor text(qreal opacity)
{
    return whiteAt(opacity);
}

QColor secondaryText()
{
    return text(0.55);
}

QColor shade(qreal opacity)
{
    return blackAt(opacity);
}

} // namespace Band

namespace OverPicture {

QColor mark(qreal opacity)
{
    return whiteAt(opacity);
}

} // namespace OverPicture

namespace Knob {

QColor fill(qreal opacity)
{
    return whiteAt(opacity);
}

QColor edge()
{
    return QColor(0, 0, 0, 60);
}

} // namespace Knob

// ---- CompactLabel ----

namespace CompactLabel {

namespace {
constexpr qreal gap = 3;
}

// Has to add up the same parts as paint(), since callers centre a label by this width before
// painting it. With an icon side of 12 and a title 40 wide it gives 12 + 3 + 40 = 55; without an
// icon there is no gap either, so 40.
qreal width(const QString& icon, const QString& title, const QFont& font)
{
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(font));
    return (icon.isEmpty() ? 0 : side + gap) + QFontMetricsF(font).horizontalAdvance(title);
}

qreal paint(QPainter& painter, qreal left, qreal centerY, const QString& icon, const QString& title, const QFont& font,
    const QColor& color)
{
    const QFontMetricsF metrics(font);
    const qreal side = Icons::sideForFontSize(fontSizeInPoints(font));
    qreal x = left;
    if (!icon.isEmpty()) {
        Icons::paint(painter, icon, QRectF(x, centerY - side / 2, side, side), side, color);
        x += side + gap;
    }
    painter.setFont(font);
    painter.setPen(color);
    const qreal textWidth = metrics.horizontalAdvance(title);
    // One point wider than measured, to leave room for rounding in the text layout. The extra
    // point is not part of the returned width.
    painter.drawText(QRectF(x, centerY - metrics.height() / 2, textWidth + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, title);
    return x + textWidth - left;
}

} // namespace CompactLabel

// ---- GlassBackground ----

namespace GlassBackground {

namespace {
constexpr qreal shade = 0.6;
}

// Three layers, each over the last: the tint, a sheen fading from alpha 22 to 6 down the band,
// then black at 60 %. Over a white page the tint leaves about 109 of 255, the sheen lifts the top
// edge to about 122, and the black brings it down to about 49.
void paint(QPainter& painter, const QRectF& rect)
{
    painter.fillRect(rect, QColor(20, 20, 24, static_cast<int>(0.62 * 255)));
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 22));
    sheen.setColorAt(1, QColor(255, 255, 255, 6));
    painter.fillRect(rect, sheen);
    // Nothing blurs what shows through, so the tint alone keeps the header's
    // faintest text (white at 55 %) at 4.5:1 and more, over a white page too.
    painter.fillRect(rect, QColor(0, 0, 0, static_cast<int>(shade * 255)));
}

} // namespace GlassBackground

} // namespace halvex
