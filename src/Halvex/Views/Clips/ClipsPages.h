#pragma once

#include "Halvex/Views/Clips/ClipsViewContext.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/TabPages.h"

#include <QMetaObject>

namespace halvex {

class CameraMirror;
class ClipsService;
class NotchViewModel;

// The Clips tab: its view, and a scan each time the tab is chosen.
TabPage clipsTabPage(const ClipsViewContext& context);
// The Mirror tab; the camera runs while its view is on screen.
TabPage mirrorTabPage(CameraMirror& camera);
// The strip the collapsed notch shows for a new screenshot.
PeekViewFactory clipsPeekView(const ClipsViewContext& context);

// Follows the screenshot service's peek: while the notch is collapsed it shows
// under the notch; while the panel is open the toast "Screenshot saved" shows
// instead and the peek is dismissed at once; none clears the notch's peek.
QMetaObject::Connection followPeek(ClipsService& clips, NotchViewModel& vm);

} // namespace halvex
