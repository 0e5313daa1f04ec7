/*
 * Checks the text DueLabel::text gives for a due date, with the current time, calendar and locale
 * passed in so that the result does not hang on the machine's own settings. A parameterised table
 * covers English labels around one fixed Monday; single tests then vary the locale, the time zone,
 * the minutes around midnight and days of 23 or 25 hours. Expected texts with AM or PM go through
 * expected(), which fits them to the ICU release. The last test reads the real clock and compares
 * the two-argument call with the full one.
 */
#include "HalvexCore/Tasks/DueLabel.h"

#include "HalvexCore/Foundation/Clock.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/uvernum.h>

#include <cctype>
#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// ICU 72 and later put a narrow no-break space between the time and AM/PM in
// English; earlier releases a plain space. Expected texts below write a plain
// space there and are adjusted to the ICU in use.
constexpr char16_t amPmSpace = U_ICU_VERSION_MAJOR_NUM >= 72 ? u'\u202F' : u' ';

// Touches just the space right before AM or PM: in "Tomorrow 9:00 AM" the space after Tomorrow
// stays plain. Texts without AM or PM come back unchanged.
QString expected(const char* text)
{
    QString out = QString::fromUtf8(text);
    out.replace(QStringLiteral(" AM"), QString(QChar(amPmSpace)) + QStringLiteral("AM"));
    out.replace(QStringLiteral(" PM"), QString(QChar(amPmSpace)) + QStringLiteral("PM"));
    return out;
}

struct Row {
    const char* name;
    int year, month, day, hour, minute;
    bool hasTime;
    const char* label;
};

class DueLabelTable : public ::testing::TestWithParam<Row> { };

// The call is made on Monday 13 January 2025 at 10:00 in New York.
TEST_P(DueLabelTable, FormatsAgainstAFixedClockZoneAndLocale)
{
    const Row& row = GetParam();
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const Date now = *calendar.date(2025, 1, 13, 10, 0);
    const Date due = *calendar.date(row.year, row.month, row.day, row.hour, row.minute);
    EXPECT_EQ(DueLabel::text(due, row.hasTime, now, calendar, icu::Locale("en_US")), expected(row.label)) << row.name;
}

// The rows sit on both sides of each change in wording. Sunday the 19th, six days ahead, still
// gets a weekday; the 20th, seven days ahead, is a Monday like the day of the call, and a date is
// expected. Going back, the 12th is "Yesterday" even when timed, and the 11th is already a date.
// Labels for 2024 and 2026 carry no year.
INSTANTIATE_TEST_SUITE_P(EnglishUS, DueLabelTable,
    ::testing::Values(Row{ "timed today", 2025, 1, 13, 17, 0, true, "5:00 PM" },
        Row{ "timed today, already past", 2025, 1, 13, 8, 0, true, "8:00 AM" },
        Row{ "untimed today", 2025, 1, 13, 0, 0, false, "Today" },
        Row{ "timed tomorrow", 2025, 1, 14, 9, 0, true, "Tomorrow 9:00 AM" },
        Row{ "untimed tomorrow", 2025, 1, 14, 0, 0, false, "Tomorrow" },
        Row{ "timed yesterday", 2025, 1, 12, 18, 0, true, "Yesterday" },
        Row{ "untimed yesterday", 2025, 1, 12, 0, 0, false, "Yesterday" },
        Row{ "two days ahead", 2025, 1, 15, 0, 0, false, "Wed" },
        Row{ "six days ahead, timed", 2025, 1, 19, 14, 30, true, "Sun 2:30 PM" },
        Row{ "seven days ahead", 2025, 1, 20, 0, 0, false, "Jan 20" },
        Row{ "two days back", 2025, 1, 11, 0, 0, false, "Jan 11" },
        Row{ "another year, timed", 2026, 3, 2, 8, 5, true, "Mar 2 8:05 AM" },
        Row{ "a past year", 2024, 12, 25, 0, 0, false, "Dec 25" }),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores here and needs unique names, so two
        // rows must not differ in punctuation alone. "timed today, already past" becomes
        // timed_today__already_past.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(DueLabel, FollowsTheLocalesFormats)
{
    const Calendar calendar = Calendar::make("Europe/Berlin", "de_DE");
    const Date now = *calendar.date(2025, 1, 13, 10, 0);
    const icu::Locale german("de_DE");
    EXPECT_EQ(DueLabel::text(*calendar.date(2025, 1, 13, 17, 0), true, now, calendar, german), QStringLiteral("17:00"));
    // The word "Tomorrow" stays English under a German locale; the time, weekday and date formats
    // are what follow it.
    EXPECT_EQ(DueLabel::text(*calendar.date(2025, 1, 14, 9, 0), true, now, calendar, german),
        QStringLiteral("Tomorrow 09:00"));
    EXPECT_EQ(DueLabel::text(*calendar.date(2025, 1, 15, 0, 0), false, now, calendar, german), QStringLiteral("Mi"));
    EXPECT_EQ(
        DueLabel::text(*calendar.date(2025, 1, 20, 0, 0), false, now, calendar, german), QStringLiteral("20. Jan."));
}

TEST(DueLabel, FormatsInTheCalendarsTimeZone)
{
    // 22:00 UTC on the 13th is 17:00 in New York and 07:00 on the 14th in Tokyo.
    const Date due = dateFromUnixSeconds(1736805600);
    // An hour earlier is 16:00 on the 13th in New York and 06:00 on the 14th in Tokyo. In both
    // zones the due time is therefore today, which is why both labels are a bare time.
    const Date now = due - 1h;
    const Calendar newYork = Calendar::make("America/New_York", "en_US");
    const Calendar tokyo = Calendar::make("Asia/Tokyo", "en_US");
    EXPECT_EQ(DueLabel::text(due, true, now, newYork, icu::Locale("en_US")), expected("5:00 PM"));
    EXPECT_EQ(DueLabel::text(due, true, now, tokyo, icu::Locale("en_US")), expected("7:00 AM"));
}

TEST(DueLabel, JustAfterMidnightTheLabelsMoveByADay)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const icu::Locale english("en_US");
    // At 23:59 the task is 59 minutes late but still today's, so its time shows. Two minutes later
    // the calendar day has changed and the time gives way to "Yesterday".
    const Date due = *calendar.date(2025, 1, 13, 23, 0);
    EXPECT_EQ(DueLabel::text(due, true, *calendar.date(2025, 1, 13, 23, 59), calendar, english), expected("11:00 PM"));
    EXPECT_EQ(
        DueLabel::text(due, true, *calendar.date(2025, 1, 14, 0, 1), calendar, english), QStringLiteral("Yesterday"));
}

TEST(DueLabel, CountsCalendarDaysAcrossDaylightSavingChanges)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const icu::Locale english("en_US");
    // 9 March 2025 has 23 hours, 2 November 2025 has 25.
    EXPECT_EQ(
        DueLabel::text(*calendar.date(2025, 3, 10, 0, 0), false, *calendar.date(2025, 3, 9, 0, 30), calendar, english),
        QStringLiteral("Tomorrow"));
    // From 23:30 on the 8th to midnight starting the 10th is 23.5 hours, yet two calendar days, so
    // a weekday is due here and not "Tomorrow".
    EXPECT_EQ(
        DueLabel::text(*calendar.date(2025, 3, 10, 0, 0), false, *calendar.date(2025, 3, 8, 23, 30), calendar, english),
        QStringLiteral("Mon"));
    // Only 40 minutes apart, but across midnight.
    EXPECT_EQ(DueLabel::text(
                  *calendar.date(2025, 11, 3, 0, 10), true, *calendar.date(2025, 11, 2, 23, 30), calendar, english),
        expected("Tomorrow 12:10 AM"));
    // Seven calendar days but 145.5 hours, or 6 days and 90 minutes. Whole 24-hour spans would
    // count six and give a weekday.
    EXPECT_EQ(DueLabel::text(
                  *calendar.date(2025, 11, 8, 0, 0), false, *calendar.date(2025, 11, 1, 23, 30), calendar, english),
        QStringLiteral("Nov 8"));
}

TEST(DueLabel, WithoutArgumentsUsesTheWallClockAndTheUsersCalendar)
{
    // The short calls read the clock again a little later. At 40 days either way the label is a
    // plain date, so even a midnight passing in between does not change it.
    const Date now = Clock::system().now();
    const Date due = now - std::chrono::days(40);
    EXPECT_EQ(
        DueLabel::text(due, false), DueLabel::text(due, false, now, Calendar::current(), icu::Locale::getDefault()));
    EXPECT_EQ(DueLabel::text(now + 1h * 24 * 40, true),
        DueLabel::text(now + 1h * 24 * 40, true, now, Calendar::current(), icu::Locale::getDefault()));
}

} // namespace
