/*
 * Checks how a typed line becomes a title, a due moment, a flag for a stated time and a list of
 * links. The table tests send Case rows through expectParsed with a fixed "now" and compare the
 * due moment as wall-clock text. The daylight saving tests compare UTC moments instead, because
 * wall-clock text cannot tell the two 01:30s of an autumn night apart. The rest cover parsing
 * without a given "now", the time-of-day check and parsing on several threads at once. The tests
 * share no changing state, so their order does not matter.
 */
#include "HalvexCore/Tasks/TaskParser.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <string>
#include <thread>
#include <vector>

using namespace halvex;

namespace {

using test::localTime;
using test::utc;

// One row of a table: the typed line and what parsing it must give. A row that leaves out links
// expects none, so a stray link fails it too.
struct Case {
    const char* input;
    const char* title;
    const char* due; // local time in the case's calendar, or "none"
    bool hasTime;
    std::vector<const char*> links = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

// Uses EXPECT throughout, so one wrong field does not hide the others, and adds the input to each
// message to identify the row.
void expectParsed(const Case& c, const Calendar& calendar, Date now)
{
    const ParsedTask parsed = TaskParser::parse(QString::fromUtf8(c.input), calendar, now);
    EXPECT_EQ(parsed.title.toStdString(), c.title) << c.input;
    // The text stops at minutes, so stray seconds in the due moment would pass here; the tests
    // that compare with utc() would catch them.
    EXPECT_EQ(localTime(parsed.due, calendar), c.due) << c.input;
    EXPECT_EQ(parsed.hasTime, c.hasTime) << c.input;
    std::vector<std::string> links;
    for (const QUrl& url : parsed.links)
        links.push_back(url.toString().toStdString());
    // Building strings from the expected pointers makes this compare text, not addresses. Number
    // and order of links must match as well.
    EXPECT_EQ(links, std::vector<std::string>(c.links.begin(), c.links.end())) << c.input;
}

// Wednesday 5 March 2025, 10:00 in New York.
class ParsesInNewYork : public testing::TestWithParam<Case> { };

TEST_P(ParsesInNewYork, Line)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    // date() gives an optional; value() throws if it is empty, which fails the test before
    // anything is parsed.
    expectParsed(GetParam(), calendar, calendar.date(2025, 3, 5, 10, 0).value());
}

// A title that would end up empty falls back: "tomorrow" keeps its own words, and a lone link
// gives its host, "example.com". A joining word at the end goes even without a date, so "Log in"
// becomes "Log". Friday seen from Wednesday 5 March is the 7th.
INSTANTIATE_TEST_SUITE_P(Examples, ParsesInNewYork,
    testing::Values(Case{ "Call mom tomorrow at 5pm", "Call mom", "2025-03-06 17:00", true },
        Case{ "tomorrow", "tomorrow", "2025-03-06 00:00", false },
        Case{ "friday 3pm", "friday 3pm", "2025-03-07 15:00", true },
        Case{ "call Sam friday 3pm", "call Sam", "2025-03-07 15:00", true },
        Case{ "Submit report by friday", "Submit report", "2025-03-07 00:00", false },
        Case{ "Pay rent \u2014 tomorrow,", "Pay rent", "2025-03-06 00:00", false },
        Case{ "Log in", "Log", "none", false },
        Case{ "Read https://example.com/a tomorrow", "Read", "2025-03-06 00:00", false, { "https://example.com/a" } },
        Case{ "https://example.com/a", "example.com", "none", false, { "https://example.com/a" } }));

// Pins the limits of each rule. "tomorrow at 5" gives the day without a time, yet "at 5" leaves
// the title in "Call tomorrow at 5". "noonday" is not "noon" and stays. "in 2 hours" gives the
// start of the resulting day, not a time. Port 99999 is above 65535, so that address is no link
// and stays in the title. A final "by" is dropped from "Pay due by" but kept in "Email Ann by,".
INSTANTIATE_TEST_SUITE_P(EdgeCases, ParsesInNewYork,
    testing::Values(Case{ "", "", "none", false }, Case{ "  \n\t ", "", "none", false },
        Case{ "   Buy milk\n", "Buy milk", "none", false },
        Case{ "line one\nline  two\r\nthree", "line one line two three", "none", false },
        // Only the first date phrase counts; the second stays in the title.
        Case{ "Call tomorrow or friday", "Call or friday", "2025-03-06 00:00", false },
        // A time needs am/pm, a colon or a time word.
        Case{ "tomorrow at 5", "tomorrow at 5", "2025-03-06 00:00", false },
        Case{ "Call tomorrow at 5", "Call", "2025-03-06 00:00", false },
        Case{ "tomorrow 5PM", "tomorrow 5PM", "2025-03-06 17:00", true },
        Case{ "Run tomorrow at 5 P.M.", "Run", "2025-03-06 17:00", true },
        Case{ "Lunch tomorrow Noon", "Lunch", "2025-03-06 12:00", true },
        Case{ "Lunch tomorrow noonday", "Lunch noonday", "2025-03-06 00:00", false },
        Case{ "Pay due by", "Pay due", "none", false }, Case{ "Meet at the cafe", "Meet at the cafe", "none", false },
        Case{ "at", "at", "none", false }, Case{ "Email Ann by,", "Email Ann by", "none", false },
        Case{ "Meet on friday at the cafe", "Meet at the cafe", "2025-03-07 00:00", false },
        Case{ "Dentist tonight", "Dentist", "2025-03-05 20:00", true },
        Case{ "Standup in 2 hours", "Standup", "2025-03-05 00:00", false },
        Case{ "Compare https://a.example/x, http://b.example/y", "Compare", "none", false,
            { "https://a.example/x", "http://b.example/y" } },
        Case{ "Check https://example.com:99999 today", "Check https://example.com:99999", "2025-03-05 00:00", false },
        Case{ "- [ ] water plants on monday;", "[ ] water plants", "2025-03-10 00:00", false }));

// Saturday 8 March 2025, 22:00 EST; clocks go from 02:00 EST to 03:00 EDT on Sunday.
class ParsesAcrossSpringForward : public testing::TestWithParam<Case> { };

TEST_P(ParsesAcrossSpringForward, Line)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    const Date now = calendar.date(2025, 3, 8, 22, 0).value();
    // In UTC it is already Sunday, so code that took the day from UTC would put "tomorrow" on
    // Monday. The assertion stops the test if the zone's offset is not the expected five hours.
    ASSERT_EQ(now, utc(2025, 3, 9, 3, 0));
    expectParsed(GetParam(), calendar, now);
}

// At 22:00, 9pm has passed and moves to Sunday, while 11pm is still ahead and stays on Saturday.
// "in 3 hours" reaches 01:00 on Sunday and is cut to that day's start. 2:30am falls in the skipped
// hour and becomes 03:00.
INSTANTIATE_TEST_SUITE_P(NewYork, ParsesAcrossSpringForward,
    testing::Values(Case{ "x tomorrow at 2:30am", "x", "2025-03-09 03:00", true },
        Case{ "x tomorrow at 5pm", "x", "2025-03-09 17:00", true },
        Case{ "x tomorrow", "x", "2025-03-09 00:00", false }, Case{ "x sun 9am", "x", "2025-03-09 09:00", true },
        Case{ "x monday", "x", "2025-03-10 00:00", false }, Case{ "x 9pm", "x", "2025-03-09 21:00", true },
        Case{ "x 11pm", "x", "2025-03-08 23:00", true }, Case{ "x in 3 hours", "x", "2025-03-09 00:00", false },
        Case{ "x in 1 day", "x", "2025-03-09 00:00", false }));

TEST(TaskParser, ResolvesInTheCalendarsZoneAcrossDaylightSaving)
{
    const Calendar ny = Calendar::make("America/New_York", "en_US");
    const Date saturdayNight = ny.date(2025, 3, 8, 22, 0).value();
    // 02:30 does not exist on 9 March: the first moment after the gap.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow at 2:30am"), ny, saturdayNight).due, utc(2025, 3, 9, 7, 0));
    // 17:00 is after the change, so the offset is four hours: 21:00 UTC. Adding 19 hours to
    // Saturday 22:00 would be an hour off.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow at 5pm"), ny, saturdayNight).due, utc(2025, 3, 9, 21, 0));
    // Sunday's midnight comes before the change and still has the five-hour offset; Monday's, on
    // the next line, has four.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow"), ny, saturdayNight).due, utc(2025, 3, 9, 5, 0));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x monday"), ny, saturdayNight).due, utc(2025, 3, 10, 4, 0));

    // 01:30 happens twice on 2 November: the first, still in daylight time.
    const Date saturdayNoon = ny.date(2025, 11, 1, 12, 0).value();
    // 01:30 EDT is 05:30 UTC; the second 01:30, in EST, would be 06:30.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow at 1:30am"), ny, saturdayNoon).due, utc(2025, 11, 2, 5, 30));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow at 3pm"), ny, saturdayNoon).due, utc(2025, 11, 2, 20, 0));
}

TEST(TaskParser, ResolvesEastOfUtc)
{
    // 20:00 UTC on Wednesday 5 March is 09:00 on Thursday 6 March in Auckland (UTC+13).
    const Calendar auckland = Calendar::make("Pacific/Auckland", "en_NZ");
    const Date now = utc(2025, 3, 5, 20, 0);
    // Tomorrow is Friday 7 March in Auckland, whose midnight is 11:00 UTC on the 6th. Counting
    // from the UTC day would land on Thursday.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow"), auckland, now).due, utc(2025, 3, 6, 11, 0));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x 5pm"), auckland, now).due, utc(2025, 3, 6, 4, 0));
    // 8am has passed at 09:00, so it moves to Friday; 5pm above is still ahead and stays on
    // Thursday.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x 8am"), auckland, now).due, utc(2025, 3, 6, 19, 0));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x friday 3pm"), auckland, now).due, utc(2025, 3, 7, 2, 0));
    // Naming today's weekday means a week later, the 13th, but naming today's date, as "March 6"
    // does below, stays on today although its midnight has passed.
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x thursday"), auckland, now).due, utc(2025, 3, 12, 11, 0));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x March 6"), auckland, now).due, utc(2025, 3, 5, 11, 0));

    // Daylight time ends on Sunday 6 April at 03:00 NZDT (back to 02:00 NZST).
    const Date saturday = auckland.date(2025, 4, 5, 12, 0).value();
    // 02:30 happens twice that night. The first, at UTC+13, is 13:30 UTC on the 5th; 9am below is
    // after the change, at UTC+12.
    EXPECT_EQ(
        TaskParser::parse(QStringLiteral("x tomorrow at 2:30am"), auckland, saturday).due, utc(2025, 4, 5, 13, 30));
    EXPECT_EQ(TaskParser::parse(QStringLiteral("x tomorrow at 9am"), auckland, saturday).due, utc(2025, 4, 5, 21, 0));
}

TEST(TaskParser, ReadsTheWallClockWithoutNow)
{
    const Calendar calendar = Calendar::make("America/New_York", "en_US");
    // The clock is read on both sides of the parse, so midnight passing in between cannot fail the
    // test: the due day must follow one of the two readings.
    const Date before = Clock::system().now();
    const ParsedTask parsed = TaskParser::parse(QStringLiteral("Ship it tomorrow"), calendar);
    const Date after = Clock::system().now();
    // Must be an assertion, since the due moment is dereferenced below.
    ASSERT_TRUE(parsed.due);
    EXPECT_EQ(parsed.title, QStringLiteral("Ship it"));
    const Date earliest = calendar.startOfDay(calendar.addingDays(1, before).value());
    const Date latest = calendar.startOfDay(calendar.addingDays(1, after).value());
    EXPECT_TRUE(*parsed.due == earliest || *parsed.due == latest);
}

// The time-of-day check answers as this regular expression with Unicode
// properties does, over every run of up to three pieces: digits of other
// scripts, Unicode spaces, word edges next to letters of other planes, look-alike
// letters and a lone surrogate.
TEST(TaskParser, NamesTimeOfDayAsThePatternDoes)
{
    // The digits have no word edge before them, so "123am" matches through "23am", while "xnoon"
    // does not match because "noon" needs an edge on both sides.
    const QRegularExpression pattern(
        QStringLiteral(R"((\d{1,2}(:\d{2})?\s*(am|pm|a\.m\.|p\.m\.)|\d{1,2}:\d{2}|\bnoon\b|\bmidnight\b|\bmorning\b)"
                       R"(|\bafternoon\b|\bevening\b|\btonight\b))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // U+D835 is built from a QChar because a literal cannot name a lone surrogate. It is the first
    // half of both U+1D7D3 and U+1D400 in UTF-16, so code that looks at single units could confuse
    // them.
    const QStringList pieces{ QStringLiteral("5"), QStringLiteral("123"), QStringLiteral(":30"), QStringLiteral(":3"),
        QStringLiteral(" "), QStringLiteral("\u00A0"), QStringLiteral("\u2003"), QStringLiteral("\t"),
        QStringLiteral("\u000B"), QStringLiteral("\u0085"), QStringLiteral("\u180E"), QStringLiteral("\u200B"),
        QStringLiteral("am"), QStringLiteral("PM"), QStringLiteral("a.m."), QStringLiteral("P.M."),
        QStringLiteral("a.m"), QStringLiteral("noon"), QStringLiteral("MidNight"), QStringLiteral("morning"),
        QStringLiteral("afternoon"), QStringLiteral("evening"), QStringLiteral("tonight"), QStringLiteral("x"),
        QStringLiteral("_"), QStringLiteral("\u00E9"), QStringLiteral("\u0663"), QStringLiteral("\U0001D7D3"),
        QStringLiteral("\U0001D400"), QString(QChar(0xD835)), QStringLiteral("m\u0130dnight"),
        QStringLiteral("m\u0131dnight"), QStringLiteral("\u212Am") };
    int checked = 0;
    int named = 0;
    // The pattern decides the expected answer, so a new piece needs no answer written by hand.
    const auto check = [&](const QString& phrase) {
        const bool expected = pattern.match(phrase).hasMatch();
        EXPECT_EQ(TaskParser::namesTimeOfDay(phrase), expected) << phrase.toStdString();
        ++checked;
        named += expected ? 1 : 0;
    };
    // The 33 pieces give 33 + 1,089 + 35,937 = 37,059 phrases, repeats of a piece included; a
    // further piece adds over 3,000.
    for (const QString& a : pieces) {
        check(a);
        for (const QString& b : pieces) {
            check(a + b);
            for (const QString& c : pieces)
                check(a + b + c);
        }
    }
    // Guards against a comparison that proves nothing: if nearly all phrases had the same answer,
    // a check returning a constant would almost pass. Both answers must make up about a tenth or
    // more.
    EXPECT_GT(named, checked / 10);
    EXPECT_LT(named, checked - checked / 10);
}

TEST(TaskParser, SameResultsFromSeveralThreads)
{
    const QStringList lines{ QStringLiteral("Call mom tomorrow at 5pm"),
        QStringLiteral("Read https://example.com friday"), QStringLiteral("Plan trip March 14 at noon") };
    const Calendar calendar = Calendar::make("Europe/Berlin", "de_DE");
    const Date now = calendar.date(2025, 3, 5, 10, 0).value();
    // Worked out on this thread before the others start, and merely read by them afterwards.
    std::vector<ParsedTask> expected;
    for (const QString& line : lines)
        expected.push_back(TaskParser::parse(line, calendar, now));

    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same int and no lock is needed. The
    // vector must not be resized while they run.
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // t is captured by value because the loop goes on changing it; the calendar is copied so
        // that each thread uses its own object. The rest is captured by reference.
        threads.emplace_back([&, t, ownCalendar = calendar] {
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < lines.size(); ++i) {
                    if (!(TaskParser::parse(lines[i], ownCalendar, now) == expected[std::size_t(i)]))
                        ++mismatches[t];
                }
            }
        });
    }
    // Joining comes before the counters are read and before the locals the threads refer to go
    // away.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
