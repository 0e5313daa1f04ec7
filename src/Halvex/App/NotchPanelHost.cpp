#include "Halvex/App/NotchPanelHost.h"

#include "Halvex/App/Snapshot.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Calendar/CalendarStoreInert.h"
#include "Halvex/Platform/Desktop/AutostartLoginItem.h"
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/Clips/ClipsPages.h"
#include "Halvex/Views/Clips/ClipsSnapshot.h"
#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/Onboarding/OnboardingView.h"
#include "Halvex/Views/TabTable.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QDir>

#include <algorithm>

namespace halvex {

NotchPanelHost::NotchPanelHost(
    NotchViewModel& vm, Services& services, LiveActivity& activity, Preferences& preferences, NotchPlatform platform)
    : m_activity(activity), m_context(vm, services)
{
    auto* root = new NotchRootView(m_context, m_activity, tabTable(), screenshotPeekViews(m_context));
    // Without a compositing manager the views keep what they draw inside the notch.
    if (CompositorWatch* compositor = platform.compositor.get()) {
        ViewEnvironment::setComposited(root, compositor->isActive());
        QObject::connect(compositor, &CompositorWatch::changed, root,
            [root](bool active) { ViewEnvironment::setComposited(root, active); });
    }
    m_controller = std::make_unique<NotchController>(
        root, vm, [&activity] { return activity.isLive(); }, preferences, std::move(platform), m_context.scheduler);
    // The collapsed notch widens and narrows with the activity; so does the
    // area that takes pointer events.
    NotchController* controller = m_controller.get();
    QObject::connect(
        &activity, &LiveActivity::changed, controller, [controller] { controller->updateMouseTransparency(); });
    m_controller->onExpand = [this] {
        if (onExpand)
            onExpand();
    };
    m_controller->onQuit = [this] {
        if (onQuit)
            onQuit();
    };
    m_controller->onContextMenu = [this](QPoint at) {
        if (onContextMenu)
            onContextMenu(at);
    };
    // Without a compositing manager only what the root view draws shows.
    QObject::connect(root, &NotchRootView::drawnRegionChanged, controller,
        [root, controller] { controller->setDrawnRegion(root->drawnRegion()); });
    controller->setDrawnRegion(root->drawnRegion());
}

NotchPanelHost::~NotchPanelHost()
{
    // The window and its views go before what they show.
    m_controller.reset();
}

NotchPanelFactory NotchPanelHost::factory()
{
    return [](NotchViewModel& vm, Services& services, LiveActivity& activity) {
        return std::make_unique<NotchPanelHost>(
            vm, services, activity, Preferences::standard(), NotchPlatform::forDisplay());
    };
}

void renderSnapshots(const QString& folder, NotchViewModel& vm)
{
    const Snapshot::Options options = Snapshot::Options::fromEnvironment();
    // Never advanced: no save, check or other delayed work of this container
    // runs, so a running program's document is read and never written.
    ManualScheduler idle;
    // Sample screenshots and copies for the Clips tab, in a folder and
    // preferences of their own.
    std::optional<ClipsSnapshotFixture> clips;
    std::unique_ptr<Services> services;
    std::optional<ViewContext> context;
    auto panel = [&]() -> const ViewContext& {
        services = std::make_unique<Services>(ServiceEnvironment::inert(idle));
        context.emplace(vm, *services);
        clips.emplace();
        clips->show(*services, context->now());
        idle.runPosted(); // answers from other threads; no delayed work
        return *context;
    };
    // The onboarding pages read the login entry and the stored consents but
    // change nothing, never ask the notification service and never connect.
    AutostartLoginItem login = AutostartLoginItem::standard();
    const std::unique_ptr<EventStore> events = InertCalendar::events();
    const std::unique_ptr<ReminderStore> reminders = InertCalendar::reminders();
    const OnboardingSources sources{ idle, &login, nullptr, [] {}, &Preferences::standard(), events.get(),
        reminders.get() };
    std::vector<Snapshot::OnboardingPage> pages;
    for (int n = 0; n < OnboardingView::pageCount; ++n) {
        pages.push_back({ n, [&sources, n]() -> QWidget* {
                             return new OnboardingView(
                                 static_cast<OnboardingPage>(n), [] {}, sources);
                         } });
    }
    Snapshot::renderThemes(folder, vm, panel, options, pages);
    // The Clips tab shows one section at a time: with the extras, its
    // clipboard section as "<theme>-clips-clipboard.png" beside the screenshots.
    const std::vector<NotchTab> tabs = Snapshot::tabList(options.tabs);
    if (!options.extras || !clips || std::find(tabs.begin(), tabs.end(), NotchTab::clips) == tabs.end())
        return;
    clips->chooseSection(QStringLiteral("clipboard"));
    vm.setTab(NotchTab::clips);
    for (const Theme& theme : Snapshot::themeList(options.themes))
        Snapshot::renderPanel(*context, theme)
            .save(QDir(folder).filePath(QStringLiteral("%1-clips-clipboard.png").arg(theme.id)), "PNG");
}

} // namespace halvex
