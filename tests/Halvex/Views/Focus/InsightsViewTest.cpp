/*
 * Puts finished tasks and focus sessions into the store and reads back the figures the insights
 * view draws from them: cards, charts, day labels and the best day. The view is built on first use
 * with a range of 14 days, and changes made to the store or the range afterwards must show in that
 * same view. Clock and calendar are fixed, so the expected values follow from the dates each test
 * gives.
 */
#include "Halvex/Views/Focus/InsightsView.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Controls/SegmentedControl.h"
#include "Halvex/Views/Focus/FocusControls.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <gtest/gtest.h>

#include <memory>

namespace halvex {
namespace {

class InsightsViewTest : public testing::Test {
protected:
    void SetUp() override { ViewEnvironment::setTheme(host.get(), Theme::all().front()); }

    // Data added before the first call tests the first drawing; data added after it tests the
    // refresh.
    InsightsView& view()
    {
        if (!m_view)
            m_view = std::make_unique<InsightsView>(ViewContext(vm, services), 14, host.get());
        return *m_view;
    }

    QStringList cardValues()
    {
        QStringList values;
        for (StatCard* card : view().cards())
            values << card->value();
        return values;
    }

    // Noon by default keeps a date well away from midnight, where the day it counts for could be
    // in doubt.
    Date day(int month, int d, int hour = 12) const { return *calendar.date(2025, month, d, hour, 0); }

    // Adds to the data directly, so a session may have any length and lie on any day.
    void focus(Date start, std::int64_t seconds)
    {
        store.mutate([&](AppData& data) { data.focusSessions.push_back({ start, seconds, QString() }); });
    }
    void done(Date at)
    {
        store.mutate([&](AppData& data) {
            TaskItem task;
            // A new id for each task keeps several with the same title and time apart.
            task.id = QUuid::createUuid();
            task.title = QStringLiteral("t");
            task.done = true;
            task.completedAt = at;
            task.createdAt = at;
            data.tasks.push_back(task);
        });
    }

    test::TempHome home;
    Calendar calendar = Calendar::make("America/New_York", "en_US");
    // Monday 13 January 2025, 10:00.
    ManualClock clock{ *calendar.date(2025, 1, 13, 10, 0) };
    ManualScheduler scheduler{ &clock };
    Preferences prefs{ home.path() / "prefs.json" };
    NotchViewModel vm{ prefs, scheduler };
    FakeUrlOpener urls;
    test::FakePlatform platform;
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [this] { return calendar; },
        home.path() / "data" / "Orvane", nullptr, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() } };
    AppStore& store = services.store();
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();

private:
    // Declared after the host and so destroyed before it. The host would otherwise delete its
    // child first, and this pointer would delete it again.
    std::unique_ptr<InsightsView> m_view;
};

} // namespace

TEST_F(InsightsViewTest, AnEmptyDocumentShowsZerosAndNoBestDay)
{
    EXPECT_EQ(cardValues(),
        (QStringList{ QStringLiteral("0"), QStringLiteral("0m"), QStringLiteral("0 d"), QStringLiteral("0 d") }));
    EXPECT_EQ(view().cards()[0]->title(), QStringLiteral("Done this week"));
    EXPECT_EQ(view().rangeTitle(), QStringLiteral("LAST 14 DAYS"));
    EXPECT_EQ(view().bestDayText(), QString());
    // Without data the axis still runs from 0 to 4.
    EXPECT_EQ(view().tasksChart()->marks(), (std::vector<double>{ 0, 1, 2, 3, 4 }));
    EXPECT_EQ(view().focusChart()->values(), std::vector<double>(14, 0.0));
    // Index 1 is the 14-day range the view was built with.
    EXPECT_EQ(view().rangePicker()->selected(), 1);
}

TEST_F(InsightsViewTest, FiguresOverAFixtureDocument)
{
    // This week: 3 tasks and 125 minutes; earlier: a busy day with 5 tasks.
    done(day(1, 13, 9));
    done(day(1, 12));
    done(day(1, 8));
    for (int i = 0; i < 5; ++i)
        done(day(1, 2));
    focus(day(1, 13, 8), 3600);
    focus(day(1, 11), 3900);
    focus(day(1, 2), 119);
    focus(day(1, 6), 30); // more than a week ago for the cards

    // 3600 and 3900 seconds make 125 minutes, shown as 2h 5m. The 11th has only focus, the 12th
    // only a task and the 13th both, which gives the run of 3 days; the 10th has neither.
    EXPECT_EQ(cardValues(),
        (QStringList{ QStringLiteral("3"), QStringLiteral("2h 5m"), QStringLiteral("3 d"), QStringLiteral("3 d") }));
    // The 119 seconds on that day are rounded down to 1m.
    EXPECT_EQ(view().bestDayText(), QStringLiteral("Best day: Thu, Jan 2 \u00B7 5 done \u00B7 1m"));
    EXPECT_EQ(view().tasksChart()->values().back(), 1);
    EXPECT_EQ(view().focusChart()->values().back(), 60);
    // Index 13 is today, the 13th, so index 11 is the 11th with its 3900 seconds, or 65 minutes.
    EXPECT_DOUBLE_EQ(view().focusChart()->values()[11], 65);
    // Four equal whole steps have to reach 65: a quarter of it is 16.25, so the step is 17 and the
    // top mark 68.
    EXPECT_EQ(view().focusChart()->marks(), (std::vector<double>{ 0, 17, 34, 51, 68 }));
    EXPECT_EQ(view().tasksChart()->todayIndex(), 13);

    // The cards cover the last week whatever the range; the best day follows the range.
    view().setRange(7);
    EXPECT_EQ(cardValues()[0], QStringLiteral("3"));
    // Seven days reach back to the 7th and leave out 2 January. The 8th, 12th and 13th have one
    // task each, and the hour of focus decides for the 13th. The 11th has more focus but no task,
    // so tasks count first.
    EXPECT_EQ(view().bestDayText(), QStringLiteral("Best day: Mon, Jan 13 \u00B7 1 done \u00B7 1h 0m"));
    EXPECT_EQ(view().rangeTitle(), QStringLiteral("LAST 7 DAYS"));
    EXPECT_EQ(view().rangePicker()->selected(), 0);
}

TEST_F(InsightsViewTest, ADayWithFocusButNoTaskCanBeTheBestDay)
{
    focus(day(1, 10), 59 * 60);
    EXPECT_EQ(view().bestDayText(), QStringLiteral("Best day: Fri, Jan 10 \u00B7 0 done \u00B7 59m"));
    EXPECT_EQ(cardValues()[1], QStringLiteral("59m"));
    focus(day(1, 9), 60);
    // 59 minutes and 1 minute on different days add up to 60, where the text changes to hours.
    EXPECT_EQ(cardValues()[1], QStringLiteral("1h 0m"));
}

TEST_F(InsightsViewTest, TheDayAxisThinsOutWithTheRange)
{
    view().rangePicker()->setSelected(2);
    view().setRange(30);
    // Thirty days ending on 13 January begin on 15 December, and every seventh day from there is
    // labelled: 15, 22, 29, 5, 12.
    EXPECT_EQ(view().tasksChart()->dayLabels(),
        (QStringList{ QStringLiteral("15"), QStringLiteral("22"), QStringLiteral("29"), QStringLiteral("5"),
            QStringLiteral("12") }));
    view().setRange(14);
    // Every second of the 14 days has a label.
    EXPECT_EQ(view().tasksChart()->dayLabels().size(), 7);
    view().setRange(7);
    EXPECT_EQ(view().tasksChart()->dayLabels(),
        (QStringList{ QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
            QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13") }));
}

TEST_F(InsightsViewTest, ALoggedSessionRedrawsTheTab)
{
    // The view exists before the session is added, so the new figures can only come from a redraw.
    view();
    focus(day(1, 13, 9), 1500);
    EXPECT_EQ(cardValues()[1], QStringLiteral("25m"));
    EXPECT_EQ(view().focusChart()->values().back(), 25);
}

} // namespace halvex
