#include "Halvex/App/NotchPanelHost.h"

#include "Halvex/App/Snapshot.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/Notes/NotesView.h"
#include "Halvex/Views/Tasks/TasksPage.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

namespace halvex {

PanelContext panelContext(Services& services)
{
    PanelContext context;
    // Each tab's page joins here when its view exists; until then the tab is empty.
    // No calendar is read yet, so "Plan my day" sees no busy time.
    context.pages.set(NotchTab::tasks, tasksTabPage(services.store()));
    context.pages.set(NotchTab::notes, notesTabPage(services.store(), services.recorder(), services.voicePlayer()));
    AppStore* store = &services.store();
    context.todayStats = [store] { return todayStats(store->data(), Clock::system().now(), Calendar::current()); };
    context.onDocumentChanged = [store](QObject* receiver, std::function<void()> f) {
        QObject::connect(store, &AppStore::dataChanged, receiver, [f = std::move(f)] { f(); });
    };
    return context;
}

NotchPanelHost::NotchPanelHost(NotchViewModel& vm, Services& services, std::function<bool()> liveActivity,
    Preferences& preferences, NotchPlatform platform)
    : m_context(panelContext(services))
{
    auto* root = new NotchRootView(vm, services.themes(), m_activity, m_context);
    m_controller
        = std::make_unique<NotchController>(root, vm, std::move(liveActivity), preferences, std::move(platform));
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
    PanelContext context;
    auto panel = [&]() -> const PanelContext& {
        services = std::make_unique<Services>(ServiceEnvironment::inert(idle));
        context = panelContext(*services);
        return context;
    };
    Snapshot::renderThemes(folder, vm, panel, options);
}

} // namespace halvex
