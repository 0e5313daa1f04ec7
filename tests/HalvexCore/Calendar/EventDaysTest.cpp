/*
 * Checks how events are grouped by day and which headers, badges, join buttons and time texts they
 * get. Everything is measured against one fixed moment in a New York calendar, which is passed in
 * as the current time, so the results don't change with the clock. Events are built relative to
 * that moment or from full dates.
 */
#include "HalvexCore/Calendar/EventDays.h"

#include <gtest/gtest.h>

#include <unicode/uvernum.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// Has to stand above shownAt, which is computed from it at start-up: globals in one source file
// are set up from top to bottom.
const Calendar newYork = Calendar::make("America/New_York", "en_US");

Date moment(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return newYork.date(y, mo, d, h, mi, s).value();
}

// Wednesday 5 March 2025, 10:00.
const Date shownAt = moment(2025, 3, 5, 10);

// The title repeats the id, as these tests don't depend on it.
CalendarEvent storedEvent(const char* id, Date start, Date end, bool allDay = false)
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
    // Turns that space into a normal one, so the expected texts hold with older and newer ICU
    // alike.
    QString out = text;
    out.replace(QChar(0x202F), QLatin1Char(' '));
    return out.toStdString();
}

TEST(EventDays, GroupsByStartDayWithEarlierDaysUnderToday)
{
    // "multiDay" began yesterday and is still running, so it goes under today and comes first by
    // its start. "night" runs into the 6th but is listed only where it starts, so the 6th gets no
    // group.
    const std::vector<CalendarEvent> events{ storedEvent("multiDay", moment(2025, 3, 4, 20), moment(2025, 3, 6)),
        storedEvent("morning", moment(2025, 3, 5, 8), moment(2025, 3, 5, 9)),
        storedEvent("friday", moment(2025, 3, 7, 9), moment(2025, 3, 7, 10)),
        storedEvent("night", moment(2025, 3, 5, 23), moment(2025, 3, 6, 1)) };
    const std::vector<DayGroup> groups = EventDays::groups(events, shownAt, newYork);
    ASSERT_EQ(groups.size(), 2u);
    // A group's day is the midnight it begins with, not the start of its first event.
    EXPECT_EQ(groups[0].day, moment(2025, 3, 5));
    ASSERT_EQ(groups[0].events.size(), 3u);
    EXPECT_EQ(groups[0].events[0].id, QStringLiteral("multiDay"));
    EXPECT_EQ(groups[0].events[1].id, QStringLiteral("morning"));
    EXPECT_EQ(groups[0].events[2].id, QStringLiteral("night"));
    EXPECT_EQ(groups[1].day, moment(2025, 3, 7));
}

TEST(EventDays, Headers)
{
    EXPECT_EQ(EventDays::header(moment(2025, 3, 5), shownAt, newYork).toStdString(), "Today");
    EXPECT_EQ(EventDays::header(moment(2025, 3, 6), shownAt, newYork).toStdString(), "Tomorrow");
    EXPECT_EQ(EventDays::header(moment(2025, 3, 7), shownAt, newYork).toStdString(), "Friday, Mar 7");
    // Words, order and punctuation follow the calendar's language, and the days are counted in
    // that calendar's own zone.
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

// GoogleTest finds this by its name and argument type, and prints the row's name instead of the
// raw bytes of the struct.
void PrintTo(const BadgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Badges : public testing::TestWithParam<BadgeCase> { };

TEST_P(Badges, FromTheTimeLeft)
{
    const BadgeCase& c = GetParam();
    const CalendarEvent e = storedEvent("e", shownAt + c.startsIn, shownAt + c.startsIn + c.lasts, c.allDay);
    EXPECT_EQ(EventDays::badge(e, shownAt).text.toStdString(), c.badge);
    // An event counts as running exactly when "NOW" is expected. An all-day event therefore never
    // does, even after it has begun.
    EXPECT_EQ(EventDays::isRunning(e, shownAt), std::string(c.badge) == "NOW");
}

// Minutes are rounded down: 30 s gives 0, and 60 min 59 s is 3659 s and gives 60, the last value
// with a badge. The start belongs to the event and the end does not: with a start 1800 s ago and a
// length of 1800 s it is over at this very moment.
INSTANTIATE_TEST_SUITE_P(Table, Badges,
    testing::Values(BadgeCase{ "thirtySeconds", 30s, 1800s, false, "in 0m" },
        BadgeCase{ "sixtyMinutesFiftyNine", 60min + 59s, 1800s, false, "in 60m" },
        BadgeCase{ "sixtyOneMinutes", 61min, 1800s, false, "" }, BadgeCase{ "startsNow", 0s, 1800s, false, "NOW" },
        BadgeCase{ "running", -600s, 1800s, false, "NOW" }, BadgeCase{ "endsNow", -1800s, 1800s, false, "" },
        BadgeCase{ "allDaySoon", 30s, 86400s, true, "" }, BadgeCase{ "allDayRunning", -60s, 86400s, true, "" }));

TEST(EventDays, MinutesUntil)
{
    // 119 s is one full minute and 59 s, so 1. An event that has started and one that lasts all
    // day give no value, which keeps them apart from a 0 for less than a minute.
    EXPECT_EQ(EventDays::minutesUntil(storedEvent("e", shownAt + 119s, shownAt + 1h), shownAt), 1);
    EXPECT_FALSE(EventDays::minutesUntil(storedEvent("e", shownAt, shownAt + 1h), shownAt));
    EXPECT_FALSE(EventDays::minutesUntil(storedEvent("e", shownAt + 1h, shownAt + 2h, true), shownAt));
}

TEST(EventDays, JoinWhileNotEnded)
{
    // The button needs both a link and an end still to come. The steps change one event: first no
    // link, then a link after the end, then a running event and last one that starts in an hour.
    CalendarEvent e = storedEvent("e", shownAt - 2h, shownAt - 1h);
    EXPECT_FALSE(EventDays::showsJoin(e, shownAt));
    e.meetingURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    EXPECT_FALSE(EventDays::showsJoin(e, shownAt)); // ended: row stays, button goes
    e.end = shownAt + 1min;
    EXPECT_TRUE(EventDays::showsJoin(e, shownAt));
    e.start = shownAt + 1h;
    e.end = shownAt + 2h;
    EXPECT_TRUE(EventDays::showsJoin(e, shownAt));
}

TEST(EventDays, TimeTexts)
{
    // The flag decides whether the day is put in front. Today appears there as "Wed", not "Today",
    // while the next day is "Tomorrow" and later ones have their short weekday.
    const CalendarEvent today = storedEvent("e", moment(2025, 3, 5, 9), moment(2025, 3, 5, 10, 30));
    EXPECT_EQ(plain(EventDays::timeText(today, false, shownAt, newYork)), "9:00 AM \u2013 10:30 AM");
    EXPECT_EQ(plain(EventDays::timeText(today, true, shownAt, newYork)), "Wed \u00B7 9:00 AM \u2013 10:30 AM");
    const CalendarEvent tomorrow = storedEvent("e", moment(2025, 3, 6, 14), moment(2025, 3, 6, 15));
    EXPECT_EQ(plain(EventDays::timeText(tomorrow, true, shownAt, newYork)), "Tomorrow \u00B7 2:00 PM \u2013 3:00 PM");
    const CalendarEvent friday = storedEvent("e", moment(2025, 3, 7, 14), moment(2025, 3, 7, 15));
    EXPECT_EQ(plain(EventDays::timeText(friday, true, shownAt, newYork)), "Fri \u00B7 2:00 PM \u2013 3:00 PM");
    const CalendarEvent allDay = storedEvent("e", moment(2025, 3, 7), moment(2025, 3, 8), true);
    // All-day events have no times to show, and the flag changes nothing for them.
    EXPECT_EQ(EventDays::timeText(allDay, true, shownAt, newYork).toStdString(), "All day");
    EXPECT_EQ(EventDays::timeText(allDay, false, shownAt, newYork).toStdString(), "All day");
}

} // namespace
