#include "Halvex/Services/Services.h"

#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Notifier.h"
#include "Halvex/Services/ThemeManager.h"
#include "Halvex/Services/UpdateChecker.h"
#include "Halvex/Services/VoicePlayer.h"
#include "Halvex/Services/VoiceRecorder.h"
#include "HalvexCore/Foundation/Paths.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAgentDesktop.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeMediaPlayer.h"
#include "support/fakes/FakeNotificationServer.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeSpeechRecognizer.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// The whole container on stand-ins: every service takes its facilities from
// the environment and reaches nothing real.
TEST(Services, TheWholeContainerBuildsOnFakes)
{
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    prefs.setString(QStringLiteral("theme"), QStringLiteral("ocean"));
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    FakeNotificationServer notifications;
    test::FakePlatform platform;
    const std::filesystem::path dataFolder = home.path() / "somewhere" / "Orvane";
    Services services(ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); }, dataFolder,
        &notifications, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() });

    // The store keeps the document in the given folder and saves through the given scheduler.
    const auto task = services.store().addTask(QStringLiteral("Call the bank tomorrow at 9am"), {}, std::nullopt);
    ASSERT_TRUE(task);
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "data.json"));
    scheduler.advance(AppStore::saveDelay);
    services.store().waitForSaves(); // written on the saver's thread
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "data.json"));

    // Its due alert goes through the notifier to the given notification service, on the given clock.
    services.store().setRemind(task->id, true);
    EXPECT_EQ(services.notifier().pendingCount(), 1u);
    scheduler.advance(12h);
    ASSERT_EQ(notifications.notifications.size(), 1u);
    EXPECT_EQ(notifications.notifications.front().title, QStringLiteral("Call the bank"));
    EXPECT_EQ(notifications.notifications.front().body, QStringLiteral("Due now"));

    // The recorder hears the fake microphone and writes memos into the data folder.
    bool started = false;
    services.recorder().start(VoiceRecorder::Mode::memo, [&] { started = true; });
    EXPECT_TRUE(started);
    EXPECT_EQ(services.recorder().mode(), VoiceRecorder::Mode::memo);
    ASSERT_TRUE(platform.audioInput->current);
    EXPECT_EQ(platform.speech->authorizationRequests, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dataFolder / "Voice"));
    services.recorder().cancel();

    // The player opens files through the fake factory.
    const QUrl memo = QUrl::fromLocalFile(QStringLiteral("/nowhere/memo.m4a"));
    platform.mediaPlayers->playable = { memo };
    const QUuid id = QUuid::createUuid();
    services.voicePlayer().toggle(VoiceMemoRef{ id, memo });
    EXPECT_EQ(services.voicePlayer().playingID(), id);
    EXPECT_EQ(platform.mediaPlayers->opened, QList<QUrl>{ memo });

    // While the reminders sync is on, the task list carries the due alerts and the notifier plans none.
    services.reminders().setEnabled(true);
    EXPECT_TRUE(services.reminders().isActive());
    const auto rent = services.store().addTask(QStringLiteral("Pay rent tomorrow at 9am"), {}, std::nullopt);
    ASSERT_TRUE(rent);
    services.store().setRemind(rent->id, true);
    EXPECT_EQ(services.notifier().pendingCount(), 0u);
    services.reminders().setEnabled(false);
    EXPECT_EQ(services.notifier().pendingCount(), 1u);

    // No feed: no update check is ever scheduled or made.
    EXPECT_FALSE(services.updates().available());
    // The themes read the given preferences.
    EXPECT_EQ(services.themes().theme().id, QStringLiteral("ocean"));

    // The agent hub listens on the given source and reaches the given desktop.
    ASSERT_TRUE(platform.agentRequests->handler);
    std::optional<std::string> reply;
    platform.agentRequests->handler(
        R"({"agent":"claude","payload":{"hook_event_name":"Stop","session_id":"s","cwd":"/w"}})",
        [&](std::string_view bytes) { reply = std::string(bytes); }, {});
    EXPECT_TRUE(services.agents().sessions().empty()); // taken on the main thread
    scheduler.runPosted();
    EXPECT_EQ(reply, AgentHub::emptyReply());
    ASSERT_EQ(services.agents().sessions().size(), 1u);
    services.agents().send(QStringLiteral("go on"), QStringLiteral("s"));
    EXPECT_EQ(platform.agentDesktop->copied, std::vector<QString>{ QStringLiteral("go on") });
}

// The snapshot mode's container: it reads the user's document, but records,
// plays, notifies, checks and writes nothing.
TEST(Services, TheInertEnvironmentReadsButNeverActs)
{
    test::TempHome home;
    ManualScheduler idle;
    Services services(ServiceEnvironment::inert(idle));

    EXPECT_EQ(services.store().dataFolder(), Paths::dataFolder());
    services.store().setNote(QStringLiteral("kept in memory"), Clock::system().now());
    EXPECT_FALSE(std::filesystem::exists(Paths::dataFolder() / "data.json"));
    EXPECT_FALSE(services.notifier().isEnabled());
    EXPECT_FALSE(services.updates().available());

    services.recorder().start(VoiceRecorder::Mode::memo);
    EXPECT_FALSE(services.recorder().mode());
    EXPECT_EQ(services.recorder().error(), VoiceRecorder::microphoneAccessOffMessage());
    const QUuid id = QUuid::createUuid();
    services.voicePlayer().toggle(VoiceMemoRef{ id, QUrl::fromLocalFile(QStringLiteral("/nowhere/memo.m4a")) });
    EXPECT_FALSE(services.voicePlayer().playingID());
    // The calendar never connects: asking for access fails and records no consent.
    services.calendar().requestAccess();
    EXPECT_TRUE(services.calendar().lastRequestFailed());
    EXPECT_NE(Preferences::standard().boolValue(CalendarService::consentKey), std::optional<bool>(true));
    EXPECT_FALSE(services.reminders().isActive());
    // The agent hub shows its sample sessions and a question, and listens to
    // nothing: no socket is made.
    EXPECT_EQ(services.agents().sessions().size(), 3u);
    EXPECT_EQ(services.agents().questions().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Paths::dataFolder() / "agents.sock"));
    // Nothing ever runs on the idle scheduler.
    EXPECT_EQ(idle.postedCount(), 0);
}

} // namespace
} // namespace halvex
