#pragma once

#include "Halvex/Services/Theme.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPalette>
#include <QWidget>

#include <vector>

class QPainter;

namespace halvex {

// The look every tab shares: the colour roles taken from the theme, the
// spacing and corner radii of the controls, the compact label and the glass
// backing. Views take their colours and measures from here rather than
// writing their own, so that a change of contrast or shape is made once.

// Text, icons and translucent overlays: black on a light theme, white otherwise.
QColor foregroundColor(const Theme& theme, qreal opacity = 1.0);
// The same for a light (`light`) or dark theme.
QColor foregroundColor(bool light, qreal opacity = 1.0);
// The secondary foreground style (captions, hints).
QColor secondaryColor(const Theme& theme);
// The tertiary foreground style (a fainter level than the secondary one).
QColor tertiaryColor(const Theme& theme);
// The text standing in an empty field.
QColor placeholderColor(const Theme& theme);

// The opaque colours the panel's content lies on in a theme: both ends of its
// gradient, and a card (the foreground at `Look::cardOpacity`) over either.
std::vector<QColor> surfaceColors(const Theme& theme);

// The opaque colours of the translucent `tint` laid over each of `surfaces`:
// what a tinted backing shows on them.
std::vector<QColor> tintedSurfaces(const std::vector<QColor>& surfaces, const QColor& tint);

// `color`, or the same hue darkened (on a light theme) or lightened (on a
// dark one) just enough to stand at `ratio` against every surface of the
// theme. Its opacity stays.
QColor legibleColor(const Theme& theme, const QColor& color, double ratio);
// The same against the opaque `backgrounds`, darkened where they are light.
QColor legibleColor(const std::vector<QColor>& backgrounds, bool light, const QColor& color, double ratio);

// The colours that say a state (a reminder that is on, something to look at,
// something late or failed, a success, a date or a link): the system colour of each
// name (yellow, orange, red, green, blue) made legible at
// `Look::stateContrast` on the theme.
enum class StateRole { reminder, attention, problem, success, info };
QColor stateColor(const Theme& theme, StateRole role);
// The same against the opaque `backgrounds` an icon lies on (a chip's fill),
// darkened where they are light.
QColor stateColor(const std::vector<QColor>& backgrounds, bool light, StateRole role);
// The colour of a mark that says a state in the foreground's own colour (work
// going on, rest): the foreground at `opacity`, made more opaque just enough
// to stand at `Look::stateContrast` on the opaque `backgrounds`.
QColor stateMarkColor(const std::vector<QColor>& backgrounds, bool light, qreal opacity);
// The colour of a text that says a state (a warning, an error, a late date,
// lines added or removed): the system colour of the role at `opacity`, made
// legible at `Look::textContrast` on every surface of the theme, or on
// `backgrounds` where the text lies on a backing of its own. Only its
// lightness moves, and only where the theme needs it.
QColor stateTextColor(const Theme& theme, StateRole role, qreal opacity = 1.0);
QColor stateTextColor(const std::vector<QColor>& backgrounds, bool light, StateRole role, qreal opacity = 1.0);

// The keyboard-focus ring's colour: the theme's accent, made legible as a
// state colour is where the accent chosen would not read on the theme.
QColor focusRingColor(const Theme& theme);

// A symbol or text on a fill of the theme's accent (a primary round button): white.
QColor onAccentColor();

// The tint of a chip that says no state (a file waiting for the next task):
// the system grey, the same in every theme.
QColor neutralColor();

// The dark box a command or a change to review is shown in on a card: black
// at 35 %, the same in every theme.
QColor detailBoxColor();

// The coding agents' own colours, the same in every theme: Claude Code's
// clay and Codex's sky blue.
namespace AgentColor {
QColor claude();
QColor codex();
} // namespace AgentColor

// The panel's measures, in points.
namespace Look {
// The contrast an icon that shows a state keeps against what it lies on.
inline constexpr double stateContrast = 3.0;
// The contrast a text keeps against what it lies on.
inline constexpr double textContrast = 4.5;
// The opacity of the foreground that a card lays over the panel.
inline constexpr qreal cardOpacity = 0.08;
// The capsule button's padding around its label.
inline constexpr qreal pillPaddingX = 10;
inline constexpr qreal pillPaddingY = 5;
// The corner radius of a text field's backing.
inline constexpr qreal fieldRadius = 10;
// The keyboard-focus ring: its width and the space between it and the
// control it goes around.
inline constexpr qreal focusRingWidth = 2;
inline constexpr qreal focusRingGap = 1;
// How far the ring reaches outside the control it goes around.
inline constexpr qreal focusRingReach = focusRingGap + focusRingWidth;
} // namespace Look

// The colours of the onboarding window, whatever the panel's theme.
namespace Brand {
QColor accent(); // warm amber
QColor accent2(); // deeper orange
QColor ink(); // near black, for text on the accent
// Text and marks on the window's dark background: white at `opacity`.
QColor text(qreal opacity = 1.0);
// The opaque colours text lies on in the window: both ends of its background
// and a row (white at 5 %) over either.
std::vector<QColor> surfaces();
// A text that says a state in the window, made legible at
// `Look::textContrast` on its surfaces.
QColor stateText(StateRole role, qreal opacity = 1.0);
// From the top edge to the bottom edge of `height`.
QLinearGradient background(qreal height);
} // namespace Brand

// The colours on the band that is black in every theme (the header, the
// screenshot peek, the mirror's tile, the notch itself): the band's own black;
// its text and marks, white at `opacity`; its secondary text; and black at
// `opacity` laid over it.
namespace Band {
QColor background();
QColor text(qreal opacity = 1.0);
QColor secondaryText();
QColor shade(qreal opacity);
} // namespace Band

// Marks laid over a picture (a recording's thumbnail), whose colours follow no
// theme: white at `opacity`.
namespace OverPicture {
QColor mark(qreal opacity = 1.0);
}

// The knob of a switch or a slider, in every theme and on the track's either
// side: white at `opacity`, and the faint dark edge that keeps it apart from a
// light track.
namespace Knob {
QColor fill(qreal opacity = 1.0);
QColor edge();
} // namespace Knob

// The WCAG contrast ratio of `over` (possibly translucent) laid on the opaque `under`.
double contrastRatio(const QColor& over, const QColor& under);

// The palette every tab view gets from the expanded panel: the theme's
// foreground for text, its accent as the tint, and the light or dark scheme.
QPalette panelPalette(const Theme& theme);

// Gives a label (or any widget drawing its text in its foreground role) its
// own text colour, also where it lies in a scroll area.
void setTextColor(QWidget* widget, const QColor& color);

// An icon and a title side by side, vertically centred, 3 points apart.
namespace CompactLabel {
// The width the label takes with the font.
qreal width(const QString& icon, const QString& title, const QFont& font);
// Paints the label with its left edge at `left`, centred on `centerY`; the
// icon is sized for the font. Returns the width taken.
qreal paint(QPainter& painter, qreal left, qreal centerY, const QString& icon, const QString& title, const QFont& font,
    const QColor& color);
} // namespace CompactLabel

// The see-through backing of the glass top band: a dark translucent tint with
// a faint sheen. The window behind shows through where a compositor runs.
namespace GlassBackground {
void paint(QPainter& painter, const QRectF& rect);
}

} // namespace halvex
