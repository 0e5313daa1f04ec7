/*
 * Wires start-up over a settings file that is either whole or cut off mid-value, and checks what
 * the user is told. The fixture writes the file before the preferences open it and builds the
 * services on one manual clock and scheduler. The test then calls wirePreferences, runs the queued
 * expand callbacks by hand and advances the scheduler to see the toast come and go. With a whole
 * file neither notice nor toast may appear.
 */
#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Services.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvex {

// Declared by hand, so its parameter must match the definition or the test won't link.
void wirePreferences(Startup& startup);

namespace {

using namespace std::chrono_literals;

// Start-up over preferences that were damaged (or not) when they were opened.
class PreferencesWiringTest : public testing::TestWithParam<bool> {
protected:
    // Hands back its own path so that the initialiser of `prefs` can write the file first and open
    // it after.
    static std::filesystem::path written(const std::filesystem::path& file, bool damaged)
    {
        FileIO::createFolders(file.parent_path());
        // The damaged text stops inside the literal `true`, which makes it invalid JSON.
        FileIO::writeAtomically(file, damaged ? R"({"onboardingDone": tr)" : R"({"onboardingDone": true})");
        return file;
    }
    void expand()
    {
        for (const auto& run : startup.onExpand)
            run();
    }

    // Declaration order matters: later members take references to earlier ones.
    test::TempHome home;
    ManualClock clock{ dateFromUnixSeconds(1773133200) };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ written(home.path() / "config" / "preferences.json", GetParam()), nullptr, clock };
    FakeUrlOpener urls;
    test::FakePlatform platform;
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); },
        home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() } };
    NotchViewModel vm{ prefs, scheduler };
    LiveActivity activity;
    QObject owner;
    Startup startup{ services, vm, activity, prefs, scheduler, nullptr, owner, false, {} };
};

TEST_P(PreferencesWiringTest, SetAsidePreferencesAreToldOnceAndNoticedInSettings)
{
    const bool damaged = GetParam();
    wirePreferences(startup);
    // The number in the name is the manual clock's time in Unix seconds.
    const auto aside = home.path() / "config" / "preferences.unreadable-1773133200.json";
    EXPECT_EQ(prefs.stringValue(Preferences::setAsideNoticeKey),
        damaged ? std::optional(QString::fromStdString(aside.string())) : std::nullopt);
    // Kept for Settings across a restart.
    EXPECT_EQ(Preferences(prefs.file()).contains(Preferences::setAsideNoticeKey), damaged);

    // The toast waits for the panel to open, where it can be seen.
    EXPECT_EQ(vm.toast(), std::nullopt);
    expand();
    EXPECT_EQ(vm.toast(),
        damaged ? std::optional(QStringLiteral("Your settings couldn’t be read and were reset. See Settings."))
                : std::nullopt);
    scheduler.advance(5s);
    EXPECT_EQ(vm.toast(), std::nullopt);
    expand();
    EXPECT_EQ(vm.toast(), std::nullopt) << "said once";
}

INSTANTIATE_TEST_SUITE_P(DamagedOrNot, PreferencesWiringTest, testing::Bool());

} // namespace
} // namespace halvex
