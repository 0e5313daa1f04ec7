#include "Halvex/Notch/NotchViewModel.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using std::chrono::milliseconds;

class NotchViewModelTest : public ::testing::Test {
protected:
    // Must stay above prefs: members are built in declaration order, and the initializer of prefs
    // reads home.path().
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualScheduler scheduler;
};

TEST_F(NotchViewModelTest, ExpandedSizeFollowsPanelSizeAndNotchWidth)
{
    struct Case {
        qreal notchWidth;
        PanelSize panel;
        QSizeF expanded;
    };
    // Only the width reacts to a wider notch, and not by a fixed amount: from 185 to 300, compact
    // grows by 100, regular by 80 and large by 60, while the heights stay.
    const Case cases[] = { { 185, PanelSize::regular, { 700, 420 } }, { 185, PanelSize::compact, { 660, 370 } },
        { 185, PanelSize::large, { 800, 500 } }, { 300, PanelSize::compact, { 760, 370 } },
        { 300, PanelSize::regular, { 780, 420 } }, { 300, PanelSize::large, { 860, 500 } } };
    // One view model runs through all cases, so a size kept from an earlier case would show up as
    // a failure.
    NotchViewModel vm(prefs, scheduler);
    for (const Case& c : cases) {
        vm.setNotchSize({ c.notchWidth, 32 });
        vm.setPanelSize(c.panel);
        EXPECT_EQ(vm.expandedSize(), c.expanded) << c.notchWidth << " " << PanelSizes::rawValue(c.panel).toStdString();
    }
}

TEST_F(NotchViewModelTest, CollapsedSizeWithActivityAndPeek)
{
    NotchViewModel vm(prefs, scheduler);
    vm.setNotchSize({ 185, 32 });
    // Without a peek the width is the notch plus 12 (185 + 12 = 197), or plus 140 with activity
    // (325).
    EXPECT_EQ(vm.collapsedSize(false), QSizeF(197, 32));
    EXPECT_EQ(vm.collapsedSize(true), QSizeF(325, 32));
    vm.setPeek(Clip{ QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")), Date{} });
    // A peek makes activity irrelevant and adds 66 to the height. The widths fit notch plus 140
    // with a floor of 400: 185 gives 325, so 400 holds, while 300 gives 440.
    EXPECT_EQ(vm.collapsedSize(false), QSizeF(400, 98));
    EXPECT_EQ(vm.collapsedSize(true), QSizeF(400, 98));
    vm.setNotchSize({ 300, 32 });
    EXPECT_EQ(vm.collapsedSize(false), QSizeF(440, 98));
}

TEST_F(NotchViewModelTest, InitialValues)
{
    NotchViewModel vm(prefs, scheduler);
    EXPECT_FALSE(vm.expanded());
    EXPECT_EQ(vm.tab(), NotchTab::home);
    EXPECT_EQ(vm.notchSize(), QSizeF(190, 32));
    EXPECT_TRUE(vm.hasPhysicalNotch());
    EXPECT_EQ(vm.focusInputTick(), 0);
    EXPECT_FALSE(vm.toast());
    EXPECT_FALSE(vm.keepOpen());
    EXPECT_FALSE(vm.peek());
    EXPECT_EQ(vm.panelSize(), PanelSize::regular);
    // Falling back to the default size must not write it to the preferences.
    EXPECT_FALSE(prefs.contains(QStringLiteral("panelSize")));
}

TEST_F(NotchViewModelTest, PanelSizePreference)
{
    // Names match by exact case, so "large" falls back to regular just as the unknown "Huge" does.
    const std::pair<const char*, PanelSize> cases[]
        = { { "Compact", PanelSize::compact }, { "Large", PanelSize::large }, { "Regular", PanelSize::regular },
              { "large", PanelSize::regular }, { "Huge", PanelSize::regular } };
    for (const auto& [stored, expected] : cases) {
        prefs.setString(QStringLiteral("panelSize"), QString::fromUtf8(stored));
        NotchViewModel vm(prefs, scheduler);
        EXPECT_EQ(vm.panelSize(), expected) << stored;
        // Loading leaves an unknown value stored until the user picks a size.
        EXPECT_EQ(prefs.stringValue(QStringLiteral("panelSize")), QString::fromUtf8(stored));
    }
    // A value of the wrong type under the key also falls back to regular.
    prefs.setBool(QStringLiteral("panelSize"), true);
    EXPECT_EQ(NotchViewModel(prefs, scheduler).panelSize(), PanelSize::regular);

    NotchViewModel vm(prefs, scheduler);
    vm.setPanelSize(PanelSize::compact);
    EXPECT_EQ(prefs.stringValue(QStringLiteral("panelSize")), QStringLiteral("Compact"));
}

// A toast lasts 2.5 s; a newer one replaces it at once and gets its own 2.5 s.
TEST_F(NotchViewModelTest, ToastTimeline)
{
    NotchViewModel vm(prefs, scheduler);
    int announcements = 0;
    QObject::connect(&vm, &NotchViewModel::toastChanged, [&] { ++announcements; });

    struct Step {
        milliseconds at;
        const char* show; // nullptr: only look
        std::optional<QString> expected;
    };
    // Times count from the start of the test. The second toast is shown at 1000, so it must last
    // through 3499 and be gone at 3500.
    const Step steps[] = {
        { milliseconds(0), "First", QStringLiteral("First") },
        { milliseconds(999), nullptr, QStringLiteral("First") },
        { milliseconds(1000), "Second", QStringLiteral("Second") },
        { milliseconds(2500), nullptr, QStringLiteral("Second") }, // the first dismissal was cancelled
        { milliseconds(3499), nullptr, QStringLiteral("Second") },
        { milliseconds(3500), nullptr, std::nullopt },
        { milliseconds(9000), nullptr, std::nullopt },
    };
    for (const Step& step : steps) {
        // The scheduler advances by a difference, so the absolute step time is reduced by what has
        // already elapsed.
        scheduler.advance(step.at - scheduler.elapsed());
        if (step.show)
            vm.showToast(QString::fromUtf8(step.show));
        EXPECT_EQ(vm.toast(), step.expected) << "at " << step.at.count() << " ms";
    }
    // One change each for the first toast, its replacement and the final dismissal; the cancelled
    // dismissal adds none.
    EXPECT_EQ(announcements, 3);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(NotchViewModelTest, PendingToastDismissalDiesWithTheViewModel)
{
    {
        NotchViewModel vm(prefs, scheduler);
        vm.showToast(QStringLiteral("Bye"));
    }
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(milliseconds(5000)); // must not touch the destroyed view model
}

TEST_F(NotchViewModelTest, OpenToHomePreference)
{
    EXPECT_TRUE(NotchViewModel::openToHome(prefs));
    // The text "false" is not a boolean, so the default of true stands until a real boolean is
    // stored.
    prefs.setString(QStringLiteral("openToHome"), QStringLiteral("false"));
    EXPECT_TRUE(NotchViewModel::openToHome(prefs));
    prefs.setBool(QStringLiteral("openToHome"), false);
    EXPECT_FALSE(NotchViewModel::openToHome(prefs));
}

TEST(PanelSizeTest, RawValues)
{
    EXPECT_EQ(PanelSizes::fromRaw(QStringLiteral("Regular")), PanelSize::regular);
    EXPECT_FALSE(PanelSizes::fromRaw(QStringLiteral("regular")));
}

TEST(ScreenGeometryTest, StandInAreaBelowTheTopEdge)
{
    struct Case {
        QRect frame, available;
        QSizeF size;
    };
    // The height is the gap between the top of the frame and the top of the available area, and 24
    // where there is none. A bottom panel shortens the available area but leaves its top at 0, so
    // it counts as no gap.
    const Case cases[] = {
        { QRect(0, 0, 1920, 1080), QRect(0, 24, 1920, 1056), { 180, 24 } },
        { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), { 180, 24 } }, // no top panel
        { QRect(1920, 0, 2560, 1440), QRect(1920, 32, 2560, 1408), { 180, 32 } }, // second display
        { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), { 180, 24 } }, // panel at the bottom only
    };
    for (const Case& c : cases) {
        const auto notch = ScreenGeometry::notch(c.frame, c.available);
        EXPECT_EQ(notch.size, c.size);
        EXPECT_FALSE(notch.physical);
    }
}

} // namespace
} // namespace halvex
