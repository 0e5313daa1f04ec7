#pragma once

#include "Halvex/Services/Theme.h"

#include <QEvent>
#include <QFont>

class QWidget;

namespace halvex {

// The values a widget inherits from its ancestors, like an environment: the
// current theme (Midnight where no ancestor sets one) and the text scale (1.0
// where none is set). Only the notch's root view sets them; every other view
// reads them. Changing a value repaints the subtree and sends each widget in it
// an event of type ViewEnvironment::changedEvent() so that it can refresh fonts
// or colours it keeps.
namespace ViewEnvironment {

Theme theme(const QWidget* widget);
double textScale(const QWidget* widget);

void setTheme(QWidget* widget, const Theme& theme);
void setTextScale(QWidget* widget, double scale);

// Whether the views are drawn into a still image rather than on screen (the
// snapshot mode): a scrolling view then lays out its whole height instead.
// False where no ancestor sets it.
bool rendersStill(const QWidget* widget);
void setRendersStill(QWidget* widget, bool still);

// Whether a compositing manager blends the panel's windows with what lies
// below them; without one their clear parts show black, so a view keeps what
// it draws inside the panel's shape. True where no ancestor sets it.
bool composited(const QWidget* widget);
void setComposited(QWidget* widget, bool composited);

QEvent::Type changedEvent();

} // namespace ViewEnvironment

// The typefaces a scaled font can take.
enum class FontDesign { standard, serif, rounded, monospaced };

// The system font of `size * scale` points with the weight and design: the
// one way views size their text, so that the text-size preference reaches it.
// A point is a logical pixel here, like every other length of the interface.
QFont scaledFont(
    double size, double scale, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);
// The size of a font in the interface's points (logical pixels).
double fontSizeInPoints(const QFont& font);
// The same, scaled by the text scale of the widget's environment.
QFont scaledFont(
    const QWidget* widget, double size, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

} // namespace halvex
