/*
 * Renders panel tabs and onboarding pages to PNG files and checks their names, order, sizes and
 * some pixels, as well as the state left behind. The fixture builds the services over a fake
 * platform and a manual clock inside a temporary home. Its render() passes the options to
 * Snapshot::renderThemes, which returns the paths it wrote; the tests compare those names and load
 * the images back. Several tests also check that a picture of a special state, such as a running
 * focus session, leaves the services as they were.
 */
#include "Halvex/App/Snapshot.h"

#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/AmbientPlayer.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Views/TabTable.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/SnapshotRows.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Drops the folder but keeps the order, so comparing the result also checks the order in which
// images are reported.
QStringList names(const std::vector<QString>& paths)
{
    QStringList result;
    for (const QString& path : paths)
        result << QFileInfo(path).fileName();
    return result;
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result << QString::fromUtf8(item);
    return result;
}

// The members are built top to bottom, and the services, view model and context hold on to earlier
// ones, so keep this order when adding a member.
class SnapshotTest : public ::testing::Test {
protected:
    std::vector<QString> render(const Snapshot::Options& options)
    {
        // The context goes in as a callable, not a value, so that a mode without the panel can
        // leave it uncalled.
        return Snapshot::renderThemes(
            folder, vm, [this]() -> const ViewContext& { return context; }, options);
    }

    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    NotchViewModel vm{ prefs, scheduler };
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); },
        home.path() / "data", nullptr, urls, std::nullopt, QStringLiteral("1.0"), test::fakePlatformProviders() } };
    ViewContext context{ vm, services };
    // Neither of these two levels is made by the fixture, so rendering has to create the whole
    // path.
    QString folder = QString::fromStdString((home.path() / "shots" / "deeper").string());
};

TEST_F(SnapshotTest, TabAndThemeLists)
{
    struct TabCase {
        std::optional<QString> value;
        std::vector<NotchTab> tabs;
    };
    // An absent value means the default pair, while a present but empty one means no tabs. Names
    // must match exactly: "tasks, settings" splits into "tasks" and " settings", and the leading
    // space makes the second unknown. Empty pieces are dropped and repeats are kept, so
    // ",home,,home," gives home twice. The word "all" counts only as the entire value; in
    // "all,home" it is just another unknown name.
    const TabCase tabCases[] = {
        { std::nullopt, { NotchTab::tasks, NotchTab::settings } },
        { QStringLiteral("notes,focus,bogus"), { NotchTab::notes, NotchTab::focus } },
        { QStringLiteral("tasks, settings"), { NotchTab::tasks } },
        { QStringLiteral("Tasks"), {} },
        { QString(), {} },
        { QStringLiteral(",home,,home,"), { NotchTab::home, NotchTab::home } },
        { QStringLiteral("all"), NotchTabs::all() },
        { QStringLiteral("all,home"), { NotchTab::home } },
    };
    for (const TabCase& c : tabCases)
        EXPECT_EQ(Snapshot::tabList(c.value), c.tabs) << c.value.value_or(QStringLiteral("(absent)")).toStdString();

    struct ThemeCase {
        std::optional<QString> value;
        QStringList ids;
    };
    // Themes come back in the order of the full list, not in the order asked for: "sand,paper"
    // gives paper first. As with tabs, case matters and an empty value selects none.
    const ThemeCase themeCases[] = {
        { std::nullopt, list({ "midnight", "graphite", "ocean", "forest", "sunset", "lavender", "paper", "sand" }) },
        { QStringLiteral("sand,paper"), list({ "paper", "sand" }) },
        { QStringLiteral("Sand"), {} },
        { QString(), {} },
    };
    for (const ThemeCase& c : themeCases) {
        QStringList ids;
        for (const Theme& theme : Snapshot::themeList(c.value))
            ids << theme.id;
        EXPECT_EQ(ids, c.ids) << c.value.value_or(QStringLiteral("(absent)")).toStdString();
    }
}

TEST_F(SnapshotTest, WritesOneImageOfThePanelSizePerThemeAndTab)
{
    const auto written = render({});
    QStringList expected;
    // Themes form the outer loop and tabs the inner one, so both images of a theme stand together.
    for (const Theme& theme : Theme::all())
        expected << theme.id + QStringLiteral("-tasks.png") << theme.id + QStringLiteral("-settings.png");
    EXPECT_EQ(names(written), expected);
    // Eight themes times the two default tabs. Counting the folder's files also catches an image
    // written but not reported.
    EXPECT_EQ(QDir(folder).entryList({ QStringLiteral("*.png") }, QDir::Files).size(), 16);
    for (const QString& path : written) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(700, 420)) << path.toStdString();
    }
    // Rendering drives the view model itself and leaves it expanded, on the last tab drawn.
    EXPECT_TRUE(Snapshot::active());
    EXPECT_TRUE(vm.expanded());
    EXPECT_EQ(vm.notchSize(), QSizeF(185, 32));
    EXPECT_EQ(vm.tab(), NotchTab::settings);

    // Black band at the top, the theme's bottom colour at the bottom, and
    // transparency outside the shape's ears and bottom corners.
    const QImage ocean(QDir(folder).filePath(QStringLiteral("ocean-tasks.png")));
    // In a 700 by 420 image, x = 350 is the middle and y = 417 is the third row from the bottom.
    // The points at x = 2 and x = 16 lie outside the outline, the one at x = 50 inside it.
    EXPECT_EQ(ocean.pixelColor(350, 5).rgb(), QColor(0, 0, 0).rgb());
    EXPECT_EQ(ocean.pixelColor(350, 417).rgb(), QColor(14, 58, 90).rgb());
    EXPECT_EQ(ocean.pixelColor(2, 200).alpha(), 0);
    EXPECT_EQ(ocean.pixelColor(16, 418).alpha(), 0);
    EXPECT_EQ(ocean.pixelColor(50, 200).alpha(), 255);
}

// The images of further states come only when asked for, and each shows the
// theme its name gives, also as the chosen one in Settings.
TEST_F(SnapshotTest, ExtraImagesOnlyWhenAskedForEachInItsOwnTheme)
{
    // The chosen theme is deliberately not one of those rendered, so a theme left switched after
    // rendering would show in the last check.
    services.themes().setThemeID(QStringLiteral("midnight"));
    const Snapshot::Options plain{ QStringLiteral("settings,agents,focus"), QStringLiteral("paper,sand"), false };
    EXPECT_EQ(names(render(plain)),
        list({ "paper-settings.png", "paper-agents.png", "paper-focus.png", "sand-settings.png", "sand-agents.png",
            "sand-focus.png" }));

    Snapshot::Options extras = plain;
    extras.extras = true;
    const auto written = render(extras);
    // The full-height Settings image follows the tabs of its own theme, the connect screens come
    // after all themes, and the running focus image is made once, for the first theme.
    EXPECT_EQ(names(written),
        list({ "paper-settings.png", "paper-agents.png", "paper-focus.png", "paper-settings-full.png",
            "sand-settings.png", "sand-agents.png", "sand-focus.png", "sand-settings-full.png",
            "paper-agents-connect.png", "sand-agents-connect.png", "paper-focus-running.png" }));
    for (const char* theme : { "paper", "sand" }) {
        // The whole Settings tab, laid out at its full height, on the theme's own background.
        const QImage full(QDir(folder).filePath(QStringLiteral("%1-settings-full.png").arg(QLatin1String(theme))));
        EXPECT_EQ(full.width(), 700) << theme;
        EXPECT_GT(full.height(), 300) << theme;
        const Theme& drawn = Snapshot::themeList(QString::fromLatin1(theme)).front();
        const QColor bottom = full.pixelColor(full.width() / 2, full.height() - 2);
        EXPECT_LE(std::abs(bottom.red() - drawn.bottom.red()) + std::abs(bottom.green() - drawn.bottom.green())
                + std::abs(bottom.blue() - drawn.bottom.blue()),
            6)
            << theme;
    }
    EXPECT_EQ(services.themes().themeID(), QStringLiteral("midnight")) << "the user's choice is kept";
}

TEST_F(SnapshotTest, SizesFollowThePanelSizeAndFiltersApply)
{
    // The size is set before rendering because the image takes its dimensions from the view model:
    // 800 by 500 here, 660 by 370 for compact, against 700 by 420 by default.
    vm.setPanelSize(PanelSize::large);
    const auto large = render({ QStringLiteral("notes"), QStringLiteral("sand,paper"), false });
    EXPECT_EQ(names(large), list({ "paper-notes.png", "sand-notes.png" }));
    EXPECT_EQ(QImage(large.front()).size(), QSize(800, 500));

    vm.setPanelSize(PanelSize::compact);
    const auto compact = render({ QStringLiteral("home"), QStringLiteral("midnight"), false });
    ASSERT_EQ(compact.size(), 1u);
    EXPECT_EQ(QImage(compact.front()).size(), QSize(660, 370));
}

TEST_F(SnapshotTest, AgentsTabAlsoRendersItsConnectScreen)
{
    // The fourth option turns the extras on. Only the agents tab gains an image from it here;
    // notes has none.
    const auto written = render({ QStringLiteral("agents,notes"), QStringLiteral("paper,sand"), false, true });
    EXPECT_EQ(names(written),
        list({ "paper-agents.png", "paper-notes.png", "sand-agents.png", "sand-notes.png", "paper-agents-connect.png",
            "sand-agents-connect.png" }));
    for (const QString& path : written)
        EXPECT_EQ(QImage(path).size(), QSize(700, 420)) << path.toStdString();
}

TEST_F(SnapshotTest, FocusAndInsightsRenderAndOneImageShowsARunningSessionThatIsNotKept)
{
    const auto written = render({ QStringLiteral("focus,insights"), QStringLiteral("ocean,paper"), false, true });
    EXPECT_EQ(names(written),
        list({ "ocean-focus.png", "ocean-insights.png", "paper-focus.png", "paper-insights.png",
            "ocean-focus-running.png" }));
    const QImage idle(QDir(folder).filePath(QStringLiteral("ocean-focus.png")));
    const QImage running(QDir(folder).filePath(QStringLiteral("ocean-focus-running.png")));
    EXPECT_EQ(running.size(), QSize(700, 420));
    // The images must differ, or the session was never drawn. The checks below then show that it
    // existed for the picture alone: the timer is idle, no session was stored and no sound is
    // playing.
    EXPECT_NE(idle, running);
    EXPECT_EQ(services.focus().state(), FocusTimer::State::idle);
    EXPECT_TRUE(services.store().data().focusSessions.empty());
    EXPECT_FALSE(services.ambient().isPlaying());
}

TEST_F(SnapshotTest, EmptyTabListWritesNothingButCreatesTheFolder)
{
    // The empty string selects no tabs, unlike an absent value, which would bring the default
    // pair.
    EXPECT_TRUE(render({ QString(), std::nullopt, false }).empty());
    EXPECT_TRUE(QDir(folder).exists());
}

// What checks the images learns every tab from the list written beside them.
TEST_F(SnapshotTest, AllTabsAreRenderedAndListedBesideTheImages)
{
    const auto written = render({ QStringLiteral("all"), QStringLiteral("paper"), false });
    QStringList ids;
    QStringList images;
    // The expected names come from the tab table, so a newly added tab is covered without touching
    // this test.
    for (const TabDescriptor& row : tabTable()) {
        ids << row.rawValue;
        images << QStringLiteral("paper-") + row.rawValue + QStringLiteral(".png");
    }
    EXPECT_EQ(names(written), images);
    QFile list(QDir(folder).filePath(QStringLiteral("tabs.txt")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(list.readAll()), ids.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // A later run for fewer tabs lists only those.
    render({ QStringLiteral("notes"), QStringLiteral("paper"), false });
    // QFile refuses to open a file that is already open, and a fresh open starts at the beginning
    // and reads the rewritten list.
    list.close();
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("notes\n"));
}

TEST_F(SnapshotTest, OnboardingModeRendersOnlyThePagesAndNeverAsksForThePanel)
{
    bool asked = false;
    // Each page pairs the number used in its file name with a function that builds its widget.
    // Numbers may have gaps: 0 and 4 give onboarding-0.png and onboarding-4.png.
    const std::vector<Snapshot::OnboardingPage> pages = {
        { 0, [] { return new QLabel(QStringLiteral("Welcome")); } },
        { 4, [] { return new QLabel(QStringLiteral("Done")); } },
        { 9, [] { return static_cast<QWidget*>(nullptr); } }, // a page that cannot be built is skipped
    };
    Snapshot::Options options;
    options.onboarding = true;
    const auto written = Snapshot::renderThemes(
        folder, vm,
        [&]() -> const ViewContext& {
            asked = true;
            return context;
        },
        options, pages);
    EXPECT_FALSE(asked);
    EXPECT_EQ(names(written), list({ "onboarding-0.png", "onboarding-4.png" }));
    EXPECT_FALSE(QImage(written.front()).isNull());
}

TEST(SnapshotMusicTest, TheInertPlayerIsShownPlayingAndPaused)
{
    test::TempHome home;
    ManualScheduler idle;
    Services services(ServiceEnvironment::inert(idle));
    // Uses the preferences of the services' own environment, so the view model and the services
    // share one set.
    NotchViewModel vm(services.environment().preferences, idle);
    ViewContext context(vm, services);
    const QString folder = QString::fromStdString((home.path() / "shots").string());
    const auto written = Snapshot::renderThemes(folder, vm, [&]() -> const ViewContext& { return context; },
        { QStringLiteral("music"), QStringLiteral("paper"), false, true });
    EXPECT_EQ(names(written), list({ "paper-music.png", "paper-music-paused.png" }));
    ASSERT_EQ(written.size(), 2U);
    EXPECT_NE(QImage(written[0]), QImage(written[1])) << "the play button turns into a pause button";
    // The paused image is drawn last, yet the player must still report playing afterwards.
    EXPECT_TRUE(services.media().isPlaying());
}

TEST_F(SnapshotTest, UnwritableFolderWritesNothingAndDoesNotFail)
{
    // Linux lets nobody create folders directly under /proc, not even root, so this fails whoever
    // runs the test.
    folder = QStringLiteral("/proc/orvane-cannot-write-here");
    EXPECT_TRUE(render({ QStringLiteral("tasks"), QStringLiteral("paper"), false }).empty());
}

TEST_F(SnapshotTest, ExistingFilesAreReplaced)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("paper-tasks.png"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // This filler is no image, so the size read below can only come from a newly written file.
    old.write(QByteArray(100000, 'x'));
    old.close();
    render({ QStringLiteral("tasks"), QStringLiteral("paper"), false });
    EXPECT_EQ(QImage(path).size(), QSize(700, 420));
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// A task list longer than the panel used to be squashed into rows a few
// pixels high in a snapshot, while the panel itself lays it out right.
TEST_F(SnapshotTest, ALongTaskListKeepsItsRowsAsInThePanel)
{
    for (int i = 1; i <= 40; ++i)
        services.store().addTask(QStringLiteral("Inbox task %1 of a list longer than the panel").arg(i));
    // renderPanel is called directly here, so the test sets the notch size, expansion and tab
    // itself.
    vm.setNotchSize({ 185, 32 });
    vm.setExpanded(true);
    vm.setTab(NotchTab::tasks);
    const QImage image = Snapshot::renderPanel(context, Theme::all().front()); // midnight, a dark theme
    ASSERT_EQ(image.size(), QSize(700, 420));
    const std::vector<test::TextBand> rows = test::taskTitleBands(image);
    EXPECT_TRUE(test::rowsStandApart(rows)) << rows.size() << " rows";
}

} // namespace
} // namespace halvex
