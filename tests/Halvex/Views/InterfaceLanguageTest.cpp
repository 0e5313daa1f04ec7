#include "Halvex/Views/Focus/InsightsView.h"
#include "Halvex/Views/Home/HomeClipboardCard.h"
#include "Halvex/Views/Tasks/TaskRow.h"
#include "Halvex/Views/Tasks/TaskViewFixture.h"
#include "Halvex/Views/Tasks/TasksView.h"
#include "support/Dates.h"

#include <QLabel>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class InterfaceLanguageTest : public test::TaskViewFixture { };

// Under LANG=de_DE.UTF-8 the panel, whose texts are English, writes its dates
// with English words ("Sun" beside "Tomorrow"), in Germany's order and clock.
TEST_F(InterfaceLanguageTest, DateWordsAreEnglishUnderAGermanLocale)
{
    const test::DefaultLocale german("de_DE");
    calendar = Calendar::current(); // the program's calendar, as ICU made it from LANG
    const Date now = *calendar.date(2026, 12, 18, 10, 0); // a Friday
    clock.set(now);
    addTask(QStringLiteral("call Sam"), *calendar.date(2026, 12, 19, 9, 0), true);
    addTask(QStringLiteral("water plants"), *calendar.date(2026, 12, 20));
    addTask(QStringLiteral("pay rent"), *calendar.date(2026, 12, 28));
    store.logFocus(FocusSession{ now - 1h, 1800, QString() });

    TasksView tasks(context(), {}, host.get());
    QStringList due;
    for (const auto& [section, row] : tasks.rows())
        due << row->dueLabel()->text();
    EXPECT_EQ(due, QStringList({ QStringLiteral("Tomorrow 09:00"), QStringLiteral("Sun"), QStringLiteral("28 Dec") }));

    InsightsView insights(context(), 14, host.get());
    EXPECT_TRUE(insights.bestDayText().startsWith(QStringLiteral("Best day: Fri, 18 Dec")))
        << insights.bestDayText().toStdString();

    const HomeClipRow clip(
        ClipboardItem{ QUuid::createUuid(), QStringLiteral("copied"), now - 5min, std::nullopt }, clock, [] {});
    EXPECT_EQ(clip.ageText(), QStringLiteral("5 min ago"));
}

} // namespace
} // namespace halvex
