/*
 * Checks which parts of a text DateRecognizer reports as dates, times or links, and what they
 * resolve to. The phrase tables feed one parameterized test, which passes the input to recognize
 * with the New York calendar and a fixed now, then compares the complete list of matches. Expected
 * dates therefore depend on that instant and on the first day of the week; changing either one
 * changes what phrases such as "next friday" mean. The remaining tests call the shared recognizer
 * directly to check match positions, the single instance and invariants over random text.
 */
#include "HalvexCore/Tasks/DateRecognizer.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace halvex;

namespace {

using test::localTime;

// Wednesday 5 March 2025, 10:00 in New York (weeks start on Sunday in en_US).
const Calendar& newYork()
{
    // Built on the first call and then shared, so the returned reference stays valid for all the
    // parameterized cases.
    static const Calendar calendar = Calendar::make("America/New_York", "en_US");
    return calendar;
}

Date wednesdayMorning()
{
    // The time of day matters as much as the date: 10:00 is what makes a lone 9am mean tomorrow
    // and a lone 5pm mean today.
    return newYork().date(2025, 3, 5, 10, 0).value();
}

// One match, written as its text and what it resolves to.
struct Found {
    // Holds the matched words exactly as they stand in the input, with their case and any leading
    // "on" or "at" that belongs to the match.
    std::string text;
    std::string resolved; // local "YYYY-MM-DD HH:MM", "none", or the URL for links

    friend bool operator==(const Found&, const Found&) = default;
    // GoogleTest finds this overload by argument-dependent lookup and uses it to show readable
    // lists when a comparison fails.
    friend void PrintTo(const Found& f, std::ostream* os) { *os << "{\"" << f.text << "\" -> " << f.resolved << "}"; }
};

// Turns matches into plain strings so that a table row can state them. The part is cut from the
// QString before conversion, because start and length count UTF-16 units and would point at the
// wrong place in UTF-8 bytes after a non-ASCII character. A link whose URL is absent becomes "no
// url", which keeps it apart from having no match at all.
std::vector<Found> recognize(const QString& text, const Calendar& calendar, Date now)
{
    std::vector<Found> found;
    for (const RecognizedMatch& m : DateRecognizer::shared().matches(text, calendar, now)) {
        const std::string part = text.mid(m.start, m.length).toStdString();
        if (m.kind == RecognizedMatch::Kind::date)
            found.push_back({ part, localTime(m.date, calendar) });
        else
            found.push_back({ part, m.url ? m.url->toString().toStdString() : "no url" });
    }
    return found;
}

// Matches are expected in text order, and an empty list means that nothing in the input may be
// recognized.
struct DateCase {
    const char* input;
    std::vector<Found> expected;
};

// Prints only the input as the test parameter; the expected matches already show up in the failed
// comparison.
void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

// All the tables below are instantiated on this one fixture, so a new group of phrases needs only
// another table and no new test body.
class Recognizes : public testing::TestWithParam<DateCase> { };

TEST_P(Recognizes, Phrase)
{
    const DateCase& c = GetParam();
    // Comparing whole vectors catches a surplus or missing match as well as a wrong one, and the
    // wrong extent of a phrase as well as a wrong date.
    EXPECT_EQ(recognize(QString::fromUtf8(c.input), newYork(), wednesdayMorning()), c.expected) << c.input;
}

// A day without a time resolves to its local midnight. "tonight" stands for 20:00 unless an hour
// is given, and it turns a bare 9 into 21:00. The time may also come before the day word, and the
// two still form one match.
INSTANTIATE_TEST_SUITE_P(DayWords, Recognizes,
    testing::Values(DateCase{ "today", { { "today", "2025-03-05 00:00" } } },
        DateCase{ "TOMORROW", { { "TOMORROW", "2025-03-06 00:00" } } },
        DateCase{ "tonight", { { "tonight", "2025-03-05 20:00" } } },
        DateCase{ "tonight at 9", { { "tonight at 9", "2025-03-05 21:00" } } },
        DateCase{ "tonight at 9:30", { { "tonight at 9:30", "2025-03-05 21:30" } } },
        DateCase{ "9pm tonight", { { "9pm tonight", "2025-03-05 21:00" } } }));

// A bare weekday is the first such day after today: from Wednesday the 5th, "friday" is the 7th
// and "mon" the 10th. "next" moves to the following week instead, so "next friday" is the 14th.
// "next sunday" is the 9th, the same day as plain "sun", because Sunday opens that following week.
INSTANTIATE_TEST_SUITE_P(Weekdays, Recognizes,
    testing::Values(DateCase{ "friday", { { "friday", "2025-03-07 00:00" } } },
        DateCase{ "Fri", { { "Fri", "2025-03-07 00:00" } } }, DateCase{ "mon", { { "mon", "2025-03-10 00:00" } } },
        DateCase{ "tue", { { "tue", "2025-03-11 00:00" } } }, DateCase{ "tues", { { "tues", "2025-03-11 00:00" } } },
        DateCase{ "thu", { { "thu", "2025-03-06 00:00" } } }, DateCase{ "thur", { { "thur", "2025-03-06 00:00" } } },
        DateCase{ "thurs", { { "thurs", "2025-03-06 00:00" } } }, DateCase{ "sat", { { "sat", "2025-03-08 00:00" } } },
        DateCase{ "sun", { { "sun", "2025-03-09 00:00" } } },
        // Today's weekday alone is next week's; "this" keeps today.
        DateCase{ "wednesday", { { "wednesday", "2025-03-12 00:00" } } },
        DateCase{ "wed", { { "wed", "2025-03-12 00:00" } } },
        DateCase{ "this wed", { { "this wed", "2025-03-05 00:00" } } },
        DateCase{ "this friday", { { "this friday", "2025-03-07 00:00" } } },
        // "next" is that day in the next week (Sunday 9 to Saturday 15 March).
        DateCase{ "next friday", { { "next friday", "2025-03-14 00:00" } } },
        DateCase{ "next wednesday", { { "next wednesday", "2025-03-12 00:00" } } },
        DateCase{ "next sunday", { { "next sunday", "2025-03-09 00:00" } } },
        DateCase{ "on friday", { { "on friday", "2025-03-07 00:00" } } }));

// A day and a time join into one match in either order, with or without a comma or "at". Parts of
// the day stand for set hours, morning 9:00, afternoon 15:00 and evening 19:00, and an explicit
// hour replaces them. A bare hour is taken as written after "tomorrow", so 5 is 05:00, but "this
// evening at 7" is 19:00. "midnight" is 23:59 of the named day, which keeps it on that date,
// unlike 12am in the next table, which is 00:00.
INSTANTIATE_TEST_SUITE_P(DayAndTime, Recognizes,
    testing::Values(DateCase{ "Call mom tomorrow at 5pm", { { "tomorrow at 5pm", "2025-03-06 17:00" } } },
        DateCase{ "friday 3pm", { { "friday 3pm", "2025-03-07 15:00" } } },
        DateCase{ "friday, 3pm", { { "friday, 3pm", "2025-03-07 15:00" } } },
        DateCase{ "friday at noon", { { "friday at noon", "2025-03-07 12:00" } } },
        DateCase{ "monday midnight", { { "monday midnight", "2025-03-10 23:59" } } },
        DateCase{ "tomorrow at 5", { { "tomorrow at 5", "2025-03-06 05:00" } } },
        DateCase{ "tomorrow morning", { { "tomorrow morning", "2025-03-06 09:00" } } },
        DateCase{ "friday afternoon", { { "friday afternoon", "2025-03-07 15:00" } } },
        DateCase{ "tomorrow evening", { { "tomorrow evening", "2025-03-06 19:00" } } },
        DateCase{ "tomorrow in the evening", { { "tomorrow in the evening", "2025-03-06 19:00" } } },
        DateCase{ "tomorrow morning at 8", { { "tomorrow morning at 8", "2025-03-06 08:00" } } },
        DateCase{ "this morning", { { "this morning", "2025-03-05 09:00" } } },
        DateCase{ "this evening at 7", { { "this evening at 7", "2025-03-05 19:00" } } },
        DateCase{ "5pm tomorrow", { { "5pm tomorrow", "2025-03-06 17:00" } } },
        DateCase{ "at noon on friday", { { "at noon on friday", "2025-03-07 12:00" } } },
        DateCase{ "on friday at 3pm", { { "on friday at 3pm", "2025-03-07 15:00" } } },
        DateCase{ "March 14 at 3pm", { { "March 14 at 3pm", "2025-03-14 15:00" } } },
        DateCase{ "3/14 10:30", { { "3/14 10:30", "2025-03-14 10:30" } } },
        DateCase{ "in 3 days at 5pm", { { "in 3 days at 5pm", "2025-03-08 17:00" } } }));

// A time without a day is today while it is ahead, else tomorrow (it is 10:00).
INSTANTIATE_TEST_SUITE_P(Times, Recognizes,
    testing::Values(DateCase{ "5pm", { { "5pm", "2025-03-05 17:00" } } },
        DateCase{ "5 PM", { { "5 PM", "2025-03-05 17:00" } } },
        DateCase{ "5:30pm", { { "5:30pm", "2025-03-05 17:30" } } },
        DateCase{ "5:30 p.m.", { { "5:30 p.m.", "2025-03-05 17:30" } } },
        DateCase{ "5 a.m.", { { "5 a.m.", "2025-03-06 05:00" } } },
        DateCase{ "9am", { { "9am", "2025-03-06 09:00" } } }, DateCase{ "17:30", { { "17:30", "2025-03-05 17:30" } } },
        DateCase{ "noon", { { "noon", "2025-03-05 12:00" } } },
        DateCase{ "midnight", { { "midnight", "2025-03-05 23:59" } } },
        DateCase{ "12am", { { "12am", "2025-03-06 00:00" } } }, DateCase{ "12pm", { { "12pm", "2025-03-05 12:00" } } },
        DateCase{ "meet at 5pm", { { "at 5pm", "2025-03-05 17:00" } } },
        DateCase{ "in the evening", { { "in the evening", "2025-03-05 19:00" } } },
        DateCase{ "in the morning", { { "in the morning", "2025-03-06 09:00" } } }));

// A date without a year is the next one from today on.
INSTANTIATE_TEST_SUITE_P(Dates, Recognizes,
    testing::Values(DateCase{ "March 14", { { "March 14", "2025-03-14 00:00" } } },
        DateCase{ "Mar 14th", { { "Mar 14th", "2025-03-14 00:00" } } },
        DateCase{ "mar. 14", { { "mar. 14", "2025-03-14 00:00" } } },
        DateCase{ "14 March", { { "14 March", "2025-03-14 00:00" } } },
        DateCase{ "14th of March", { { "14th of March", "2025-03-14 00:00" } } },
        DateCase{ "on the 14th of March", { { "on the 14th of March", "2025-03-14 00:00" } } },
        DateCase{ "March 14, 2026", { { "March 14, 2026", "2026-03-14 00:00" } } },
        DateCase{ "3/14", { { "3/14", "2025-03-14 00:00" } } },
        DateCase{ "3/14/26", { { "3/14/26", "2026-03-14 00:00" } } },
        DateCase{ "2025-03-14", { { "2025-03-14", "2025-03-14 00:00" } } },
        DateCase{ "2024-01-10", { { "2024-01-10", "2024-01-10 00:00" } } },
        DateCase{ "Jan 5", { { "Jan 5", "2026-01-05 00:00" } } },
        DateCase{ "March 5", { { "March 5", "2025-03-05 00:00" } } },
        DateCase{ "2/29", { { "2/29", "2028-02-29 00:00" } } },
        DateCase{ "Friday, March 14", { { "Friday, March 14", "2025-03-14 00:00" } } },
        DateCase{ "Due March 14: report", { { "March 14", "2025-03-14 00:00" } } }));

// Days and weeks drop the time of day, so "in 3 days" from 10:00 is midnight on the 8th. Minutes
// and hours count from the exact now: 30 minutes give 10:30. "a" and "an" count as one, and number
// words such as "two" work like digits.
INSTANTIATE_TEST_SUITE_P(Relative, Recognizes,
    testing::Values(DateCase{ "in 3 days", { { "in 3 days", "2025-03-08 00:00" } } },
        DateCase{ "in a week", { { "in a week", "2025-03-12 00:00" } } },
        DateCase{ "in two weeks", { { "in two weeks", "2025-03-19 00:00" } } },
        DateCase{ "in 30 minutes", { { "in 30 minutes", "2025-03-05 10:30" } } },
        DateCase{ "in an hour", { { "in an hour", "2025-03-05 11:00" } } },
        DateCase{ "in 2 hrs", { { "in 2 hrs", "2025-03-05 12:00" } } }));

// Several rules meet here. A date word must stand alone, which rules out "money", "sunday5pm",
// possessives and "mon-fri". Impossible values are rejected instead of being carried over: "Feb
// 30" does not become a day in March, and 14/3 fails because the month comes first. Phrases that
// say too little, such as "at 5", "May" or "the 14th", are left alone. A time with seconds gives
// no match, not even for its 12:30 part.
INSTANTIATE_TEST_SUITE_P(NotDates, Recognizes,
    testing::Values(DateCase{ "money", {} }, DateCase{ "satisfy", {} }, DateCase{ "Monday's meeting", {} },
        DateCase{ "today's notes", {} }, DateCase{ "mon-fri", {} }, DateCase{ "14/3", {} }, DateCase{ "at 5", {} },
        DateCase{ "morning run", {} }, DateCase{ "the 14th", {} }, DateCase{ "5 apples", {} }, DateCase{ "10:75", {} },
        DateCase{ "25:00", {} }, DateCase{ "13pm", {} }, DateCase{ "5 amps", {} }, DateCase{ "sunday5pm", {} },
        DateCase{ "1.5pm", {} }, DateCase{ "May", {} }, DateCase{ "Feb 30", {} }, DateCase{ "2025-02-29", {} },
        DateCase{ "Log in", {} }, DateCase{ "noonday", {} }, DateCase{ "5 a.m", {} }, DateCase{ "12:30:45", {} }));

// Short weekday names that are also words are the words after an article or a
// possessive, and the days where the phrase reads as a date.
INSTANTIATE_TEST_SUITE_P(WordsOrDays, Recognizes,
    testing::Values(DateCase{ "Sit in the sun", {} }, DateCase{ "a sun hat", {} }, DateCase{ "Study for the SAT", {} },
        DateCase{ "my sat nav", {} }, DateCase{ "Anna’s wed plans", {} }, DateCase{ "the kids' sun cream", {} },
        DateCase{ "THE  Sun", {} }, DateCase{ "Sit in the sun at 5pm", { { "at 5pm", "2025-03-05 17:00" } } },
        DateCase{ "Mow lawn sun", { { "sun", "2025-03-09 00:00" } } },
        DateCase{ "on sun", { { "on sun", "2025-03-09 00:00" } } },
        DateCase{ "this sat", { { "this sat", "2025-03-08 00:00" } } },
        DateCase{ "next sun", { { "next sun", "2025-03-09 00:00" } } },
        DateCase{ "the sat, March 14", { { "sat, March 14", "2025-03-14 00:00" } } },
        DateCase{ "the Friday meeting", { { "Friday", "2025-03-07 00:00" } } },
        DateCase{ "the March 14 meeting", { { "March 14", "2025-03-14 00:00" } } },
        DateCase{ "bus sun", { { "sun", "2025-03-09 00:00" } } }));

INSTANTIATE_TEST_SUITE_P(Links, Recognizes,
    testing::Values(DateCase{ "Read https://example.com/a tomorrow",
                        { { "https://example.com/a", "https://example.com/a" }, { "tomorrow", "2025-03-06 00:00" } } },
        DateCase{
            "see (https://example.com/a_(b)).", { { "https://example.com/a_(b)", "https://example.com/a_(b)" } } },
        DateCase{ "http://example.com/x.", { { "http://example.com/x", "http://example.com/x" } } },
        DateCase{ "HTTPS://Example.com", { { "HTTPS://Example.com", "https://example.com" } } },
        DateCase{ "http://example.com/tomorrow", { { "http://example.com/tomorrow", "http://example.com/tomorrow" } } },
        DateCase{ "https://example.com:99999 today",
            { { "https://example.com:99999", "no url" }, { "today", "2025-03-05 00:00" } } },
        DateCase{ "ftp://example.com www.example.com mail@example.com", {} }, DateCase{ "https:// x", {} }));

// The word begins at 4 + 1 + 2 + 1 = 8: four letters, a space, the emoji's surrogate pair and
// another space. Counting code points would give 7 and UTF-8 bytes 11, so this input tells the
// three units apart.
TEST(DateRecognizer, MatchRangesCountUtf16Units)
{
    // "é" is one unit, the emoji two: the match starts after 5 units.
    const QString text = QStringLiteral("caf\u00e9 \U0001F600 tomorrow");
    const auto matches = DateRecognizer::shared().matches(text, newYork(), wednesdayMorning());
    // Must be an assertion that stops the test, because the first element is read right after it.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].start, 8);
    EXPECT_EQ(matches[0].length, 8);
}

TEST(DateRecognizer, IsOneSharedInstance)
{
    // Compares addresses, so two equal but separate objects would not pass.
    EXPECT_EQ(&DateRecognizer::shared(), &DateRecognizer::shared());
}

} // namespace

// Random mixtures of date fragments, links and odd characters: matches stay inside
// the text, in order and apart, and every date match resolves.
TEST(DateRecognizer, MatchesStayOrderedAndInsideAnyText)
{
    // Besides date words, the list holds half phrases, an open bracket in a link, a bare scheme
    // and a lone high surrogate, so that joins produce malformed text as well as real dates.
    static const char16_t* const fragments[] = { u"tomorrow", u"at", u"5", u"12", u"2025", u"pm", u"a.m.", u"p.m", u":",
        u"/", u"-", u".", u",", u"'s", u" ", u" ", u"\t", u"\n", u"friday", u"next", u"this", u"in", u"the", u"14th",
        u"of", u"March", u"mar.", u"noon", u"evening", u"a", u"days", u"hours", u"http://", u"https://x.io/(", u")",
        u"\u00e9", u"\U0001F600", u"\xD83D", u"30", u"99", u"tonight", u"on", u"sun", u"29", u"Feb" };
    // The fixed start value gives the same texts on each run, so a failure can be repeated.
    std::uint32_t state = 7;
    // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits. The
    // low 8 bits are shifted out because they repeat after short periods with such a modulus. The
    // bound must not be zero, since it is the divisor.
    auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Gives 0 to 11 fragments, so empty texts can occur too.
        const int parts = int(next(12));
        for (int i = 0; i < parts; ++i)
            text += QString::fromUtf16(fragments[next(std::size(fragments))]);
        qsizetype previousEnd = 0;
        for (const RecognizedMatch& m : DateRecognizer::shared().matches(text, newYork(), wednesdayMorning())) {
            // Two matches may touch but not overlap: a start equal to the previous end passes.
            ASSERT_GE(m.start, previousEnd) << text.toStdString();
            ASSERT_GT(m.length, 0) << text.toStdString();
            ASSERT_LE(m.start + m.length, text.size()) << text.toStdString();
            // Only dates must carry a value. A link may lack its URL, as the port example in the
            // link table shows, so it is not checked here.
            if (m.kind == RecognizedMatch::Kind::date) {
                EXPECT_TRUE(m.date) << text.toStdString();
            }
            previousEnd = m.start + m.length;
        }
    }
}
