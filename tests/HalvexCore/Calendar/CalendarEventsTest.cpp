/*
 * Checks the steps from stored calendar events to the list that is shown: the range of days, the
 * ids, the dropping of cancelled events, the order and the default values. Further tests cover the
 * busy times of a day, the access status and the reading of colours. Dates are made through one
 * fixed Berlin calendar, so the results don't depend on the time zone or language of the machine.
 * Small helpers build the events, and the tests share nothing that changes.
 */
#include "HalvexCore/Calendar/CalendarEvents.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// A zone with summer time is needed for the window test below. It is built before any test runs,
// and at() depends on it.
const Calendar berlin = Calendar::make("Europe/Berlin", "en_US");

// value() throws when the calendar gives no date, so a mistyped day fails at once instead of
// giving a wrong time.
Date at(int y, int mo, int d, int h = 0, int mi = 0)
{
    return berlin.date(y, mo, d, h, mi).value();
}

// A title without a value and an empty title are different inputs, and build treats them
// differently.
StoreEvent storeEvent(const char* id, std::optional<QString> title, Date start, Date end)
{
    StoreEvent e;
    e.itemID = QString::fromUtf8(id);
    e.title = std::move(title);
    e.start = start;
    e.end = end;
    return e;
}

std::vector<std::string> ids(const std::vector<CalendarEvent>& events)
{
    std::vector<std::string> out;
    for (const CalendarEvent& e : events)
        out.push_back(e.id.toStdString());
    return out;
}

TEST(CalendarWindow, FourteenCalendarDaysFromTheStartOfToday)
{
    // The time of day is dropped before counting: 15:30 on the 5th becomes midnight, and 14 days
    // later is midnight on the 19th.
    const auto window = CalendarEvents::window(at(2025, 3, 5, 15, 30), berlin);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->start, at(2025, 3, 5));
    EXPECT_EQ(window->end, at(2025, 3, 19));
}

TEST(CalendarWindow, EndsAtMidnightAcrossTheDaylightSavingChange)
{
    // Summer time begins on 30 March 2025: the window is one hour short of 14 x 24 h.
    const auto window = CalendarEvents::window(at(2025, 3, 25, 9), berlin);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->end, at(2025, 4, 8));
    // 14 x 24 h would be 336 hours and end at 01:00 on 8 April. Counting calendar days gives 335
    // hours and ends at midnight.
    EXPECT_EQ(window->end - window->start, 14 * 24h - 1h);
}

TEST(CalendarEventIds, SecondsInShortestDecimalForm)
{
    // The start is part of the id, so occurrences that share a store id still differ when they
    // start at different times. Whole seconds keep ".0", and other values show only the decimals
    // they need, down to the millisecond.
    EXPECT_EQ(CalendarEvents::occurrenceID(QStringLiteral("abc"), Date(1'700'000'000'000ms)).toStdString(),
        "abc-1700000000.0");
    EXPECT_EQ(CalendarEvents::secondsText(Date(1'700'000'000'500ms)).toStdString(), "1700000000.5");
    EXPECT_EQ(CalendarEvents::secondsText(Date(1'700'000'000'001ms)).toStdString(), "1700000000.001");
    EXPECT_EQ(CalendarEvents::secondsText(Date(0ms)).toStdString(), "0.0");
    EXPECT_EQ(CalendarEvents::secondsText(Date(-1500ms)).toStdString(), "-1.5");
}

struct TitleCase {
    const char* title;
    bool cancelled;
};

class CancelledTitles : public testing::TestWithParam<TitleCase> { };

TEST_P(CancelledTitles, OnlyTheWordAndAColonAtTheVeryStart)
{
    EXPECT_EQ(CalendarEvents::hasCancelledTitle(QString::fromUtf8(GetParam().title)), GetParam().cancelled)
        << GetParam().title;
}

// Both spellings count, in upper or lower case, but the colon must follow the word directly and
// nothing may come before it, not even a space. Whatever follows the colon is free and may be
// missing.
INSTANTIATE_TEST_SUITE_P(Table, CancelledTitles,
    testing::Values(TitleCase{ "Cancelled: Standup", true }, TitleCase{ "canceled:Standup", true },
        TitleCase{ "CANCELLED: x", true }, TitleCase{ "CaNcElEd:", true }, TitleCase{ "Cancelled - Standup", false },
        TitleCase{ " Cancelled: Standup", false }, TitleCase{ "Cancelled :x", false },
        TitleCase{ "Not cancelled: x", false }, TitleCase{ "", false }));

TEST(CalendarEventsBuild, DropsCancelledEventsByStatusOrTitle)
{
    // The status alone is enough: this title says nothing about cancelling. "b" is dropped by its
    // title alone, "c" stays because it has a dash and no colon, and "d" stays and gets a
    // placeholder title.
    StoreEvent byStatus = storeEvent("a", QStringLiteral("Planning"), at(2025, 3, 5, 9), at(2025, 3, 5, 10));
    byStatus.isCancelled = true;
    std::vector<StoreEvent> input{ byStatus,
        storeEvent("b", QStringLiteral("Cancelled: Review"), at(2025, 3, 5, 9), at(2025, 3, 5, 10)),
        storeEvent("c", QStringLiteral("Cancelled - Review"), at(2025, 3, 5, 9), at(2025, 3, 5, 10)),
        storeEvent("d", std::nullopt, at(2025, 3, 5, 9), at(2025, 3, 5, 10)) };
    const std::vector<CalendarEvent> events = CalendarEvents::build(input);
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].title.toStdString(), "Cancelled - Review");
    EXPECT_EQ(events[1].title.toStdString(), "(No title)");
}

TEST(CalendarEventsBuild, EmptyTitleStaysEmpty)
{
    // The title is present but empty, so the placeholder for a missing title isn't used.
    const auto events = CalendarEvents::build({ storeEvent("a", QString(), at(2025, 3, 5, 9), at(2025, 3, 5, 10)) });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].title.isEmpty());
}

TEST(CalendarEventsBuild, StableSortByStart)
{
    const Date nine = at(2025, 3, 5, 9);
    // The input is out of order on purpose. "first" and "second" start at the same moment, and an
    // unstable sort could swap them.
    const auto events = CalendarEvents::build({ storeEvent("late", QStringLiteral("x"), at(2025, 3, 6, 8), nine),
        storeEvent("first", QStringLiteral("x"), nine, nine + 1h),
        storeEvent("second", QStringLiteral("x"), nine, nine + 1h),
        storeEvent("early", QStringLiteral("x"), at(2025, 3, 5, 7), nine) });
    // An event's id: its store id, "-" and its start in seconds.
    const auto id = [](const char* name, Date start) {
        std::string text = name;
        text += '-';
        text += CalendarEvents::secondsText(start).toStdString();
        return text;
    };
    EXPECT_EQ(ids(events),
        (std::vector<std::string>{
            id("early", at(2025, 3, 5, 7)), id("first", nine), id("second", nine), id("late", at(2025, 3, 6, 8)) }));
}

TEST(CalendarEventsBuild, ColourBusyAndLink)
{
    // Sets what the plain event below leaves out, so each field is checked once with a value and
    // once with its default. The meeting link is found in the notes.
    StoreEvent coloured = storeEvent("a", QStringLiteral("x"), at(2025, 3, 5, 9), at(2025, 3, 5, 10));
    coloured.calendarColor = EventColor{ 1, 2, 3 };
    coloured.isFree = true;
    coloured.notes = QStringLiteral("https://zoom.us/j/7");
    const StoreEvent plain = storeEvent("b", QStringLiteral("y"), at(2025, 3, 5, 11), at(2025, 3, 5, 12));
    const auto events = CalendarEvents::build({ coloured, plain });
    ASSERT_EQ(events.size(), 2u);
    // The extra parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(events[0].color, (EventColor{ 1, 2, 3 }));
    EXPECT_FALSE(events[0].isBusy);
    EXPECT_EQ(events[0].meetingURL, QUrl(QStringLiteral("https://zoom.us/j/7")));
    EXPECT_EQ(events[1].color, EventColor::systemBlue());
    EXPECT_TRUE(events[1].isBusy);
    EXPECT_FALSE(events[1].meetingURL);
}

// Builds the finished event directly, without going through build, so the filter below is tested
// by itself.
CalendarEvent event(Date start, Date end, bool allDay = false, bool busy = true)
{
    CalendarEvent e;
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    e.isBusy = busy;
    return e;
}

TEST(BusyIntervalsToday, OnlyTimedBusyEventsThatStartToday)
{
    const Date now = at(2025, 3, 5, 12);
    const std::vector<CalendarEvent> events{
        event(at(2025, 3, 4, 22), at(2025, 3, 5, 10)), // began yesterday
        event(at(2025, 3, 5, 9), at(2025, 3, 5, 10)), // busy (or tentative): kept
        event(at(2025, 3, 5), at(2025, 3, 6), true), // all day
        event(at(2025, 3, 5, 11), at(2025, 3, 5, 12), false, false), // free
        event(at(2025, 3, 5, 13), at(2025, 3, 5, 13)), // ends at its start
        event(at(2025, 3, 5, 23), at(2025, 3, 6, 1)), // runs into tomorrow: kept
        event(at(2025, 3, 6, 9), at(2025, 3, 6, 10)), // tomorrow
    };
    // An event has to start today, have a time, be busy and end after its start. The one at 9:00
    // counts although it is over by noon, and the one at 23:00 keeps its end at 1:00 instead of
    // being cut at midnight.
    EXPECT_EQ(CalendarEvents::busyIntervalsToday(events, now, berlin),
        (std::vector<DateInterval>{
            { at(2025, 3, 5, 9), at(2025, 3, 5, 10) }, { at(2025, 3, 5, 23), at(2025, 3, 6, 1) } }));
}

TEST(CalendarAccessState, ConsentAndTheGrantOfThisSession)
{
    // No answer yet is a state of its own and must not be taken for a refusal.
    EXPECT_EQ(accessFromConsent(std::nullopt), CalendarAccess::notDetermined);
    EXPECT_EQ(accessFromConsent(true), CalendarAccess::fullAccess);
    EXPECT_EQ(accessFromConsent(false), CalendarAccess::denied);

    using CalendarEvents::statusAfterReload;
    // The first argument is the system's answer, the second the status held so far. Full access
    // outlives an undecided answer only when the last argument is true.
    EXPECT_EQ(
        statusAfterReload(CalendarAccess::notDetermined, CalendarAccess::fullAccess, true), CalendarAccess::fullAccess);
    EXPECT_EQ(statusAfterReload(CalendarAccess::notDetermined, CalendarAccess::fullAccess, false),
        CalendarAccess::notDetermined);
    // Withdrawn after a grant: the system's answer holds.
    EXPECT_EQ(statusAfterReload(CalendarAccess::denied, CalendarAccess::fullAccess, true), CalendarAccess::denied);
}

TEST(EventColors, HexForms)
{
    // Three lengths are read. With three digits each one is doubled, so F becomes FF, or 255. With
    // twelve, each colour has four digits and the upper two are kept: 1234 gives 12, 5678 gives 56
    // and abcd gives ab. A missing "#", another length or a digit that isn't hexadecimal gives no
    // colour.
    EXPECT_EQ(EventColor::fromHex(u"#3465a4"), (EventColor{ 0x34, 0x65, 0xa4 }));
    EXPECT_EQ(EventColor::fromHex(u"#FFF"), (EventColor{ 255, 255, 255 }));
    EXPECT_EQ(EventColor::fromHex(u"#12345678abcd"), (EventColor{ 0x12, 0x56, 0xab }));
    EXPECT_FALSE(EventColor::fromHex(u"3465a4"));
    EXPECT_FALSE(EventColor::fromHex(u"#3465a"));
    EXPECT_FALSE(EventColor::fromHex(u"#zz65a4"));
    EXPECT_FALSE(EventColor::fromHex(u""));
}

} // namespace
