#include "Halvex/App/NotchPanelHost.h"

#include "Halvex/App/Snapshot.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/TabTable.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

namespace halvex {

NotchPanelHost::NotchPanelHost(NotchViewModel& vm, Services& services, std::function<bool()> liveActivity,
    Preferences& preferences, NotchPlatform platform)
    : m_context(vm, services)
{
    auto* root = new NotchRootView(m_context, m_activity, tabTable());
    m_controller = std::make_unique<NotchController>(
        root, vm, std::move(liveActivity), preferences, std::move(platform), m_context.scheduler);
    m_controller->onExpand = [this] {
        if (onExpand)
            onExpand();
    };
}

NotchPanelHost::~NotchPanelHost()
{
    // The window and its views go before the activity and pages they show.
    m_controller.reset();
}

NotchPanelFactory NotchPanelHost::factory()
{
    return [](NotchViewModel& vm, Services& services, std::function<bool()> liveActivity) {
        return std::make_unique<NotchPanelHost>(
            vm, services, std::move(liveActivity), Preferences::standard(), NotchPlatform::forDisplay());
    };
}

void renderSnapshots(const QString& folder, NotchViewModel& vm)
{
    const Snapshot::Options options = Snapshot::Options::fromEnvironment();
    // Never advanced: no save, check or other delayed work of this container
    // runs, so a running program's document is read and never written.
    ManualScheduler idle;
    std::unique_ptr<Services> services;
    std::optional<ViewContext> context;
    auto panel = [&]() -> const ViewContext& {
        services = std::make_unique<Services>(ServiceEnvironment::inert(idle));
        context.emplace(vm, *services);
        return *context;
    };
    Snapshot::renderThemes(folder, vm, panel, options);
}

} // namespace halvex
