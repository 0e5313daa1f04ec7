#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/ViewContext.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Clips/ClipboardRules.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/HandEdit.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeLoopbackListener.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeReminderStore.h"
#include "support/fakes/FakeSecretStore.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>

namespace halvex {
namespace {

// The service sections of the Settings tab over the real services on fakes;
// the container is built at the first view, so a test can set up the fakes
// and the preferences first.
class SettingsSectionsTest : public ::testing::Test {
protected:
    // Comes first because the preferences' path is taken from it; as the first member it is also
    // the last to be destroyed.
    test::TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    // Built from the calendar, so it must follow it. The start is 10:00 on 13 January 2025 in New
    // York.
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener opener;
    test::FakePlatform fakes;
    PlatformProviders providers = fakes.providers();
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<Services> services;
    // Declared after services, so it is destroyed before them: the views it owns go while the
    // services they use are still there.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

    void SetUp() override
    {
        ViewEnvironment::setTheme(host.get(), Theme::all().front());
        host->resize(700, 400);
    }

    Services& container()
    {
        if (!services) {
            services = std::make_unique<Services>(ServiceEnvironment{ prefs, clock, scheduler,
                [this] { return calendar; }, home.path() / "data" / "Orvane", nullptr, opener, std::nullopt,
                QStringLiteral("1.0"), std::move(providers) });
        }
        return *services;
    }

    // The view belongs to host, which deletes it; tests must not. The host has no layout, so the
    // view is given its size by hand.
    SettingsView* makeView()
    {
        auto* view = new SettingsView(ViewContext(vm, container()), host.get());
        view->resize(host->size());
        return view;
    }
};

// A failing save used to show only as a toast; now Settings says why for as long as it lasts.
TEST_F(SettingsSectionsTest, ALineAboveTheSectionsSaysWhyChangesAreNotSaved)
{
    SettingsView* view = makeView();
    host->show();
    EXPECT_FALSE(view->storageProblem()->isVisibleTo(host.get()));

    // A plain file takes the place of the data folder, so nothing can be written inside it.
    const auto folder = home.path() / "data" / "Orvane";
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "not a folder";
    AppStore& store = container().store();
    store.setNote(QStringLiteral("typed"), clock.now());
    // The edit is not saved at once. The delay has to pass for the save to start, and waitForSaves
    // then holds the test until it is done.
    scheduler.advance(AppStore::saveDelay);
    store.waitForSaves();
    EXPECT_TRUE(view->storageProblem()->isVisibleTo(host.get()));
    EXPECT_EQ(view->storageProblem()->text(), store.lastError());
    EXPECT_TRUE(view->storageProblem()->text().contains(QString::fromStdString(folder.string())));

    // With the obstacle gone, the retry succeeds without a new edit and makes the folder again,
    // which clears the line.
    std::filesystem::remove(folder);
    scheduler.advance(AppStore::retryDelay);
    store.waitForSaves();
    EXPECT_FALSE(view->storageProblem()->isVisibleTo(host.get()));
}

// The line also names where a data file changed from outside was moved, for the rest of the run.
TEST_F(SettingsSectionsTest, TheLineNamesWhereADataFileChangedOutsideWent)
{
    SettingsView* view = makeView();
    host->show();
    AppStore& store = container().store();
    store.setNote(QStringLiteral("typed"), clock.now());
    // Puts a file on disk first, so that there is something to change from outside.
    store.saveNow();
    const std::filesystem::path aside = test::saveOverAHandEdit(store, scheduler, clock);
    EXPECT_TRUE(view->storageProblem()->isVisibleTo(host.get()));
    EXPECT_TRUE(view->storageProblem()->text().contains(QString::fromStdString(aside.string())))
        << view->storageProblem()->text().toStdString();
}

TEST_F(SettingsSectionsTest, PreferencesThatCannotBeReadAreSaidFromTheStart)
{
    std::filesystem::create_directories(home.path() / "config" / "Orvane");
    const auto file = home.path() / "config" / "Orvane" / "preferences.json";
    std::filesystem::create_directories(file); // a folder where the file belongs
    // A local, destroyed at the end of the test body, while host and services are members and
    // would live longer. That is why the test lets go of both itself, the views first.
    Preferences unreadable(file);
    ASSERT_FALSE(unreadable.lastError().isEmpty());
    // Fills the fixture's member, so container() finds it set and does not build one on prefs.
    services = std::make_unique<Services>(ServiceEnvironment{ unreadable, clock, scheduler, [this] { return calendar; },
        home.path() / "data" / "Orvane", nullptr, opener, std::nullopt, QStringLiteral("1.0"), std::move(providers) });
    SettingsView* view = makeView();
    host->show();
    EXPECT_TRUE(view->storageProblem()->isVisibleTo(host.get()));
    EXPECT_EQ(view->storageProblem()->text(), unreadable.lastError());
    host.reset(); // before the preferences they read
    services.reset();
}

TEST_F(SettingsSectionsTest, TheReminderSwitchTurnsTheSyncOnOnceTheTaskListsAnswerAndOffAtOnce)
{
    SettingsView* view = makeView();
    EXPECT_TRUE(view->sectionTitles().contains(QStringLiteral("TASK LIST")));
    Switch* sync = view->remindersSwitch();
    EXPECT_FALSE(sync->isChecked());
    EXPECT_TRUE(view->remindersError()->isHidden());
    EXPECT_TRUE(view->remindersNote()->isHidden());

    sync->click();
    EXPECT_TRUE(container().reminders().enabled());
    EXPECT_TRUE(sync->isChecked());
    // Turning the sync on stores two things: that it is on, and that the user gave consent.
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), true);
    EXPECT_EQ(prefs.boolValue(RemindersSync::consentKey), true);
    EXPECT_FALSE(view->remindersNote()->isHidden());
    EXPECT_TRUE(view->remindersError()->isHidden());

    sync->click();
    EXPECT_FALSE(container().reminders().enabled());
    EXPECT_FALSE(sync->isChecked());
    // Turning it off stores false and keeps the key, unlike a sync that was never switched on.
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), false);
    EXPECT_TRUE(view->remindersNote()->isHidden());
}

TEST_F(SettingsSectionsTest, ARefusedSyncStaysOffAndShowsWhyUntilALaterGrant)
{
    // Set before the click, which is when the store is asked.
    fakes.reminderStore->openError = QStringLiteral("The calendar service didn’t answer.");
    SettingsView* view = makeView();
    view->remindersSwitch()->click();

    EXPECT_FALSE(view->remindersSwitch()->isChecked());
    EXPECT_FALSE(container().reminders().enabled());
    // Nothing is recorded for a store that did not answer, so this does not count as the user's
    // refusal.
    EXPECT_FALSE(prefs.contains(RemindersSync::consentKey));
    EXPECT_FALSE(view->remindersError()->isHidden());
    // A fixed opening followed by the store's own error text.
    EXPECT_EQ(view->remindersError()->text(),
        QStringLiteral("Reminders access was not granted: The calendar service didn’t answer."));
    EXPECT_TRUE(view->remindersNote()->isHidden());

    // The same switch tries again, and a success removes the error.
    fakes.reminderStore->openError.reset();
    view->remindersSwitch()->click();
    EXPECT_TRUE(view->remindersSwitch()->isChecked());
    EXPECT_TRUE(view->remindersError()->isHidden());
    EXPECT_FALSE(view->remindersNote()->isHidden());
}

// Reminders of tasks missing after the data file was set aside are kept and
// counted; the user's answer covers the ones shown.
TEST_F(SettingsSectionsTest, KeptRemindersAreCountedAndGoOnlyWhenTheUserSaysSo)
{
    const QString a = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    const QString b = QStringLiteral("00000000-0000-0000-0000-00000000000B");
    // These describe an earlier run and are written before the container exists, so the sync
    // starts from them.
    prefs.setBool(RemindersSync::consentKey, true);
    prefs.setBool(RemindersSync::enabledKey, true);
    prefs.setBool(RemindersSync::keptKey, true);
    // Links each task's id to its reminder's id. The task store starts empty, so both links point
    // to tasks that are not there.
    prefs.setValue(RemindersSync::mapKey, nlohmann::json{ { a.toStdString(), "ra" }, { b.toStdString(), "rb" } });
    fakes.reminderStore->items[QStringLiteral("ra")] = { QStringLiteral("personal"), QStringLiteral("a"), false, {} };
    fakes.reminderStore->items[QStringLiteral("rb")] = { QStringLiteral("personal"), QStringLiteral("b"), false, {} };
    // A task without a reminder. The push creates one for it: 2 kept + 1 new = the 3 expected
    // below.
    container().store().addTask(QStringLiteral("Added later"));
    SettingsView* view = makeView();
    // The sync waits this long before it pushes; the kept reminders are looked at after it has
    // run.
    scheduler.advance(RemindersSync::pushDelay);

    ASSERT_FALSE(view->remindersKept()->isHidden());
    EXPECT_TRUE(view->remindersKeptText()->text().startsWith(QStringLiteral("2 to-dos in your task list")));
    EXPECT_EQ(fakes.reminderStore->items.size(), 3u);

    view->keepKeptButton()->click();
    EXPECT_TRUE(view->remindersKept()->isHidden());
    EXPECT_TRUE(view->remindersError()->isHidden());
    // Another full push after the answer shows that the reminders stay for good and are not merely
    // spared for one round.
    scheduler.advance(RemindersSync::pushDelay);
    EXPECT_EQ(fakes.reminderStore->items.size(), 3u);
    EXPECT_FALSE(prefs.contains(RemindersSync::keptKey));
}

TEST_F(SettingsSectionsTest, RemovingKeptRemindersRemovesTheOnesShown)
{
    const QString a = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    prefs.setBool(RemindersSync::consentKey, true);
    prefs.setBool(RemindersSync::enabledKey, true);
    prefs.setBool(RemindersSync::keptKey, true);
    prefs.setValue(RemindersSync::mapKey, nlohmann::json{ { a.toStdString(), "ra" } });
    fakes.reminderStore->items[QStringLiteral("ra")] = { QStringLiteral("personal"), QStringLiteral("a"), false, {} };
    SettingsView* view = makeView();
    scheduler.advance(RemindersSync::pushDelay);
    ASSERT_FALSE(view->remindersKept()->isHidden());
    // The wording has its own singular: "1 to-do" here, "2 to-dos" in the test before.
    EXPECT_TRUE(view->remindersKeptText()->text().startsWith(QStringLiteral("1 to-do in your task list")));

    // The removal happens with the click, without another push delay, and takes the link along
    // with the reminder.
    view->removeKeptButton()->click();
    EXPECT_FALSE(fakes.reminderStore->items.contains(QStringLiteral("ra")));
    EXPECT_TRUE(view->remindersKept()->isHidden());
    EXPECT_TRUE(container().reminders().links().map.empty());
}

// The agents' folders live in a home folder of the test's own.
class SettingsAgentsTest : public SettingsSectionsTest {
protected:
    test::ScopedEnvironment environment;
    std::filesystem::path userHome = home.path() / "user";

    // The base runs first to prepare the host. HOME is changed before a view or container exists,
    // so the agents' services look in the test's folder from the start.
    void SetUp() override
    {
        SettingsSectionsTest::SetUp();
        std::filesystem::create_directories(userHome);
        environment.set("HOME", userHome.c_str());
    }
    // An empty folder is enough for an agent to count as installed. Call it before makeView, so
    // the switches are built with it.
    void install(const char* folder) { std::filesystem::create_directories(userHome / folder); }
};

TEST_F(SettingsAgentsTest, AConnectSwitchWritesTheHooksAndOnlyAnInstalledAgentCanBeConnected)
{
    install(".claude");
    SettingsView* view = makeView();
    EXPECT_TRUE(view->sectionTitles().contains(QStringLiteral("AI AGENTS")));
    // Guards the two indexed reads; Claude Code comes first, Codex second.
    ASSERT_EQ(view->agentSwitches().size(), 2u);
    Switch* claude = view->agentSwitches()[0];
    Switch* codex = view->agentSwitches()[1];
    EXPECT_EQ(claude->text(), QStringLiteral("Show Claude Code sessions in the notch"));
    EXPECT_EQ(codex->text(), QStringLiteral("Show Codex sessions in the notch"));
    EXPECT_TRUE(claude->isEnabled());
    EXPECT_FALSE(codex->isEnabled()); // not installed, nothing to remove
    EXPECT_FALSE(claude->isChecked());

    claude->click();
    AgentHub& hub = container().agents();
    EXPECT_TRUE(hub.isConnected(AgentKind::claude));
    EXPECT_TRUE(claude->isChecked());
    // install made just the folder, so this file was written by the click.
    EXPECT_TRUE(std::filesystem::exists(userHome / ".claude" / "settings.json"));
    EXPECT_TRUE(view->agentsError()->isHidden());

    claude->click();
    EXPECT_FALSE(hub.isConnected(AgentKind::claude));
    // The same switch disconnects again.
    EXPECT_FALSE(claude->isChecked());
}

TEST_F(SettingsAgentsTest, AConfigurationThatCannotBeUpdatedShowsTheErrorAndTheSwitchFallsBack)
{
    install(".claude");
    // Broken JSON in place of the settings: the hooks cannot be merged into it, so the connection
    // has to fail.
    std::ofstream(userHome / ".claude" / "settings.json") << "{ not json";
    SettingsView* view = makeView();
    view->agentSwitches()[0]->click();
    EXPECT_FALSE(view->agentSwitches()[0]->isChecked());
    EXPECT_FALSE(view->agentsError()->isHidden());
    EXPECT_EQ(
        view->agentsError()->text(), QStringLiteral("Couldn’t update ~/.claude/settings.json. Is it valid JSON?"));
}

TEST_F(SettingsAgentsTest, AskInTheNotchIsStoredAndForgettingAlwaysAnswersRemovesThem)
{
    // No agent is installed here; the setting can be changed all the same.
    SettingsView* view = makeView();
    EXPECT_FALSE(view->askInNotchSwitch()->isChecked());
    view->askInNotchSwitch()->click();
    EXPECT_TRUE(container().agents().askInNotch());
    EXPECT_EQ(prefs.boolValue(AgentHub::askInNotchKey), true);

    // With none remembered it does nothing visible.
    view->forgetAlwaysButton()->click();
    EXPECT_FALSE(prefs.contains(AgentHub::alwaysRulesKey));
    // Remembered rules are grouped by project folder, each with a list of the allowed calls.
    prefs.setValue(
        AgentHub::alwaysRulesKey, nlohmann::json{ { "/work/project", nlohmann::json::array({ "Bash(ls)" }) } });
    // Confirms that the rules were stored, so that their absence below is the button's doing.
    ASSERT_TRUE(prefs.contains(AgentHub::alwaysRulesKey));
    view->forgetAlwaysButton()->click();
    EXPECT_FALSE(prefs.contains(AgentHub::alwaysRulesKey));
    EXPECT_TRUE(view->agentsError()->isHidden());
}

TEST_F(SettingsSectionsTest, ScreenshotPeekStartsFromItsPreferenceAndTheClipboardSwitchFollowsTheHistory)
{
    SettingsView* view = makeView();
    EXPECT_TRUE(view->screenshotPeekSwitch()->isChecked()); // absent reads as on
    EXPECT_EQ(view->screenshotPeekSwitch()->text(), QStringLiteral("Show new screenshots under the notch"));
    // Showing the default must not store it: the key appears once the user changes the switch.
    EXPECT_FALSE(prefs.contains(QStringLiteral("screenshotPeek")));
    view->screenshotPeekSwitch()->click();
    EXPECT_EQ(prefs.boolValue(QStringLiteral("screenshotPeek")), false);
    EXPECT_FALSE(container().clips().peekEnabled());
    // The desktop has no floating thumbnail to turn off: no row for it.
    for (const Switch* row : view->findChildren<Switch*>())
        EXPECT_FALSE(row->text().contains(QStringLiteral("instantly"))) << row->text().toStdString();

    ClipboardHistory& history = container().clipboard();
    EXPECT_EQ(view->clipboardSwitch()->text(), QStringLiteral("Clipboard history (memory only)"));
    EXPECT_FALSE(view->clipboardSwitch()->isChecked());
    view->clipboardSwitch()->click();
    EXPECT_TRUE(history.enabled());
    EXPECT_EQ(prefs.boolValue(QStringLiteral("clipboardEnabled")), true);

    // Switched off elsewhere (the Home card, the Clips tab): the switch follows.
    history.setEnabled(false);
    EXPECT_FALSE(view->clipboardSwitch()->isChecked());
    history.setEnabled(true);
    EXPECT_TRUE(view->clipboardSwitch()->isChecked());
    // Off from here forgets every entry.
    history.setItems({ ClipboardHistory::Item{} });
    view->clipboardSwitch()->click();
    EXPECT_FALSE(history.enabled());
    EXPECT_TRUE(history.items().empty());
}

// One dot per character, so the mask is as long as the token it hides.
QString bullets(qsizetype count)
{
    return QString(count, QChar(0x2022));
}

TEST_F(SettingsSectionsTest, TheMcpSwitchRunsTheServerAndTheStatusLineFollowsIt)
{
    SettingsView* view = makeView();
    EXPECT_TRUE(view->sectionTitles().contains(QStringLiteral("AI ASSISTANTS (MCP)")));
    EXPECT_FALSE(view->mcpSwitch()->isChecked());
    EXPECT_TRUE(view->mcpDetails()->isHidden());

    view->mcpSwitch()->click();
    MCPService& mcp = container().mcp();
    EXPECT_TRUE(mcp.enabled());
    EXPECT_EQ(prefs.boolValue(MCPService::enabledKey), true);
    EXPECT_TRUE(view->mcpSwitch()->isChecked());
    EXPECT_FALSE(view->mcpDetails()->isHidden());
    // The switch did more than store a preference: one listener is open.
    EXPECT_EQ(fakes.mcpListener->state->live, 1);
    EXPECT_EQ(view->mcpStatus()->text(), QStringLiteral("Running on http://127.0.0.1:1/mcp · local only · 0 requests"));
    EXPECT_EQ(view->mcpDot()->role(), StateRole::success);

    // A listener that stops: its error, with an orange dot.
    fakes.mcpListener->state->failLive(QStringLiteral("Address already in use"));
    EXPECT_EQ(view->mcpStatus()->text(), mcp.lastError());
    EXPECT_TRUE(view->mcpStatus()->text().startsWith(QStringLiteral("Server stopped: Address already in use")));
    EXPECT_EQ(view->mcpDot()->role(), StateRole::attention);

    // One click is enough to turn the server off, which shows that the failure had left the switch
    // on.
    view->mcpSwitch()->click();
    EXPECT_FALSE(mcp.enabled());
    EXPECT_EQ(prefs.boolValue(MCPService::enabledKey), false);
    EXPECT_TRUE(view->mcpDetails()->isHidden());
}

TEST_F(SettingsSectionsTest, TheTokenIsMaskedUntilShownAndEveryCopyIsMarkedSecret)
{
    // Both are set before the view is built, so the server has its token and the history is
    // listening from the start.
    prefs.setBool(MCPService::enabledKey, true);
    prefs.setBool(QStringLiteral("clipboardEnabled"), true);
    SettingsView* view = makeView();
    const QString token = container().mcp().token();
    ASSERT_FALSE(token.isEmpty());
    // Starts masked even though the token is known.
    EXPECT_EQ(view->tokenText()->text(), bullets(token.size()));
    EXPECT_EQ(view->tokenRevealButton()->text(), QStringLiteral("Show"));
    view->tokenRevealButton()->click();
    EXPECT_EQ(view->tokenText()->text(), token);
    EXPECT_EQ(view->tokenRevealButton()->text(), QStringLiteral("Hide"));
    view->tokenRevealButton()->click();
    EXPECT_EQ(view->tokenText()->text(), bullets(token.size()));

    // Each copy button with its resting label and the text it should put on the clipboard.
    const struct {
        PillButton* button;
        QString label;
        QString copied;
    } copies[] = {
        { view->copyTokenButton(), QStringLiteral("Copy token"), token },
        { view->copyClaudeButton(), QStringLiteral("Copy Claude Code command"), container().mcp().claudeCommand() },
        { view->copyCursorButton(), QStringLiteral("Copy Cursor config"), container().mcp().cursorConfig() },
    };
    // Entries are taken by reference because the inner loop recognises the pressed button by its
    // address; after the second round the first button must have its own label back.
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.label.toStdString());
        EXPECT_TRUE(copy.copied.contains(token));
        copy.button->click();
        EXPECT_EQ(fakes.clipboard->text(), copy.copied);
        // The hint travels with the text on the clipboard, so that clipboard managers that know it
        // can skip the entry.
        EXPECT_EQ(
            fakes.clipboard->data(ClipboardRules::passwordHintType()), ClipboardRules::secretHint().toByteArray());
        // Orvane's own clipboard history, which is on, leaves the copy out.
        scheduler.runDue();
        EXPECT_TRUE(container().clipboard().items().empty());
        // Only the button used last reads "Copied ✓".
        for (const auto& other : copies)
            EXPECT_EQ(other.button->text(), &other == &copy ? QStringLiteral("Copied ✓") : other.label);
    }
    // The token was never shown in the clear while copying.
    EXPECT_EQ(view->tokenText()->text(), bullets(token.size()));
    // A plain copy made afterwards is recorded: the history was listening.
    fakes.clipboard->putText(QStringLiteral("plain words"));
    // The history takes up a clipboard change when due work runs, not at the moment of the copy.
    scheduler.runDue();
    ASSERT_EQ(container().clipboard().items().size(), 1u);
}

TEST_F(SettingsSectionsTest, ANewTokenReplacesTheOldOneMasksItAndRestoresTheLabels)
{
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    MCPService& mcp = container().mcp();
    const QString old = mcp.token();
    // Shown in the clear first, so that the mask further down is the effect of the new token.
    view->tokenRevealButton()->click();
    view->copyClaudeButton()->click();
    ASSERT_EQ(view->copyClaudeButton()->text(), QStringLiteral("Copied ✓"));

    view->newTokenButton()->click();
    const QString fresh = mcp.token();
    EXPECT_NE(fresh, old);
    // The new token has already reached the secret service when the click returns.
    EXPECT_EQ(fakes.secrets->service->secret, fresh);
    EXPECT_EQ(view->tokenText()->text(), bullets(fresh.size()));
    EXPECT_EQ(view->copyClaudeButton()->text(), QStringLiteral("Copy Claude Code command"));
    // The clipboard keeps the old snippet until a copy button is pressed again.
    EXPECT_TRUE(fakes.clipboard->text()->contains(old));
    view->copyClaudeButton()->click();
    // Together with the next check this shows that the snippet is built from the current token at
    // each press.
    EXPECT_TRUE(fakes.clipboard->text()->contains(fresh));
    EXPECT_FALSE(fakes.clipboard->text()->contains(old));
}

// A button whose text changes keeps its width, so the buttons after it stay
// where the pointer left them: a second click must not land on "New token".
TEST_F(SettingsSectionsTest, ButtonsKeepTheirPlaceWhenACopyButtonSaysCopied)
{
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    // Qt lays the window out as if shown, with real geometry, but does not put it on the screen.
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->show();
    QApplication::processEvents();
    std::vector<QWidget*> buttons{ view->tokenRevealButton(), view->copyTokenButton(), view->copyClaudeButton(),
        view->copyCursorButton(), view->newTokenButton() };
    const auto places = [&buttons] {
        // A changed label may leave a new layout pending; it has to run before the positions are
        // read, or a shift would go unnoticed.
        QApplication::processEvents();
        std::vector<QRect> out;
        for (QWidget* button : buttons)
            out.push_back(button->geometry());
        return out;
    };
    const std::vector<QRect> before = places();
    // The second press changes two labels at once: the Claude button goes back to its own and the
    // token button takes the new one.
    for (PillButton* pressed : { view->copyClaudeButton(), view->copyTokenButton(), view->tokenRevealButton() }) {
        pressed->click();
        EXPECT_EQ(places(), before) << pressed->text().toStdString();
    }
    // Showing the token does not reset the label of the last copy.
    EXPECT_EQ(view->copyTokenButton()->text(), QStringLiteral("Copied ✓"));
    EXPECT_EQ(view->tokenRevealButton()->text(), QStringLiteral("Hide"));
}

// Every switch row of Settings, the agents' too, has the same text size.
TEST_F(SettingsSectionsTest, EverySwitchRowTakesTheSameTextSize)
{
    SettingsView* view = makeView();
    const QList<Switch*> switches = view->findChildren<Switch*>();
    // A lower limit, so that the loop cannot pass by finding few switches or none.
    ASSERT_GE(switches.size(), 8);
    for (Switch* row : switches) {
        // The hover switch is the reference. Its size setting and its resulting height are both
        // compared, as a row could agree in one and still look different.
        EXPECT_EQ(row->controlSize(), view->hoverSwitch()->controlSize()) << row->text().toStdString();
        EXPECT_EQ(row->sizeHint().height(), view->hoverSwitch()->sizeHint().height()) << row->text().toStdString();
    }
}

// The page scrolls as far as its last section and no further, whatever is open.
TEST_F(SettingsSectionsTest, TheScrollRangeEndsAtTheLastSection)
{
    SettingsView* view = makeView();
    host->setAttribute(Qt::WA_DontShowOnScreen);
    host->show();
    QScrollArea* scroll = view->scrollArea();
    ASSERT_NE(scroll, nullptr);
    // The same view is used twice, first with the server's details closed, then opened by the
    // click.
    for (bool mcpOn : { false, true }) {
        SCOPED_TRACE(mcpOn);
        if (mcpOn)
            view->mcpSwitch()->click();
        QApplication::processEvents();
        ASSERT_EQ(view->mcpDetails()->isVisible(), mcpOn);
        // The details lie below the switch, so they are the last thing on the page once open.
        QWidget* last = mcpOn ? view->mcpDetails() : view->mcpSwitch();
        // Converted to the scrolled content's coordinates, which do not depend on the scroll
        // position.
        const int contentBottom = last->mapTo(scroll->widget(), QPoint(0, last->height())).y();
        // If the content fitted the viewport there would be no scrolling and the sum below would
        // say nothing about its end.
        ASSERT_GT(contentBottom, scroll->viewport()->height());
        // The lowest content row that can be scrolled into view. With a viewport of 400 and
        // content ending at 900, the bar's maximum must lie between 500 and 508.
        const int end = scroll->verticalScrollBar()->maximum() + scroll->viewport()->height();
        EXPECT_LE(end, contentBottom + 8);
        EXPECT_GE(end, contentBottom);
    }
}

// A store that fails to read is not the same as one without a token: the view shows a dash, offers
// nothing to copy or reveal, and puts the reason in the status line.
TEST_F(SettingsSectionsTest, ALockedTokenStoreLeavesNothingToCopyAndAFileSaysSo)
{
    fakes.secrets->service->readFailure = SecretStore::ReadStatus::failed;
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    EXPECT_TRUE(container().mcp().token().isEmpty());
    EXPECT_EQ(view->tokenText()->text(), QStringLiteral("—"));
    EXPECT_FALSE(view->copyClaudeButton()->isEnabled());
    EXPECT_FALSE(view->tokenRevealButton()->isEnabled());
    EXPECT_EQ(view->mcpStatus()->text(), container().mcp().tokenProblem());
    EXPECT_FALSE(container().mcp().tokenProblem().isEmpty());
    EXPECT_TRUE(view->tokenStorageNote()->isHidden());
}

// Without a secret service the token still works: it goes to a file, the note says so, and copying
// is possible. Compare the test above, where the service exists but its read fails.
TEST_F(SettingsSectionsTest, WithoutASecretServiceTheTokenFileIsNamed)
{
    fakes.secrets->service->readFailure = SecretStore::ReadStatus::noService;
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    EXPECT_EQ(container().mcp().tokenStorage(), MCPTokenKeeper::Storage::file);
    EXPECT_FALSE(view->tokenStorageNote()->isHidden());
    EXPECT_EQ(view->tokenStorageNote()->text(),
        QStringLiteral("No secret service is running, so the token is kept in a file only you can read."));
    EXPECT_TRUE(view->copyTokenButton()->isEnabled());
}

// The keyring that kept the token is removed while Orvane runs: the token
// goes to the private file, and the note says where it is now.
TEST_F(SettingsSectionsTest, TheTokenNoteFollowsTheTokenWhenItsKeyringGoes)
{
    const QString token = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");
    // Already in the keyring before the container is built, so this token is taken over instead of
    // a new one being made.
    fakes.secrets->service->secret = token;
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    ASSERT_EQ(view->tokenStorageNote()->text(), QStringLiteral("The token is kept in your keyring."));

    // Changed without losing the token, or locked: the note stays.
    fakes.secrets->service->announce();
    EXPECT_EQ(view->tokenStorageNote()->text(), QStringLiteral("The token is kept in your keyring."));
    fakes.secrets->service->readFailure = SecretStore::ReadStatus::locked;
    fakes.secrets->service->announce();
    EXPECT_EQ(view->tokenStorageNote()->text(), QStringLiteral("The token is kept in your keyring."));
    // A locked keyring may still hold the token, so nothing is copied to the file yet.
    EXPECT_TRUE(fakes.secrets->file->writes.empty());
    // The keyring must be readable again here. Otherwise the lost token below would look like one
    // more lock, and the file would stay unwritten.
    fakes.secrets->service->readFailure.reset();

    fakes.secrets->service->secret.reset();
    fakes.secrets->service->announce();
    // The service held on to the token in memory and writes that one. Clients set up with it go on
    // working because it has not changed.
    EXPECT_EQ(fakes.secrets->file->secret, token);
    EXPECT_EQ(container().mcp().token(), token);
    EXPECT_EQ(container().mcp().tokenStorage(), MCPTokenKeeper::Storage::file);
    EXPECT_EQ(view->tokenStorageNote()->text(),
        QStringLiteral("Your keyring no longer holds the token, so it is kept in a file only you can read."));
}

TEST_F(SettingsSectionsTest, ALockedKeyringSaysSoAndTheServerIsNotShownAsReady)
{
    fakes.secrets->service->secret = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");
    fakes.secrets->service->readFailure = SecretStore::ReadStatus::locked;
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    EXPECT_EQ(view->mcpStatus()->text(), QStringLiteral("Your keyring is locked — unlock it to use the MCP token"));
    EXPECT_EQ(view->mcpDot()->role(), StateRole::attention);
    EXPECT_FALSE(view->copyClaudeButton()->isEnabled());
    // No new token is made or written while the keyring is locked; it would replace the one inside
    // or set up a second one in the file.
    EXPECT_TRUE(fakes.secrets->service->writes.empty());
    EXPECT_TRUE(fakes.secrets->file->writes.empty());

    fakes.secrets->service->readFailure.reset();
    // Unlocking is reported by the keyring, and the view recovers from that alone, without a
    // click.
    fakes.secrets->service->announce();
    EXPECT_EQ(container().mcp().token(), QStringLiteral("00112233445566778899aabbccddeeff0011223344556677"));
    EXPECT_NE(view->mcpStatus()->text(), QStringLiteral("Your keyring is locked — unlock it to use the MCP token"));
    EXPECT_TRUE(view->copyClaudeButton()->isEnabled());
    EXPECT_EQ(view->tokenStorageNote()->text(), QStringLiteral("The token is kept in your keyring."));
}

TEST_F(SettingsSectionsTest, CopyingATokenTheKeyringHasNotTakenYetKeepsItThere)
{
    fakes.secrets->service->secret.reset();
    // The keyring takes a write only if it may ask the user.
    fakes.secrets->service->writesNeedPrompt = true;
    prefs.setBool(MCPService::enabledKey, true);
    SettingsView* view = makeView();
    MCPService& mcp = container().mcp();
    // Switched on before this run: the token made at start waits for the user.
    ASSERT_EQ(mcp.tokenStorage(), MCPTokenKeeper::Storage::memory);
    EXPECT_FALSE(view->tokenStorageNote()->isHidden());
    EXPECT_FALSE(fakes.secrets->service->secret.has_value());

    // Copying is a user's action, so this time the write may bring up a prompt. The copied token
    // is the one that had been waiting in memory, not a new one.
    view->copyCursorButton()->click();
    EXPECT_EQ(fakes.secrets->service->secret, mcp.token());
    EXPECT_EQ(fakes.secrets->service->writePrompts.back(), SecretStore::Prompting::allowed);
    EXPECT_EQ(mcp.tokenStorage(), MCPTokenKeeper::Storage::secretService);
    EXPECT_TRUE(fakes.clipboard->text()->contains(mcp.token()));
}

} // namespace
} // namespace halvex
