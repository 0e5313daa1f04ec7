#pragma once

#include "Halvex/Services/Focus/FocusTimer.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvex::test {

// Writes down what the focus timer does outside itself.
struct RecordingFocusEffects final : FocusEffects {
    std::vector<std::string> log;
    void launchShortcut(const QString& name) override { log.push_back("shortcut " + name.toStdString()); }
    void playCompletionSound() override { log.push_back("sound"); }
    void postNotification(const QString& title, const QString& body) override
    {
        log.push_back("notify " + title.toStdString() + ": " + body.toStdString());
    }
};

// A focus timer on a manual clock and scheduler, with preferences in a
// temporary folder; the scheduler moves the clock along.
class FocusTimerFixture : public testing::Test {
protected:
    QTemporaryDir dir;
    Preferences preferences{ dir.path().toStdString() + "/preferences.json" };
    ManualClock clock{ dateFromUnixSeconds(1'750'000'000) };
    ManualScheduler scheduler{ &clock };
    RecordingFocusEffects effects;
    FocusTimer timer{ preferences, effects, clock, scheduler };
};

} // namespace halvex::test
