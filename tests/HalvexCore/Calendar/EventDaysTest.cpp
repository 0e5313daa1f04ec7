#include "HalvexCore/Calendar/EventDays.h"

#include <gtest/gtest.h>

#include <unicode/uvernum.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

const Calendar newYork = Calendar::make("America/New_York", "en_US");

Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return newYork.date(y, mo, d, h, mi, s).value();
}

// Wednesday 5 March 2025, 10:00.
const Date now = at(2025, 3, 5, 10);

CalendarEvent event(const char* id, Date start, Date end, bool allDay = false)
{
    CalendarEvent e;
    e.id = QString::fromUtf8(id);
    e.title = e.id;
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    return e;
}

// ICU 72 and later put a narrow no-break space before AM/PM in English.
std::string plain(const QString& text)
{
    QString out = text;
    out.replace(QChar(0x202F), QLatin1Char(' '));
    return out.toStdString();
}

TEST(EventDays, GroupsByStartDayWithEarlierDaysUnderToday)
{
    const std::vector<CalendarEvent> events{ event("multiDay", at(2025, 3, 4, 20), at(2025, 3, 6)),
        event("morning", at(2025, 3, 5, 8), at(2025, 3, 5, 9)), event("friday", at(2025, 3, 7, 9), at(2025, 3, 7, 10)),
        event("night", at(2025, 3, 5, 23), at(2025, 3, 6, 1)) };
    const std::vector<DayGroup> groups = EventDays::groups(events, now, newYork);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].day, at(2025, 3, 5));
    ASSERT_EQ(groups[0].events.size(), 3u);
    EXPECT_EQ(groups[0].events[0].id, QStringLiteral("multiDay"));
    EXPECT_EQ(groups[0].events[1].id, QStringLiteral("morning"));
    EXPECT_EQ(groups[0].events[2].id, QStringLiteral("night"));
    EXPECT_EQ(groups[1].day, at(2025, 3, 7));
}

TEST(EventDays, Headers)
{
    EXPECT_EQ(EventDays::header(at(2025, 3, 5), now, newYork).toStdString(), "Today");
    EXPECT_EQ(EventDays::header(at(2025, 3, 6), now, newYork).toStdString(), "Tomorrow");
    EXPECT_EQ(EventDays::header(at(2025, 3, 7), now, newYork).toStdString(), "Friday, Mar 7");
    const Calendar german = Calendar::make("Europe/Berlin", "de_DE");
    EXPECT_EQ(
        EventDays::header(german.date(2025, 3, 7).value(), german.date(2025, 3, 5, 10).value(), german).toStdString(),
        "Freitag, 7. M\u00E4rz");
}

struct BadgeCase {
    const char* name;
    std::chrono::seconds startsIn;
    std::chrono::seconds lasts;
    bool allDay;
    const char* badge; // "" for none
};

void PrintTo(const BadgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Badges : public testing::TestWithParam<BadgeCase> { };

TEST_P(Badges, FromTheTimeLeft)
{
    const BadgeCase& c = GetParam();
    const CalendarEvent e = event("e", now + c.startsIn, now + c.startsIn + c.lasts, c.allDay);
    EXPECT_EQ(EventDays::badge(e, now).text.toStdString(), c.badge);
    EXPECT_EQ(EventDays::isRunning(e, now), std::string(c.badge) == "NOW");
}

INSTANTIATE_TEST_SUITE_P(Table, Badges,
    testing::Values(BadgeCase{ "thirtySeconds", 30s, 1800s, false, "in 0m" },
        BadgeCase{ "sixtyMinutesFiftyNine", 60min + 59s, 1800s, false, "in 60m" },
        BadgeCase{ "sixtyOneMinutes", 61min, 1800s, false, "" }, BadgeCase{ "startsNow", 0s, 1800s, false, "NOW" },
        BadgeCase{ "running", -600s, 1800s, false, "NOW" }, BadgeCase{ "endsNow", -1800s, 1800s, false, "" },
        BadgeCase{ "allDaySoon", 30s, 86400s, true, "" }, BadgeCase{ "allDayRunning", -60s, 86400s, true, "" }));

TEST(EventDays, MinutesUntil)
{
    EXPECT_EQ(EventDays::minutesUntil(event("e", now + 119s, now + 1h), now), 1);
    EXPECT_FALSE(EventDays::minutesUntil(event("e", now, now + 1h), now));
    EXPECT_FALSE(EventDays::minutesUntil(event("e", now + 1h, now + 2h, true), now));
}

TEST(EventDays, JoinWhileNotEnded)
{
    CalendarEvent e = event("e", now - 2h, now - 1h);
    EXPECT_FALSE(EventDays::showsJoin(e, now));
    e.meetingURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    EXPECT_FALSE(EventDays::showsJoin(e, now)); // ended: row stays, button goes
    e.end = now + 1min;
    EXPECT_TRUE(EventDays::showsJoin(e, now));
    e.start = now + 1h;
    e.end = now + 2h;
    EXPECT_TRUE(EventDays::showsJoin(e, now));
}

TEST(EventDays, TimeTexts)
{
    const CalendarEvent today = event("e", at(2025, 3, 5, 9), at(2025, 3, 5, 10, 30));
    EXPECT_EQ(plain(EventDays::timeText(today, false, now, newYork)), "9:00 AM \u2013 10:30 AM");
    EXPECT_EQ(plain(EventDays::timeText(today, true, now, newYork)), "Wed \u00B7 9:00 AM \u2013 10:30 AM");
    const CalendarEvent tomorrow = event("e", at(2025, 3, 6, 14), at(2025, 3, 6, 15));
    EXPECT_EQ(plain(EventDays::timeText(tomorrow, true, now, newYork)), "Tomorrow \u00B7 2:00 PM \u2013 3:00 PM");
    const CalendarEvent friday = event("e", at(2025, 3, 7, 14), at(2025, 3, 7, 15));
    EXPECT_EQ(plain(EventDays::timeText(friday, true, now, newYork)), "Fri \u00B7 2:00 PM \u2013 3:00 PM");
    const CalendarEvent allDay = event("e", at(2025, 3, 7), at(2025, 3, 8), true);
    EXPECT_EQ(EventDays::timeText(allDay, true, now, newYork).toStdString(), "All day");
    EXPECT_EQ(EventDays::timeText(allDay, false, now, newYork).toStdString(), "All day");
}

} // namespace
