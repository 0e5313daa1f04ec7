#pragma once

#include "Halvex/Views/Clips/ClipsViewContext.h"
#include "Halvex/Views/PeekViewFactory.h"

#include <QMetaObject>

class QWidget;

namespace halvex {

class ClipsService;
class NotchViewModel;
struct ViewContext;

// The Clips tab's page, and what choosing the tab does: a fresh scan.
QWidget* buildClipsPage(const ViewContext& context, QWidget* parent);
void clipsChosen(const ViewContext& context);
// The Mirror tab's page; the camera runs while it is on screen.
QWidget* buildMirrorPage(const ViewContext& context, QWidget* parent);
// The strip the collapsed notch shows for a new screenshot; `context` must
// outlive the factory.
PeekViewFactory screenshotPeekViews(const ViewContext& context);

// Follows the screenshot service's peek: while the notch is collapsed it shows
// under the notch; while the panel is open the toast "Screenshot saved" shows
// instead and the peek is dismissed at once; none clears the notch's peek.
QMetaObject::Connection followPeek(ClipsService& clips, NotchViewModel& vm);

} // namespace halvex
