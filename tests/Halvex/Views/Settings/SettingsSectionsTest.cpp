#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "Halvex/Views/Settings/SettingsView.h"
#include "Halvex/Views/ViewContext.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvex {
namespace {

// The service sections of the Settings tab over the real services on fakes;
// the container is built at the first view, so a test can set up the fakes
// and the preferences first.
class SettingsSectionsTest : public ::testing::Test {
protected:
    test::TempHome home;
    Preferences prefs{ home.path() / "config" / "prefs.json" };
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener opener;
    test::FakePlatform fakes;
    PlatformProviders providers = fakes.providers();
    NotchViewModel vm{ prefs, scheduler };
    std::unique_ptr<Services> services;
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

    SettingsView* makeView()
    {
        auto* view = new SettingsView(ViewContext(vm, container()), host.get());
        view->resize(host->size());
        return view;
    }
};

TEST_F(SettingsSectionsTest, TheReminderSwitchTurnsTheSyncOnOnceTheTaskListsAnswerAndOffAtOnce)
{
    SettingsView* view = makeView();
    EXPECT_TRUE(view->sectionTitles().contains(QStringLiteral("TASK LIST")));
    SettingsSwitch* sync = view->remindersSwitch();
    EXPECT_FALSE(sync->isChecked());
    EXPECT_TRUE(view->remindersError()->isHidden());
    EXPECT_TRUE(view->remindersNote()->isHidden());

    sync->click();
    EXPECT_TRUE(container().reminders().enabled());
    EXPECT_TRUE(sync->isChecked());
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), true);
    EXPECT_EQ(prefs.boolValue(RemindersSync::consentKey), true);
    EXPECT_FALSE(view->remindersNote()->isHidden());
    EXPECT_TRUE(view->remindersError()->isHidden());

    sync->click();
    EXPECT_FALSE(container().reminders().enabled());
    EXPECT_FALSE(sync->isChecked());
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), false);
    EXPECT_TRUE(view->remindersNote()->isHidden());
}

TEST_F(SettingsSectionsTest, ARefusedSyncStaysOffAndShowsWhyUntilALaterGrant)
{
    fakes.reminderStore->openError = QStringLiteral("The calendar service didn’t answer.");
    SettingsView* view = makeView();
    view->remindersSwitch()->click();

    EXPECT_FALSE(view->remindersSwitch()->isChecked());
    EXPECT_FALSE(container().reminders().enabled());
    EXPECT_FALSE(prefs.contains(RemindersSync::consentKey));
    EXPECT_FALSE(view->remindersError()->isHidden());
    EXPECT_EQ(view->remindersError()->text(),
        QStringLiteral("Reminders access was not granted: The calendar service didn’t answer."));
    EXPECT_TRUE(view->remindersNote()->isHidden());

    fakes.reminderStore->openError.reset();
    view->remindersSwitch()->click();
    EXPECT_TRUE(view->remindersSwitch()->isChecked());
    EXPECT_TRUE(view->remindersError()->isHidden());
    EXPECT_FALSE(view->remindersNote()->isHidden());
}

} // namespace
} // namespace halvex
