/*
 * Runs AppDelegate through start-up, onboarding, menu actions, storage trouble and quitting, with
 * fakes for the desktop and a clock moved by hand. The fixture's config() wires its own fields and
 * recording lambdas into the delegate; a test sets fields, builds a delegate, calls start() and
 * then reads the counters, the fake panel and the live activity. Scheduled work runs when a test
 * advances the scheduler, while Qt events, disk saves and the update feed are waited for
 * separately. Files sit under a temporary home, so a second delegate in one test meets what the
 * first left there.
 */
#include "Halvex/App/AppDelegate.h"
#include "Halvex/App/TrayIcon.h"

#include "Halvex/App/OnboardingWindow.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Platform/Desktop/FileManager.h"
#include "Halvex/Platform/Desktop/LoginItem.h"
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/HotKey/GlobalHotKey.h"
#include "Halvex/Platform/Process/DataFolderLock.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/FeedServer.h"
#include "Halvex/Services/Notifier.h"
#include "Halvex/Services/UpdateChecker.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "support/HandEdit.h"
#include "support/TempDir.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakeGlobalHotKey.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/FakeNotificationServer.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace halvex {
namespace {

// Records what start-up and the menu ask of the panel.
class FakeNotchPanel final : public NotchPanel {
public:
    // Records the argument and nothing more: `onExpand` is not called from here, so tests that
    // need it call it themselves.
    void expand(bool sticky) override { expansions.push_back(sticky); }
    void toggleFromHotkey(const Activation&) override { ++toggles; }
    void showWithKeyboard(const Activation& activation) override
    {
        ++keyboardShows;
        lastActivation = activation;
    }
    void bringToFront() override { ++frontings; }
    void updateMouseTransparency() override { }

    // One entry for each call, holding its `sticky` value. Comparing with { true } therefore
    // checks the number of calls and the argument together.
    std::vector<bool> expansions;
    int toggles = 0;
    int keyboardShows = 0;
    // Holds the latest call's value only; an earlier one is overwritten.
    Activation lastActivation;
    int frontings = 0;
};

class AppDelegateTest : public ::testing::Test {
protected:
    // Makes a new configuration over the same fixture state, so a second call within a test acts
    // as the next launch with the same preferences and folders. Fields such as `onboarded` and
    // `installed` are read during this call and must be set before it, while `feed`,
    // `pressDuringLaunch` and `trayAvailable` are read later, when their lambdas run.
    AppConfig config()
    {
        // Only ever sets the flag. With `onboarded` false, a value that an earlier delegate stored
        // stays as it is.
        if (onboarded)
            prefs.setBool(QStringLiteral("onboardingDone"), true);
        return AppConfig{
            prefs,
            scheduler,
            [this] {
                // Counted inside the factory, so the number tells how many containers were really
                // built, not how often config() was called.
                ++containers;
                return std::make_unique<Services>(ServiceEnvironment{ prefs, clock, scheduler,
                    [] { return Calendar::make("UTC"); }, home.path() / "data" / "Orvane", &notifications, urls, feed,
                    QStringLiteral("1.0"), platform.providers() });
            },
            [this](NotchViewModel&, Services&, LiveActivity& live) {
                ++panels;
                // Taken by address, to let tests watch the very object that the panel is given.
                activity = &live;
                auto panel = std::make_unique<FakeNotchPanel>();
                // The caller receives ownership and the fixture keeps a plain pointer. It is good
                // only as long as that panel lives, and the next panel built replaces it.
                this->panel = panel.get();
                return panel;
            },
            [this](std::function<void()> action) {
                // Copied before the move below, which would otherwise leave nothing for the test
                // to call.
                hotKeyAction = action;
                if (pressDuringLaunch)
                    action(); // a press that arrives before the app has started
                return std::make_unique<FakeGlobalHotKey>(std::move(action));
            },
            login,
            files,
            home.path() / "data" / "Orvane",
            installed,
            [this](const QString& message, const QString& informative) {
                alerts.push_back({ message, informative });
            },
            [this]() -> NotificationServer& { return notifications; },
            calendarReport,
            {},
            [this](int status) { quitStatus = status; },
            [this] { return trayAvailable; },
        };
    }

    // Members are built in this order and destroyed in reverse: `prefs` needs the path from
    // `home`, and `scheduler` takes the address of `clock`. A delegate local to a test body is
    // gone before any of them.
    test::TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    // A fixed starting time keeps results, such as the rescue file's name, independent of when the
    // tests run.
    ManualClock clock{ dateFromUnixSeconds(1773133200) };
    ManualScheduler scheduler{ &clock };
    FakeNotificationServer notifications;
    FakeUrlOpener urls;
    FakeLoginItem login;
    test::FakePlatform platform;
    FakeFileManager files;
    // Empty means that the services get no update feed. The update test fills it before start().
    std::optional<QUrl> feed;
    bool installed = true;
    bool pressDuringLaunch = false;
    // The user has finished the onboarding before.
    bool onboarded = true;
    // Left empty, it stands for a build without a calendar report, and asking for that report then
    // ends with status 1.
    std::function<void(const QString&, std::function<void(std::optional<QString>)>)> calendarReport;

    int containers = 0;
    int panels = 0;
    // Null until the app itself starts, because the panel factory sets both this and `activity`.
    // Neither is owned here, so a test must not use them after their delegate is destroyed.
    FakeNotchPanel* panel = nullptr;
    LiveActivity* activity = nullptr;
    // The callback given to the hot key. Calling it plays a key press without touching the real
    // keyboard.
    std::function<void()> hotKeyAction;
    std::vector<std::pair<QString, QString>> alerts;
    // Empty until the delegate asks to quit, which keeps "did not quit" apart from "quit with
    // status 0".
    std::optional<int> quitStatus;
    bool trayAvailable = true;
};

TEST_F(AppDelegateTest, LaunchBuildsEverythingOnce)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    EXPECT_TRUE(delegate.started());
    EXPECT_EQ(containers, 1);
    EXPECT_EQ(panels, 1);
    ASSERT_NE(delegate.trayIcon(), nullptr);
    EXPECT_FALSE(delegate.trayIcon()->icon().isNull());
    EXPECT_NE(delegate.hotKey(), nullptr);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("onboardingDone")), true);
    EXPECT_FALSE(delegate.vm()->peek());
    // The delegate must expose the same object the panel got; two separate ones could drift apart
    // unnoticed.
    ASSERT_EQ(activity, delegate.activity());
    EXPECT_FALSE(activity->isLive());
    EXPECT_FALSE(quitStatus);

    // A second start creates no second container, panel or subscription.
    delegate.startApp();
    // Still 1 after the repeated start, which brings the existing panel to the front instead of
    // building another.
    EXPECT_EQ(containers, 1);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(panel->frontings, 1);
    delegate.vm()->requestExpand();
    // One request must give exactly one entry. A second subscription left by the repeated start
    // would give { true, true }.
    EXPECT_EQ(panel->expansions, std::vector<bool>{ true });
}

TEST_F(AppDelegateTest, FirstStartShowsTheOnboardingOnceAndFinishingStartsTheApp)
{
    onboarded = false;
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    EXPECT_FALSE(delegate.started());
    // Services and panel wait for the onboarding to end, while the tray icon checked below is
    // there already.
    EXPECT_EQ(containers, 0);
    ASSERT_NE(delegate.onboarding(), nullptr);
    QWidget* window = delegate.onboarding()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("HalvexOnboarding"));
    EXPECT_EQ(window->size(), QSize(760, 520));
    EXPECT_NE(delegate.trayIcon(), nullptr);

    // Asking again raises the same window on the page it shows.
    OnboardingView* pager = delegate.onboarding()->view();
    ASSERT_NE(pager, nullptr);
    // Moves from the welcome page to the features page. The next request to show the onboarding
    // must keep that page, which proves that the window was reused and not built afresh.
    pager->primaryButton()->click();
    delegate.showOnboarding();
    EXPECT_EQ(delegate.onboarding()->window(), window);
    EXPECT_EQ(delegate.onboarding()->view()->page(), OnboardingPage::features);

    // Two more clicks reach the last page, and only the click after that finishes the onboarding.
    pager->primaryButton()->click();
    pager->primaryButton()->click();
    ASSERT_EQ(pager->page(), OnboardingPage::done);
    pager->primaryButton()->click();
    QApplication::processEvents(); // the window closes on the next turn, then the app starts
    EXPECT_EQ(delegate.onboarding()->window(), nullptr);
    EXPECT_TRUE(delegate.started());
    EXPECT_EQ(containers, 1);
    EXPECT_EQ(panels, 1);
    // Finishing is a first start of the app, so the panel is not fronted as it is when a running
    // app is started again.
    EXPECT_EQ(panel->frontings, 0);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("onboardingDone")), true);

    // The next launch goes straight to the app.
    AppDelegate next(config());
    // `onboarded` is still false here, so config() sets no flag. The app starts directly because
    // the first delegate stored it.
    next.start(QProcessEnvironment());
    EXPECT_TRUE(next.started());
    EXPECT_EQ(next.onboarding(), nullptr);
}

TEST_F(AppDelegateTest, ClosingTheOnboardingWindowShowsTheNotchWithoutFinishingIt)
{
    onboarded = false;
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    ASSERT_NE(delegate.onboarding()->window(), nullptr);
    // Leaves the first page on purpose. Otherwise the check at the end, that the next launch
    // begins on the welcome page, would hold even if the page were remembered.
    delegate.onboarding()->view()->primaryButton()->click();
    delegate.onboarding()->window()->close();
    QApplication::processEvents();
    EXPECT_EQ(delegate.onboarding()->window(), nullptr);
    // Something stays on screen: the collapsed notch, with its menu.
    EXPECT_TRUE(delegate.started());
    EXPECT_EQ(containers, 1);
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(panel->expansions.empty());
    // The key must be missing altogether, as closing the window does not count as finishing.
    EXPECT_FALSE(prefs.contains(QStringLiteral("onboardingDone")));

    // "Open Orvane" now opens the notch.
    delegate.openNotch();
    // The menu entry goes to the panel once the app has started, even though the onboarding was
    // never finished.
    EXPECT_EQ(panel->toggles, 1);
    EXPECT_EQ(delegate.onboarding()->window(), nullptr);

    // The next start shows the onboarding again, afresh on the first page.
    AppDelegate next(config());
    next.start(QProcessEnvironment());
    EXPECT_FALSE(next.started());
    ASSERT_NE(next.onboarding(), nullptr);
    ASSERT_NE(next.onboarding()->view(), nullptr);
    EXPECT_EQ(next.onboarding()->view()->page(), OnboardingPage::welcome);
}

TEST_F(AppDelegateTest, HotKeyTogglesOnlyOnceStarted)
{
    // Makes the hot key factory call its action at once, from inside start().
    pressDuringLaunch = true;
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    EXPECT_EQ(panel->toggles, 0); // the press during launch did nothing
    // The same callback as during launch. Only the moment differs, so the first press was dropped
    // for being early and not for lack of wiring.
    hotKeyAction();
    EXPECT_EQ(panel->toggles, 1);
    delegate.openNotch(); // the menu's "Open Orvane" does the same
    EXPECT_EQ(panel->toggles, 2);
}

TEST_F(AppDelegateTest, ExpansionSelectsHomeWhenOpenToHome)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // Starts from another tab, so that finding home afterwards must come from the expansion.
    delegate.vm()->setTab(NotchTab::notes);
    // Called by hand, standing for a panel that has just opened. No preference is set yet, so this
    // also fixes the default: an unset `openToHome` counts as on.
    panel->onExpand();
    EXPECT_EQ(delegate.vm()->tab(), NotchTab::home);
    // Changed while the delegate runs: the setting is looked up on expansion, with no restart
    // needed.
    prefs.setBool(QStringLiteral("openToHome"), false);
    delegate.vm()->setTab(NotchTab::notes);
    panel->onExpand();
    EXPECT_EQ(delegate.vm()->tab(), NotchTab::notes);
}

TEST_F(AppDelegateTest, NotificationClickOpensTasksWhenInstalled)
{
    // Both rounds share preferences and scheduler but build a new delegate and panel, so
    // `expansions` starts empty each time.
    for (const bool inst : { true, false }) {
        installed = inst;
        AppDelegate delegate(config());
        delegate.start(QProcessEnvironment());
        notifications.click();
        EXPECT_TRUE(panel->expansions.empty()); // not inside the click itself
        // The click only queues its work; running what is due is what opens the panel.
        scheduler.runDue();
        if (inst) {
            EXPECT_EQ(panel->expansions, std::vector<bool>{ true });
            EXPECT_EQ(delegate.vm()->tab(), NotchTab::tasks);
        } else {
            // When not installed, the click leaves both the panel and the selected tab alone.
            EXPECT_TRUE(panel->expansions.empty());
            EXPECT_EQ(delegate.vm()->tab(), NotchTab::home);
        }
    }
}

TEST_F(AppDelegateTest, AgentQuestionsOpenTheAgentsTabAndTheHubReachesTheNotch)
{
    // Set before the delegate exists, so that permission requests are put to the user in the notch
    // from the first one on.
    prefs.setBool(AgentHub::askInNotchKey, true);
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    int announced = 0;
    QObject::connect(activity, &LiveActivity::changed, [&] { ++announced; });
    // Plays one hook request from a codex session "s1". `tool` is the command line of a Bash call,
    // not a tool name; null leaves the tool fields out, as for a plain prompt.
    const auto send = [&](const char* name, const char* tool) {
        nlohmann::json payload{ { "hook_event_name", name }, { "session_id", "s1" }, { "cwd", "/work/app" } };
        if (tool) {
            payload["tool_name"] = "Bash";
            payload["tool_input"] = { { "command", tool } };
        }
        platform.agentRequests->handler(
            nlohmann::json{ { "agent", "codex" }, { "payload", payload }, { "terminal", "" } }.dump(),
            [](std::string_view) {}, {});
        // Order matters: the posted request has to be handled first, and then the clock has to
        // pass the hub's publishing interval before the notch can show the result.
        scheduler.runPosted();
        scheduler.advance(AgentHub::publishInterval);
    };

    send("UserPromptSubmit", nullptr);
    // Any number above zero will do, since one event may be announced more than once.
    EXPECT_GT(announced, 0);
    EXPECT_TRUE(activity->isLive());
    ASSERT_TRUE(activity->current().agents.notchSession);
    EXPECT_EQ(activity->current().agents.notchSession->kind, AgentKind::codex);
    EXPECT_FALSE(activity->current().agents.hasQuestions);
    // A prompt makes the notch live without opening it; only a question, sent next, opens the
    // panel.
    EXPECT_TRUE(panel->expansions.empty());

    send("PermissionRequest", "npm test");
    // Exactly one sticky expansion over both events.
    EXPECT_EQ(panel->expansions, std::vector<bool>{ true });
    EXPECT_EQ(delegate.vm()->tab(), NotchTab::agents);
    EXPECT_TRUE(activity->current().agents.hasQuestions);

    delegate.services()->agents().send(QStringLiteral("and the lint"), QStringLiteral("s1"));
    // The session is still in the middle of its work, so the text is held back and the toast says
    // when it will be delivered.
    EXPECT_EQ(delegate.vm()->toast(), QStringLiteral("Codex gets it after its current step"));
}

TEST_F(AppDelegateTest, StartResyncsEveryTaskAlert)
{
    // A document with one task due later, asking for a reminder.
    const auto dataFolder = home.path() / "data" / "Orvane";
    ASSERT_TRUE(FileIO::createFolders(dataFolder));
    {
        // A separate container writes the file and ends with this block, before the delegate reads
        // the folder. It gets no notification server, and the pending alert counted below belongs
        // to the delegate's own notifier.
        Services writer(ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); }, dataFolder,
            nullptr, urls, std::nullopt, QStringLiteral("1.0"), test::fakePlatformProviders() });
        // No due time is passed beside the title, so it has to come from the words "at 11am".
        auto task = writer.store().addTask(QStringLiteral("Call the bank at 11am"), {}, std::nullopt);
        ASSERT_TRUE(task);
        writer.store().setRemind(task->id, true);
        // Writes at once; otherwise the change would wait for the save delay on a scheduler that
        // nobody advances here.
        writer.store().saveNow();
    }
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // One alert with no edit since the start: it was rebuilt from the stored task.
    EXPECT_EQ(delegate.services()->notifier().pendingCount(), 1u);
}

TEST_F(AppDelegateTest, QuitWritesTheChangesNotOnDiskYetAndNothingElse)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    const auto file = home.path() / "data" / "Orvane" / "data.json";
    // With nothing changed, shutting down must not even create the data file.
    delegate.shutDown();
    EXPECT_FALSE(std::filesystem::exists(file));
    delegate.services()->store().setNote(QStringLiteral("typed just before quitting"), clock.now());
    // The scheduler has not moved since the edit, so the delayed save has not run and this call
    // has to do the writing. It also shows that shutDown() may be called more than once.
    delegate.shutDown();
    EXPECT_TRUE(std::filesystem::exists(file));
}

// The program's lock on the data folder goes with the store's saves: a folder
// removed while it runs is locked again as it is made anew.
TEST_F(AppDelegateTest, TheStoreKeepsTheDataFolderLocked)
{
    const auto folder = home.path() / "data" / "Orvane";
    // Declared before the delegate, which is given its address, so the lock outlives it.
    DataFolderLock lock(folder);
    ASSERT_EQ(lock.status(), DataFolderLock::Status::taken);
    // config() does not fill in `dataLock`, hence the separate variable.
    AppConfig cfg = config();
    cfg.dataLock = &lock;
    AppDelegate delegate(std::move(cfg));
    delegate.start(QProcessEnvironment());
    // Takes the lock's file away along with the folder. The save in shutDown() must then create
    // both again.
    std::filesystem::remove_all(folder);
    delegate.services()->store().setNote(QStringLiteral("typed"), clock.now());
    delegate.shutDown();
    EXPECT_TRUE(std::filesystem::exists(folder / "data.json"));
    // A second lock on the new folder is the probe. Had the first not been renewed there, this one
    // would report `taken`.
    EXPECT_EQ(DataFolderLock(folder).status(), DataFolderLock::Status::heldElsewhere);
}

// A data file edited from outside while the program runs is set aside and
// said as a failing save is: a toast, and the notch's mark naming the file.
TEST_F(AppDelegateTest, ADataFileChangedOutsideIsToldWhereItWent)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    AppStore& store = delegate.services()->store();
    // An ordinary save comes first, so the store has written a version of its own that an outside
    // edit can differ from.
    store.setNote(QStringLiteral("typed"), clock.now());
    scheduler.advance(AppStore::saveDelay);
    store.waitForSaves();
    EXPECT_FALSE(activity->current().storageProblem);

    // Returns the path where the outside version was put, for comparison with what the user is
    // told.
    const std::filesystem::path aside = test::saveOverAHandEdit(store, scheduler, clock);
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(delegate.vm()->toast(),
        QStringLiteral("Your data file was changed outside Orvane. That version was kept aside."));
    ASSERT_TRUE(activity->current().storageProblem);
    // The toast does not name the file, so the lasting mark is where the user can read its path.
    EXPECT_TRUE(activity->current().storageProblem->contains(QString::fromStdString(aside.string())))
        << activity->current().storageProblem->toStdString();
}

TEST_F(AppDelegateTest, NotificationReportModeWritesAndQuitsWithoutTheApp)
{
    const auto report = home.path() / "report.txt";
    QProcessEnvironment env;
    env.insert(QStringLiteral("HALVEX_NOTIFY_DIAG"), QString::fromStdString(report.string()));
    // Even a user who never finished the onboarding gets the report instead of its window.
    onboarded = false;
    AppDelegate delegate(config());
    delegate.start(env);
    EXPECT_EQ(delegate.onboarding(), nullptr);
    EXPECT_FALSE(quitStatus); // the report's last step runs on the next turn
    scheduler.runDue();
    EXPECT_EQ(quitStatus, 0);
    // The text reflects the fake notification server's answers, so a change to that fake can
    // change this line.
    EXPECT_EQ(FileIO::readFile(report).bytes, "before=2 granted=true error=none after=2 alert=2\n");
    EXPECT_EQ(delegate.trayIcon(), nullptr);
    EXPECT_EQ(delegate.hotKey(), nullptr);
    EXPECT_EQ(containers, 0);
    EXPECT_FALSE(prefs.contains(QStringLiteral("onboardingDone")));
    // No services were built in this mode; shutting down must cope with that and write no data
    // file.
    delegate.shutDown();
    EXPECT_FALSE(std::filesystem::exists(home.path() / "data" / "Orvane" / "data.json"));
}

TEST_F(AppDelegateTest, CalendarReportTakesPrecedence)
{
    const auto report = home.path() / "report.txt";
    QProcessEnvironment env;
    // Both variables are set throughout this test, so whichever report runs has been chosen over
    // the other.
    env.insert(QStringLiteral("HALVEX_NOTIFY_DIAG"), QString::fromStdString(report.string()));
    env.insert(QStringLiteral("HALVEX_CALENDAR_DIAG"), QString());
    {
        // Without the calendar report in this build the mode says so and fails.
        AppDelegate delegate(config());
        delegate.start(env);
        scheduler.runDue();
        // `calendarReport` is empty at this point. The mode fails and does not fall back to the
        // notification report.
        EXPECT_EQ(quitStatus, 1);
    }
    QString asked;
    std::optional<QString> writeError;
    calendarReport = [&](const QString& path, std::function<void(std::optional<QString>)> done) {
        // The added mark makes a call visible whatever path was passed.
        asked = path + QStringLiteral("!");
        // Answers at once with the captured `writeError`. Giving that variable a text later turns
        // the same fake into a failing report.
        done(writeError);
    };
    // Clears the 1 from the block above, so that the status checked next can only come from this
    // run.
    quitStatus.reset();
    {
        AppDelegate delegate(config());
        delegate.start(env);
        scheduler.runDue();
        EXPECT_EQ(asked, QStringLiteral("!")); // the empty value still selects the mode
        EXPECT_EQ(quitStatus, 0);
        EXPECT_FALSE(std::filesystem::exists(report)); // only the calendar report runs
        EXPECT_EQ(containers, 0);
    }

    // A report that could not be written is a failure, and says why.
    writeError = QStringLiteral("No such file or directory");
    env.insert(QStringLiteral("HALVEX_CALENDAR_DIAG"), QStringLiteral("/no/such/folder/report.txt"));
    quitStatus.reset();
    // Capturing starts before the delegate is built and ends after the scheduled work, so anything
    // printed in between must match exactly.
    testing::internal::CaptureStderr();
    AppDelegate delegate(config());
    delegate.start(env);
    scheduler.runDue();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quitStatus, 1);
    EXPECT_EQ(said,
        "orvane: the calendar report could not be written to /no/such/folder/report.txt: No such file or "
        "directory\n");
}

// The menu's titles, in order; "-" is a separator, "[x]"/"[ ]" a check mark.
QStringList menuItems(QMenu& menu)
{
    // The menu brings its entries up to date when it is about to open. Sending the signal by hand
    // triggers that without showing a window.
    Q_EMIT menu.aboutToShow();
    QStringList items;
    // A checked "Launch at Login" becomes "[x] Launch at Login", while an entry that cannot be
    // checked keeps its bare title.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            items << QStringLiteral("-");
        else
            items << (action->isCheckable() ? (action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "))
                                            : QString())
                    + action->text();
    }
    return items;
}

QAction* menuAction(QMenu& menu, const QString& text)
{
    // Refreshes the menu before searching, as menuItems() does. Tests therefore look an entry up
    // again for each click or check instead of keeping a pointer across refreshes.
    Q_EMIT menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    // The titles must match exactly, so a reworded entry ends here.
    return nullptr;
}

TEST_F(AppDelegateTest, StatusMenuItemsAndToggles)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    QMenu& menu = *delegate.statusMenu();
    // None of the settings has been stored yet, so the marks show the defaults: hover on, the
    // other two off.
    EXPECT_EQ(menuItems(menu),
        (QStringList{ QStringLiteral("Open Orvane"), QStringLiteral("-"), QStringLiteral("[x] Expand on Hover"),
            QStringLiteral("[ ] Run Shortcuts on Focus Start/End"), QStringLiteral("[ ] Launch at Login"),
            QStringLiteral("Show Data in Files"), QStringLiteral("-"), QStringLiteral("Quit Orvane") }));
    EXPECT_EQ(menuAction(menu, QStringLiteral("Open Orvane"))->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
    EXPECT_EQ(menuAction(menu, QStringLiteral("Quit Orvane"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menuAction(menu, QStringLiteral("Run Shortcuts on Focus Start/End"))->toolTip(),
        QStringLiteral("Runs shortcuts named “Orvane Focus Start” and “Orvane Focus End”."));

    menuAction(menu, QStringLiteral("Expand on Hover"))->trigger();
    // The first click stores the opposite of the default, and the second, below, stores true
    // explicitly.
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), false);
    EXPECT_FALSE(menuAction(menu, QStringLiteral("Expand on Hover"))->isChecked());
    menuAction(menu, QStringLiteral("Expand on Hover"))->trigger();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), true);

    menuAction(menu, QStringLiteral("Run Shortcuts on Focus Start/End"))->trigger();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("runFocusShortcuts")), true);
    menuAction(menu, QStringLiteral("Launch at Login"))->trigger();
    // The state lives in the login item and not in the preferences, and the check mark is read
    // back from there.
    EXPECT_TRUE(login.enabled);
    EXPECT_TRUE(menuAction(menu, QStringLiteral("Launch at Login"))->isChecked());
    EXPECT_TRUE(alerts.empty());

    menuAction(menu, QStringLiteral("Show Data in Files"))->trigger();
    ASSERT_EQ(files.revealed.size(), 1u);
    EXPECT_EQ(files.revealed[0], home.path() / "data" / "Orvane");
    // Where nothing can show it, the panel opens and names the folder.
    EXPECT_FALSE(delegate.vm()->toast());
    ASSERT_TRUE(files.unshown[0]);
    // The fake keeps the callback meant for the case where the folder could not be shown; calling
    // it plays that failure.
    files.unshown[0]();
    EXPECT_EQ(panel->expansions, std::vector<bool>{ true });
    EXPECT_EQ(delegate.vm()->toast(),
        QStringLiteral("No file manager to show it in. Your data is in ")
            + QString::fromStdString((home.path() / "data" / "Orvane").string()));

    menuAction(menu, QStringLiteral("Open Orvane"))->trigger();
    // The entry does what the hot key does, a toggle; the expansion recorded above came from the
    // failed folder request.
    EXPECT_EQ(panel->toggles, 1);
    menuAction(menu, QStringLiteral("Quit Orvane"))->trigger();
    EXPECT_EQ(quitStatus, 0);
}

// The status menu opens in the chosen theme's colours, like the panel.
TEST_F(AppDelegateTest, TheStatusMenuIsDrawnInTheChosenTheme)
{
    // Stored before the start, so the delegate finds the theme already chosen.
    prefs.setString(QStringLiteral("theme"), QStringLiteral("ocean"));
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    QMenu& menu = *delegate.statusMenu();
    Q_EMIT menu.aboutToShow();
    // The menu is never shown here, so it has to be given its proper size before it is grabbed.
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    // Sampled in the middle and just two pixels below the top edge, to hit the background and not
    // an entry's text.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2), QColor(14, 58, 90));
}

TEST_F(AppDelegateTest, LaunchAtLoginFailureShowsAnAlert)
{
    login.fails = true;
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // The login item refuses the change, and the alert carries the system's reason, a blank line
    // and then a tip.
    delegate.toggleLogin();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, QStringLiteral("Couldn’t change Launch at Login"));
    EXPECT_EQ(alerts[0].second,
        QStringLiteral("Permission denied\n\nTip: make sure the folder /home/me/.config/autostart can be written."));
    // The mark must show the real state, which did not change, and not the one asked for.
    EXPECT_FALSE(menuAction(*delegate.statusMenu(), QStringLiteral("Launch at Login"))->isChecked());
}

TEST_F(AppDelegateTest, UpdateLineLeadsTheMenu)
{
    test::FeedServer server;
    server.answer(200, R"({"version":"2.1","download_url":"https://example.org/get"})");
    // The services factory reads this when it runs, so it must be set before start().
    feed = server.base();
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // The answer comes over a real local connection, which the manual scheduler does not drive,
    // hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return delegate.services()->updates().available().has_value(); }));
    QMenu& menu = *delegate.statusMenu();
    const QStringList items = menuItems(menu);
    // Stops the test here if the menu is too short for the three lookups below.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], QStringLiteral("Update available — 2.1…"));
    EXPECT_EQ(items[1], QStringLiteral("-"));
    EXPECT_EQ(items[2], QStringLiteral("Open Orvane"));
    // The update entry opens the address from the feed's `download_url`, unchanged.
    menu.actions().at(0)->trigger();
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], QUrl(QStringLiteral("https://example.org/get")));
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// A second start of the program shows the panel with the keyboard, as Alt+N does.
TEST_F(AppDelegateTest, SecondStartShowsThePanelWithTheKeyboard)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    delegate.showPanel();
    EXPECT_EQ(panel->keyboardShows, 1);
    // The keyboard request is a path of its own and must not expand the panel a second time.
    EXPECT_TRUE(panel->expansions.empty());
    // The startup id the desktop gave that start goes to the window manager with the request.
    delegate.showPanel(QStringLiteral("launcher/orvane/7-0-desk_TIME81234"));
    EXPECT_EQ(panel->keyboardShows, 2);
    // The id has to arrive complete, including its time suffix, since the window manager judges
    // the request by it.
    EXPECT_EQ(panel->lastActivation, (Activation{ 0, QStringLiteral("launcher/orvane/7-0-desk_TIME81234") }));
}

// Without a tray (GNOME has none by default) the status menu is reached by a
// right-click on the notch, and Ctrl+Q in the panel quits.
TEST_F(AppDelegateTest, WithoutATrayARightClickOnTheNotchOpensTheStatusMenu)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // The delegate installs these callbacks on the panel; the fake never calls them, so the test
    // does.
    ASSERT_TRUE(panel->onContextMenu);
    panel->onContextMenu(QPoint(640, 10));
    EXPECT_FALSE(delegate.statusMenu()->isVisible()); // the tray has the menu

    // Takes effect on the running delegate, because the tray is asked about at the moment of the
    // click.
    trayAvailable = false;
    panel->onContextMenu(QPoint(640, 10));
    EXPECT_TRUE(delegate.statusMenu()->isVisible());
    // The titles are read without sending `aboutToShow`, so they show that opening by right-click
    // fills the menu too.
    QStringList titles;
    for (const QAction* action : delegate.statusMenu()->actions())
        titles << action->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Quit Orvane")));
    // Closes the popup so that it does not stay open while the rest of the test runs.
    delegate.statusMenu()->hide();

    ASSERT_TRUE(panel->onQuit);
    panel->onQuit();
    EXPECT_EQ(quitStatus, 0);
}

// A save that fails is never silent: the notch tells the user once, while the
// store keeps trying.
TEST_F(AppDelegateTest, AFailedSaveShowsOneToast)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    // A file where the data folder should be: no save can succeed.
    const auto folder = home.path() / "data" / "Orvane";
    // The start itself succeeded; the folder is replaced only now, so the failure arises while the
    // app is running.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(FileIO::writeAtomically(folder, "not a folder"));

    delegate.services()->store().setNote(QStringLiteral("typed"), clock.now());
    // Two steps: the clock must pass the delay for the save to begin, and then the test waits for
    // the writing to end.
    scheduler.advance(AppStore::saveDelay);
    delegate.services()->store().waitForSaves();
    EXPECT_EQ(delegate.vm()->toast(), QStringLiteral("Couldn’t save your changes. Orvane keeps trying."));
    EXPECT_FALSE(delegate.services()->store().lastError().isEmpty());
    // Long enough for the toast to go away, so that one seen later would have to be new.
    scheduler.advance(std::chrono::seconds(3));
    EXPECT_FALSE(delegate.vm()->toast());
    delegate.services()->store().setNote(QStringLiteral("typed again"), clock.now());
    scheduler.advance(AppStore::saveDelay);
    delegate.services()->store().waitForSaves();
    // The second save fails like the first but stays quiet, as the user already knows.
    EXPECT_FALSE(delegate.vm()->toast()); // told once
}

// The collapsed notch used to show a failing save only as a short toast, and
// said nothing at all about folders that could not be used from the start.
TEST_F(AppDelegateTest, TheNotchIsMarkedWhileChangesDoNotReachTheDisk)
{
    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    ASSERT_NE(activity, nullptr);
    EXPECT_FALSE(activity->current().storageProblem);
    int announced = 0;
    // Connected after the start, so only announcements caused by the failing save are counted.
    QObject::connect(activity, &LiveActivity::changed, [&] { ++announced; });

    const auto folder = home.path() / "data" / "Orvane";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(FileIO::writeAtomically(folder, "not a folder"));
    AppStore& store = delegate.services()->store();
    store.setNote(QStringLiteral("typed"), clock.now());
    scheduler.advance(AppStore::saveDelay);
    store.waitForSaves();
    // At least one, because the notch redraws on this signal and would otherwise keep showing the
    // old state.
    EXPECT_GE(announced, 1);
    ASSERT_TRUE(activity->current().storageProblem);
    // The mark carries the store's own error text word for word.
    EXPECT_EQ(*activity->current().storageProblem, store.lastError());
    // Still marked long after the toast has gone, until a save works again.
    scheduler.advance(std::chrono::seconds(10));
    store.waitForSaves();
    EXPECT_TRUE(activity->current().storageProblem);
    // Clears the way without creating the folder; the retry has to make it again.
    std::filesystem::remove(folder);
    // No further edit is made, so the mark can only go away because the store retried by itself.
    scheduler.advance(AppStore::retryDelay);
    store.waitForSaves();
    EXPECT_FALSE(activity->current().storageProblem);
}

TEST_F(AppDelegateTest, FoldersThatCannotBeUsedAtStartAreMarkedFromTheStart)
{
    struct Case {
        const char* name;
        // The path at which a plain file is put where the program expects a folder.
        std::filesystem::path fileInTheWay;
    };
    const Case cases[] = {
        { "the data folder is a file", home.path() / "data" / "Orvane" },
        { "the config folder is a file", home.path() / "config" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied for each case, or the file left by one would still be in the way
        // of the next.
        std::filesystem::remove_all(home.path() / "data");
        std::filesystem::remove_all(home.path() / "config");
        std::filesystem::create_directories(c.fileInTheWay.parent_path());
        ASSERT_TRUE(FileIO::writeAtomically(c.fileInTheWay, "in the way"));
        // Built after the file is in place, so it meets the blocked folder when it opens.
        Preferences unreadable(home.path() / "config" / "prefs.json");
        // Only the second case uses the blocked preferences; the first keeps the fixture's own, so
        // that the data folder is the one thing wrong.
        Preferences* shown = c.fileInTheWay == home.path() / "config" ? &unreadable : &prefs;
        AppConfig cfg = config();
        // Repeats the fields of config() with other preferences in front. The copied service
        // factory still uses the fixture's `prefs`, so only the delegate itself sees the blocked
        // ones.
        AppDelegate delegate(AppConfig{ *shown, cfg.scheduler, cfg.makeServices, cfg.panelFactory, cfg.makeHotKey,
            cfg.loginItem, cfg.fileManager, cfg.dataFolder, cfg.installed, cfg.showAlert, cfg.reportServer,
            cfg.calendarReport, cfg.snapshots, cfg.quit, cfg.trayAvailable });
        // config() set the flag on the fixture's preferences only. Without it here, the delegate
        // would show the onboarding and never reach the check below.
        if (shown == &unreadable)
            unreadable.setBool(QStringLiteral("onboardingDone"), true); // kept in memory only
        delegate.start(QProcessEnvironment());
        ASSERT_TRUE(delegate.started());
        // Nothing was edited and no time has passed, so the mark must come from the start itself
        // and not from a failed save.
        ASSERT_TRUE(activity->current().storageProblem);
        EXPECT_TRUE(activity->current().storageProblem->contains(QString::fromStdString(c.fileInTheWay.string())))
            << activity->current().storageProblem->toStdString();
    }
}

// Quitting on a full disk used to end with status 0 and drop the change.
TEST_F(AppDelegateTest, QuitWritesWhatTheDataFileCannotTakeToARescueFileAndFails)
{
    {
        // The ordinary case first: a save that works leaves the exit status alone and creates no
        // folder for rescue files.
        AppDelegate delegate(config());
        delegate.start(QProcessEnvironment());
        delegate.services()->store().setNote(QStringLiteral("saved"), clock.now());
        delegate.shutDown();
        EXPECT_EQ(delegate.exitStatus(0), 0);
        EXPECT_FALSE(std::filesystem::exists(home.path() / "state"));
    }

    AppDelegate delegate(config());
    delegate.start(QProcessEnvironment());
    const auto folder = home.path() / "data" / "Orvane";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(FileIO::writeAtomically(folder, "not a folder"));
    delegate.services()->store().setNote(QStringLiteral("typed just before quitting"), clock.now());
    delegate.shutDown();
    // A lost save turns success into 1, while a status that already reports a failure, such as 3,
    // is passed on unchanged.
    EXPECT_EQ(delegate.exitStatus(0), 1);
    EXPECT_EQ(delegate.exitStatus(3), 3);

    // The name holds the clock's seconds. The clock is not moved in this test, so the file is
    // data.rescued-1773133200.json.
    const auto rescue
        = home.path() / "state" / "Orvane" / ("data.rescued-" + std::to_string(unixSeconds(clock.now())) + ".json");
    const auto rescued = decodeDocument(FileIO::readFile(rescue).bytes);
    ASSERT_TRUE(rescued) << rescue;
    // The rescued document must hold the last edit and not the "saved" text from the first run.
    EXPECT_EQ(rescued->notes.begin()->second, QStringLiteral("typed just before quitting"));
    // Whatever blocks the data folder is left untouched.
    EXPECT_EQ(FileIO::readFile(folder).bytes, "not a folder");

    // Asked again (the session manager, then the end): no second copy of the same state.
    delegate.shutDown();
    // Counts the entries in the rescue folder; a second copy under any name would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rescue.parent_path()), {}), 1);
}

// The status item stays visible on light and dark panels: every size has
// pixels that stand out from white and pixels that stand out from black.
TEST(TrayIconTest, StandsOutOnLightAndDarkPanels)
{
    for (const int size : { 16, 22, 24, 32 }) {
        const QImage icon = TrayIcon::image(size);
        ASSERT_EQ(icon.size(), QSize(size, size));
        // The third colour is a light grey just off white, where a pale icon could also disappear.
        for (const QColor panelColour : { QColor(Qt::white), QColor(Qt::black), QColor(0xf6, 0xf5, 0xf4) }) {
            QImage onPanel(size, size, QImage::Format_ARGB32_Premultiplied);
            onPanel.fill(panelColour);
            // The temporary painter ends with this statement, so the image is finished before its
            // pixels are read.
            QPainter(&onPanel).drawImage(0, 0, icon);
            // Counts pixels whose grey value differs from the panel's by more than 128. On white
            // (255) that means 126 or darker, on black (0) 129 or lighter, so an icon in a single
            // mid grey would fail.
            int standingOut = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    standingOut += std::abs(qGray(onPanel.pixel(x, y)) - qGray(panelColour.rgb())) > 128;
            }
            // At least a tenth of the area, rounded down: 25 of 256 pixels at size 16, 102 of 1024
            // at size 32.
            EXPECT_GE(standingOut, size * size / 10) << size << " on " << panelColour.name().toStdString();
        }
    }
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// Settings says where the shortcut works and, where it cannot reach every
// window, how to bind one of the desktop's to the program instead.
TEST_F(AppDelegateTest, SettingsTellsWhereTheShortcutWorks)
{
    struct Case {
        const char* name;
        bool wayland; // WAYLAND_DISPLAY is set
        bool registered;
        // The desktop holds the shortcut itself, so it works in every window, on Wayland too.
        bool boundByDesktop;
        // The keys as the desktop names them; when it gives no name, the hint falls back to Alt+N.
        const char* trigger;
        const char* says; // nullptr: nothing to say
    };
    const Case cases[] = {
        { "X11 session, grabbed", false, true, false, "", nullptr },
        { "Wayland session, grabbed", true, true, false, "", "while a window of an X11 program" },
        { "taken by another program", false, false, false, "", "taken by another program" },
        { "bound by the desktop", true, true, true, "Super+Space", "Super+Space opens the panel from every window" },
        { "bound by the desktop, keys unnamed", true, true, true, "", "Alt+N opens the panel from every window" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDelegate delegate(config());
        QProcessEnvironment env;
        // Left out otherwise, and as `env` starts empty, the machine running the tests cannot
        // influence the result.
        if (c.wayland)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        delegate.start(env);
        // The cast holds because the fixture's factory makes nothing but this fake.
        auto* key = static_cast<FakeGlobalHotKey*>(delegate.hotKey());
        ASSERT_TRUE(key);
        // The portal answers later: the hint follows.
        key->registered = c.registered;
        key->boundByDesktop = c.boundByDesktop;
        key->trigger = QString::fromLatin1(c.trigger);
        ASSERT_TRUE(key->changed);
        // Sent after the fields are set, since the hint is worked out again from them at this
        // moment.
        key->changed();
        const QString hint = delegate.vm()->shortcutHint();
        // A shortcut that already works everywhere must leave the hint empty, not merely
        // different.
        if (!c.says) {
            EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
            continue;
        }
        EXPECT_TRUE(hint.contains(QLatin1String(c.says))) << hint.toStdString();
        // Where the desktop has not bound the keys, the hint must also name the command the user
        // can bind there.
        if (!c.boundByDesktop) {
            EXPECT_TRUE(hint.contains(QStringLiteral("runs the command orvane"))) << hint.toStdString();
        }
    }
}

} // namespace
} // namespace halvex
