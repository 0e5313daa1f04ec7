/*
 * Builds the panel host on fake screens, pointer, window system and compositor watch, and checks
 * what it joins together: the controller, the root view, the shared LiveActivity and the services.
 * Other tests go without a host and build tab pages or header figures straight from the services.
 * The last renders snapshots and checks that the user's document stays untouched. Each test that
 * needs services builds them from the fixture's environment().
 */
#include "Halvex/App/NotchPanelHost.h"

#include "Halvex/Views/NotchRootView.h"
#include "Halvex/Views/TabTable.h"
#include "Halvex/Views/TodayStats.h"

#include "Halvex/App/Snapshot.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Notes/NoteEditor.h"
#include "Halvex/Views/Notes/NotesView.h"
#include "Halvex/Views/Tasks/TasksView.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCompositorWatch.h"
#include "support/fakes/FakePanelWindowSystem.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakePointerSource.h"
#include "support/fakes/FakeScreenSource.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QDir>
#include <QImage>

#include <filesystem>

#include <gtest/gtest.h>

namespace halvex {
namespace {

class NotchPanelHostTest : public ::testing::Test {
protected:
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ Date{} + std::chrono::hours(24 * 20000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    // The environment refers to the fixture's members, so services built from it must not outlive
    // the fixture; tests keep them as locals.
    ServiceEnvironment environment()
    {
        return ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); },
            home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"),
            test::fakePlatformProviders() };
    }
};

TEST_F(NotchPanelHostTest, RunsTheControllerAndPassesExpansionsOn)
{
    Services services(environment());
    NotchViewModel vm(prefs, scheduler);
    auto screens = std::make_unique<FakeScreenSource>(
        std::vector<ScreenInfo>{ { QStringLiteral("main"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800) } });
    LiveActivity activity;
    NotchPanelHost host(vm, services, activity, prefs,
        NotchPlatform{ std::move(screens), std::make_unique<FakePointerSource>(),
            std::make_unique<FakePanelWindowSystem>(), std::make_unique<FakeCompositorWatch>() });
    int expansions = 0;
    // Set before the first expand(), which has to report through it exactly once.
    host.onExpand = [&] { ++expansions; };
    host.expand(true);
    EXPECT_TRUE(vm.expanded());
    EXPECT_EQ(expansions, 1);
    // The panel is open at this point, so the toggle closes it. bringToFront() then has to leave a
    // visible panel, though a collapsed one.
    host.toggleFromHotkey(Activation{});
    EXPECT_FALSE(vm.expanded());
    host.bringToFront();
    EXPECT_TRUE(host.controller().panel().isVisible());
    // No display has a notch here: the stand-in area is 180 x 24.
    EXPECT_EQ(vm.notchSize(), QSizeF(180, 24));
}

TEST_F(NotchPanelHostTest, TheControllerAndTheCollapsedNotchReadTheSameActivity)
{
    Services services(environment());
    NotchViewModel vm(prefs, scheduler);
    LiveActivity activity;
    NotchPanelHost host(vm, services, activity, prefs,
        NotchPlatform{ std::make_unique<FakeScreenSource>(std::vector<ScreenInfo>{
                           { QStringLiteral("main"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800) } }),
            std::make_unique<FakePointerSource>(), std::make_unique<FakePanelWindowSystem>(),
            std::make_unique<FakeCompositorWatch>() });
    // Compared by address: a copy would miss the source set on activity further down.
    EXPECT_EQ(&host.activity(), &activity);
    auto* root = qobject_cast<NotchRootView*>(host.controller().panel().content());
    ASSERT_NE(root, nullptr);
    root->setAnimated(false);

    // The area that takes pointer events is the drawn notch and 4 points around it.
    const qreal quiet = host.controller().activeRect().width();
    // The margin of 4 lies on both sides, hence 8: a drawn width of 192 goes with an active width
    // of 200.
    EXPECT_EQ(root->targetLook().size.width(), quiet - 8);
    activity.focus = [] { return FocusActivity{ FocusState::running, QStringLiteral("24:59") }; };
    // Replacing the source tells nobody; announce() makes the controller and the root view read it
    // again. Both must widen together, or the drawn notch and the area that takes the pointer
    // would drift apart.
    activity.announce();
    EXPECT_GT(host.controller().activeRect().width(), quiet);
    EXPECT_EQ(root->targetLook().size.width(), host.controller().activeRect().width() - 8);
}

// Without a compositing manager the window shows only the notch as the root
// view draws it, collapsed or expanded; with one, all of it (its clear parts
// are clear then).
TEST_F(NotchPanelHostTest, WithoutACompositorTheWindowShowsOnlyTheNotchAsDrawn)
{
    Services services(environment());
    NotchViewModel vm(prefs, scheduler);
    LiveActivity activity;
    auto windowsOwned = std::make_unique<FakePanelWindowSystem>();
    auto compositorOwned = std::make_unique<FakeCompositorWatch>(false);
    // Taken before the fakes move into the host, which owns them from then on; the pointers are
    // good only while the host lives.
    FakePanelWindowSystem* windows = windowsOwned.get();
    FakeCompositorWatch* compositor = compositorOwned.get();
    NotchPanelHost host(vm, services, activity, prefs,
        NotchPlatform{ std::make_unique<FakeScreenSource>(std::vector<ScreenInfo>{
                           { QStringLiteral("main"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800) } }),
            std::make_unique<FakePointerSource>(), std::move(windowsOwned), std::move(compositorOwned) });
    auto* root = qobject_cast<NotchRootView*>(host.controller().panel().content());
    ASSERT_NE(root, nullptr);
    // Without animation the region can be checked right after each change, not partway through a
    // transition.
    root->setAnimated(false);

    // The collapsed notch: 192 x 24 at the top centre of the 1040-wide window,
    // its body 12 narrower than its top edge.
    ASSERT_TRUE(windows->visibleRegion.has_value());
    // In window coordinates 520 is the middle of 1040, so the notch spans x 424 to 615. The body
    // starts 6 further in, at 430, and is 180 wide; the point at x 426, y 20 lies between the two
    // edges and must be cut away.
    const QRect collapsed(520 - 96, 0, 192, 24);
    EXPECT_TRUE(collapsed.contains(windows->visibleRegion->boundingRect()));
    EXPECT_TRUE(windows->visibleRegion->contains(QRect(collapsed.left() + 6, 12, 180, 1))); // the body, across
    EXPECT_FALSE(windows->visibleRegion->contains(QPoint(collapsed.left() + 2, 20))); // beside it, under the ear
    EXPECT_FALSE(windows->visibleRegion->contains(QPoint(520, 200)));

    host.expand(true);
    // The same check for the open notch: x 170 to 869, with the body 14 further in on each side,
    // 700 - 28 = 672 wide. The point at x 174, y 300 is beside the body.
    const QRect expanded(520 - 350, 0, 700, 420);
    EXPECT_TRUE(expanded.contains(windows->visibleRegion->boundingRect()));
    EXPECT_TRUE(windows->visibleRegion->contains(QRect(expanded.left() + 14, 200, 672, 1)));
    EXPECT_FALSE(windows->visibleRegion->contains(QPoint(expanded.left() + 4, 300)));
    compositor->setActive(true);
    // No value means no restriction, unlike an empty region, which would show nothing.
    EXPECT_FALSE(windows->visibleRegion.has_value());
}

TEST_F(NotchPanelHostTest, HeaderFiguresComeFromTheDocument)
{
    Services services(environment());
    NotchViewModel vm(prefs, scheduler);
    // Made once and used before and after the change: the figures are worked out from the store at
    // each call.
    const ViewContext context(vm, services);
    EXPECT_EQ(todayStats(context), TodayStats{});
    int changes = 0;
    // As the connection's context it ends the connection when destroyed, which happens before
    // changes and services go.
    QObject receiver;
    QObject::connect(&services.store(), &AppStore::dataChanged, &receiver, [&] { ++changes; });
    // Stamped with the fixture's clock, so the session belongs to the day the figures are for.
    services.store().logFocus(FocusSession{ clock.now(), 1800, QString() });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(todayStats(context).focusSeconds, 1800);
}

TEST_F(NotchPanelHostTest, TheNotesTabShowsTheNotesOfTheServices)
{
    Services services(environment());
    const TabDescriptor* page = &NotchTabs::descriptor(NotchTab::notes);
    ASSERT_TRUE(page->build);
    NotchViewModel vm(prefs, scheduler);
    // Owns the page that build() returns. Declared after services and vm, so the page is destroyed
    // before what it refers to.
    QWidget parent;
    auto* notes = qobject_cast<NotesView*>(page->build(ViewContext(vm, services), &parent));
    ASSERT_TRUE(notes);
    // Set after the page was built, so the editor must follow the store and not just read it once.
    services.store().setNote(QStringLiteral("from the store"), clock.now());
    EXPECT_EQ(notes->editor()->text(), QStringLiteral("from the store"));
}

TEST_F(NotchPanelHostTest, TheTasksTabShowsTheTasksView)
{
    Services services(environment());
    const TabDescriptor* page = &NotchTabs::descriptor(NotchTab::tasks);
    ASSERT_TRUE(page->build);
    NotchViewModel vm(prefs, scheduler);
    QWidget parent;
    EXPECT_NE(qobject_cast<TasksView*>(page->build(ViewContext(vm, services), &parent)), nullptr);
}

TEST_F(NotchPanelHostTest, SnapshotsLeaveTheUsersDocumentAlone)
{
    // The user's document, as a running program wrote it.
    const std::filesystem::path data = Paths::dataFolder() / "data.json";
    ASSERT_TRUE(FileIO::createFolders(Paths::dataFolder()));
    // Kept byte for byte for the comparison below, where even a change of spacing would show.
    const QByteArray document
        = QByteArrayLiteral("{\n  \"focusSessions\" : [],\n  \"notes\" : {},\n  \"tasks\" : [],\n  "
                            "\"voiceMemos\" : []\n}");
    ASSERT_TRUE(FileIO::writeAtomically(data, std::string_view(document.constData(), document.size())));
    // Catches a rewrite with identical bytes, which comparing the contents would miss.
    const auto before = std::filesystem::last_write_time(data);

    const QString folder = QString::fromStdString((home.path() / "shots").string());
    NotchViewModel vm(prefs, scheduler);
    // These limit the run to one tab and one theme, hence the single file ocean-tasks.png. They
    // are unset afterwards because the environment is shared with later tests in this process.
    qputenv("HALVEX_SNAPSHOT_TABS", "tasks");
    qputenv("HALVEX_SNAPSHOT_THEMES", "ocean");
    renderSnapshots(folder, vm);
    qunsetenv("HALVEX_SNAPSHOT_TABS");
    qunsetenv("HALVEX_SNAPSHOT_THEMES");

    // A missing or unreadable file loads as a null image of size 0 x 0, so the size also proves
    // that the picture was written.
    EXPECT_EQ(QImage(QDir(folder).filePath(QStringLiteral("ocean-tasks.png"))).size(), QSize(700, 420));
    EXPECT_EQ(FileIO::readFile(data).bytes, std::string(document.constData(), document.size()));
    EXPECT_EQ(std::filesystem::last_write_time(data), before);
    // data.json is the one entry allowed: a backup or temporary file left beside it would raise
    // the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Paths::dataFolder()), {}), 1);
}

} // namespace
} // namespace halvex
