#include "Halvex/Views/Clips/ClipsPages.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/CameraMirror.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Views/Clips/ClipsView.h"
#include "Halvex/Views/Clips/MirrorView.h"
#include "Halvex/Views/Clips/ScreenshotPeekView.h"

namespace halvex {

TabPage clipsTabPage(const ClipsViewContext& context)
{
    const ClipsViewContext* shared = &context;
    return TabPage{
        [shared](NotchViewModel& vm, QWidget* parent) -> QWidget* { return new ClipsView(*shared, vm, parent); },
        [shared] { shared->clips.scan(); },
    };
}

TabPage mirrorTabPage(CameraMirror& camera)
{
    CameraMirror* mirror = &camera;
    return TabPage{ [mirror](NotchViewModel&, QWidget* parent) -> QWidget* { return new MirrorView(*mirror, parent); },
        {} };
}

PeekViewFactory clipsPeekView(const ClipsViewContext& context)
{
    const ClipsViewContext* shared = &context;
    return [shared](const Clip& clip, qreal notchHeight, QWidget* parent) -> QWidget* {
        return new ScreenshotPeekView(clip, *shared, notchHeight, parent);
    };
}

QMetaObject::Connection followPeek(ClipsService& clips, NotchViewModel& vm)
{
    return QObject::connect(&clips, &ClipsService::peekChanged, &vm, [&clips, &vm] {
        const std::optional<Clip> peek = clips.peek();
        if (!peek) {
            vm.setPeek(std::nullopt);
            return;
        }
        if (vm.expanded()) {
            vm.showToast(QStringLiteral("Screenshot saved"));
            clips.dismissPeek();
            return;
        }
        vm.setPeek(peek);
    });
}

} // namespace halvex
