/*
 * Checks the titles, day arithmetic, placeholders and fixed texts that NoteDays produces for a day
 * of notes. Dates are built as local wall-clock times through at, and the same calendar is then
 * handed to NoteDays, so the results turn on calendar days in that time zone and not on elapsed
 * hours. The placeholder for today depends on the day's ordinality, which ties those two groups of
 * tests together.
 */
#include "HalvexCore/Notes/NoteDays.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace halvex;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The optional result is dereferenced directly, so callers must pass a local time that exists in
// the calendar.
Date at(const Calendar& calendar, int year, int month, int day, int hour = 12, int minute = 0)
{
    return *calendar.date(year, month, day, hour, minute);
}

} // namespace

// Days are compared by date, not by distance. With now at 23:30, 00:10 on the same date is 23
// hours 20 minutes back and still Today, while midnight only 30 minutes ahead is already Tomorrow.
// Other days carry no year, even when it differs from the current one.
TEST(NoteDays, Title)
{
    const Calendar calendar = Calendar::make("America/New_York");
    const icu::Locale english("en_US");
    const Date now = at(calendar, 2025, 3, 5, 23, 30); // a Wednesday, late in the evening
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 5, 0, 10), now, calendar, english), text("Today"));
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 4, 23, 59), now, calendar, english), text("Yesterday"));
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 6, 0, 0), now, calendar, english), text("Tomorrow"));
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 7), now, calendar, english), text("Friday, Mar 7"));
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 3), now, calendar, english), text("Monday, Mar 3"));
    EXPECT_EQ(NoteDays::title(at(calendar, 2024, 12, 25), now, calendar, english), text("Wednesday, Dec 25"));
    // The fields come in the locale's order and words.
    EXPECT_EQ(NoteDays::title(at(calendar, 2025, 3, 7), now, calendar, icu::Locale("de_DE")), text("Freitag, 7. März"));
}

TEST(NoteDays, ShiftMovesByCalendarDaysAcrossDaylightSaving)
{
    const Calendar calendar = Calendar::make("America/New_York");
    // 2025-03-09 is 23 hours long in New York, 2025-11-02 25 hours.
    const Date before = at(calendar, 2025, 3, 8, 0, 30);
    const Date after = NoteDays::shift(before, 1, calendar);
    EXPECT_EQ(after, at(calendar, 2025, 3, 9, 0, 30));
    // This step crosses the short day. Adding a plain 24 hours to 00:30 on 9 March would give
    // 01:30 on 10 March, because the clock jumps ahead in between.
    EXPECT_EQ(NoteDays::shift(after, 1, calendar), at(calendar, 2025, 3, 10, 0, 30));
    // Going back 24 hours over the long day would land at 01:30 on 2 November, so the wall-clock
    // time has to be kept here too.
    EXPECT_EQ(NoteDays::shift(at(calendar, 2025, 11, 3, 0, 30), -1, calendar), at(calendar, 2025, 11, 2, 0, 30));
    EXPECT_EQ(NoteDays::shift(before, 0, calendar), before);
}

TEST(NoteDays, Placeholders)
{
    const Calendar calendar = Calendar::make("Europe/Berlin");
    const Date now = at(calendar, 2025, 6, 10, 8);
    EXPECT_EQ(NoteDays::placeholder(at(calendar, 2025, 6, 9, 23), now, calendar),
        (NoteDays::Placeholder{ text("Nothing was written on this day."), false }));
    EXPECT_EQ(NoteDays::placeholder(at(calendar, 2025, 6, 11, 0), now, calendar),
        (NoteDays::Placeholder{ text("Plan ahead \u2014 notes for this day."), true }));
    EXPECT_EQ(NoteDays::placeholder(at(calendar, 2026, 1, 1), now, calendar).text, NoteDays::futurePlaceholder());

    // Today's prompt follows the day's ordinality, so four days in a row show the four prompts in turn.
    QStringList seen;
    // Four consecutive ordinals leave four different remainders modulo 4, so the list can only
    // keep its size of 4 below if the four prompts all differ.
    for (int offset = 0; offset < 4; ++offset) {
        const Date day = *calendar.addingDays(offset, now);
        const auto k = NoteDays::dayOrdinality(day, calendar);
        ASSERT_TRUE(k);
        // The same instant serves as the shown day and as now, which makes the day count as today.
        const NoteDays::Placeholder p = NoteDays::placeholder(day, day, calendar);
        EXPECT_TRUE(p.showsTip);
        EXPECT_EQ(p.text, NoteDays::todayPrompt(static_cast<int>(*k % 4)));
        seen << p.text;
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 4);
}

// The first day of year 1 is day 1, not 0. For 1970, the 1969 whole years before it hold 1969 ×
// 365 + 477 leap days = 719162 days, and 1 January itself makes 719163.
TEST(NoteDays, DayOrdinalityCountsDaysOfTheEra)
{
    const Calendar utc = Calendar::make("UTC");
    EXPECT_EQ(NoteDays::dayOrdinality(at(utc, 1, 1, 1, 0), utc), 1);
    EXPECT_EQ(NoteDays::dayOrdinality(at(utc, 1, 1, 2, 23), utc), 2);
    // 1970-01-01 is day 719163 of the proleptic Gregorian calendar.
    EXPECT_EQ(NoteDays::dayOrdinality(at(utc, 1970, 1, 1, 0), utc), 719163);
    // The count changes at local midnight, not at UTC midnight.
    const Calendar tokyo = Calendar::make("Asia/Tokyo");
    // In UTC the two instants are 14:59 and 15:00 on 1 January, so a count of UTC days would give
    // them the same number.
    const Date lateEvening = at(tokyo, 2025, 1, 1, 23, 59);
    EXPECT_EQ(
        *NoteDays::dayOrdinality(at(tokyo, 2025, 1, 2, 0, 0), tokyo), *NoteDays::dayOrdinality(lateEvening, tokyo) + 1);
}

TEST(NoteDays, Texts)
{
    EXPECT_EQ(NoteDays::tasksAdded(1), text("Added 1 task"));
    EXPECT_EQ(NoteDays::tasksAdded(3), text("Added 3 tasks"));
    // Only a count of one takes the singular; zero is plural.
    EXPECT_EQ(NoteDays::tasksAdded(0), text("Added 0 tasks"));
    EXPECT_EQ(NoteDays::todayPrompt(0),
        text("Brain dump \u2014 get it out of your head. Thoughts, links, half-ideas\u2026 it doesn't have to be "
             "tidy."));
    EXPECT_EQ(NoteDays::todayPrompt(1), text("What's on your mind? Jot it now, sort it later."));
    EXPECT_EQ(NoteDays::todayPrompt(2),
        text("Scratchpad for today \u2014 meeting notes, ideas, anything you don't want to forget."));
    EXPECT_EQ(NoteDays::todayPrompt(3), text("Empty your head here. Future you will thank you."));
    // The index wraps at four prompts: 7 % 4 = 3.
    EXPECT_EQ(NoteDays::todayPrompt(7), NoteDays::todayPrompt(3));
    EXPECT_EQ(NoteDays::tip(), text("Tip: put the cursor on a line and press Ctrl+\u21A9 to turn it into a task."));
    EXPECT_EQ(NoteDays::hint(), text("Ctrl+\u21A9 line \u2192 task"));
}
