/*
 * Connects the clips services to the notch and its tabs: it picks the services each page needs out
 * of the shared ViewContext and hands them to the new widget. A new screenshot takes another path,
 * from the service's peekChanged signal through followPeek to the view model, while
 * screenshotPeekViews supplies the factory for the strip's widget.
 */
#include "Halvex/Views/Clips/ClipsPages.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Clips/ClipsView.h"
#include "Halvex/Views/Clips/MirrorView.h"
#include "Halvex/Views/Clips/ScreenshotPeekView.h"
#include "Halvex/Views/ViewContext.h"

namespace halvex {

ClipsViewContext ClipsViewContext::from(const ViewContext& context)
{
    Services& services = context.services;
    return ClipsViewContext{ services.clips(), services.clipboard(), services.thumbnails(), context.urls,
        services.fileManager(), services.clips().preferences(), context.clock };
}

QWidget* buildClipsPage(const ViewContext& context, QWidget* parent)
{
    return new ClipsView(ClipsViewContext::from(context), context.vm, parent);
}

void clipsChosen(const ViewContext& context)
{
    context.services.clips().scan();
}

QWidget* buildMirrorPage(const ViewContext& context, QWidget* parent)
{
    return new MirrorView(context.services.camera(), parent);
}

PeekViewFactory screenshotPeekViews(const ViewContext& context)
{
    // Held by address, so each call of the factory reads the context as it is then.
    const ViewContext* shared = &context;
    return [shared](const Clip& clip, qreal notchHeight, QWidget* parent) -> QWidget* {
        return new ScreenshotPeekView(clip, ClipsViewContext::from(*shared), notchHeight, parent);
    };
}

QMetaObject::Connection followPeek(ClipsService& clips, NotchViewModel& vm)
{
    // With vm as the context object, Qt drops the connection when either side is destroyed, so the
    // captured references are not used after that.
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
