/*
 * Checks calendar arithmetic in named time zones: local midnights, steps of whole days, wall-clock
 * times and the fields of an instant. The first tests use hand-worked dates around daylight saving
 * changes. Two longer ones sweep many instants and zones and take ICU's own calendar as the
 * reference. The last one changes the process-wide default zone and locale, watches current()
 * follow them, and puts both back.
 */
#include "HalvexCore/Foundation/Calendar.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

using test::utc;

} // namespace

TEST(Calendar, StartOfDayIsLocalMidnight)
{
    const Calendar tokyo = Calendar::make("Asia/Tokyo");
    // 2025-03-06 15:30 UTC is 00:30 on 7 March in Tokyo.
    EXPECT_EQ(tokyo.startOfDay(utc(2025, 3, 6, 15, 30)), utc(2025, 3, 6, 15, 0));
    // The instants are 00:30 and 23:59 on 7 March in Tokyo, although their UTC dates differ. The
    // next pair lies a minute apart, on either side of Tokyo's midnight at 15:00 UTC.
    EXPECT_TRUE(tokyo.isSameDay(utc(2025, 3, 6, 15, 30), utc(2025, 3, 7, 14, 59)));
    EXPECT_FALSE(tokyo.isSameDay(utc(2025, 3, 6, 14, 59), utc(2025, 3, 6, 15, 0)));
}

TEST(Calendar, AddingDaysKeepsWallClockAcrossDaylightSaving)
{
    const Calendar ny = Calendar::make("America/New_York");
    const Date saturdayMidnight = ny.date(2025, 3, 8).value();
    const Date sundayMidnight = ny.addingDays(1, saturdayMidnight).value();
    const Date mondayMidnight = ny.addingDays(1, sundayMidnight).value();
    EXPECT_EQ(sundayMidnight - saturdayMidnight, 24h);
    EXPECT_EQ(mondayMidnight - sundayMidnight, 23h); // 9 March 2025 has 23 hours
    // Two days back is 47 hours here, so subtracting 48 hours would miss Saturday's midnight.
    EXPECT_EQ(ny.addingDays(-2, mondayMidnight).value(), saturdayMidnight);
}

TEST(Calendar, SettingTimeResolvesSkippedAndRepeatedWallTimes)
{
    const Calendar ny = Calendar::make("America/New_York");
    // 02:30 does not exist on 9 March 2025: the first moment after the gap is 03:00 EDT.
    EXPECT_EQ(ny.settingTime(2, 30, 0, ny.date(2025, 3, 9, 12).value()).value(), utc(2025, 3, 9, 7, 0));
    // 01:30 happens twice on 2 November 2025: the first is 01:30 EDT.
    EXPECT_EQ(ny.settingTime(1, 30, 0, ny.date(2025, 11, 2, 12).value()).value(), utc(2025, 11, 2, 5, 30));
    // An ordinary time on the day after the change: 14:30 EDT is four hours behind UTC.
    EXPECT_EQ(ny.settingTime(14, 30, 0, ny.date(2025, 3, 10).value()).value(), utc(2025, 3, 10, 18, 30));
}

TEST(Calendar, RejectsOutOfRangeFields)
{
    const Calendar cal = Calendar::make("UTC");
    EXPECT_FALSE(cal.settingTime(24, 0, 0, utc(2025, 1, 1)));
    EXPECT_FALSE(cal.settingTime(9, 60, 0, utc(2025, 1, 1)));
    // A day the month does not have gives no date; it does not roll over to 1 May.
    EXPECT_FALSE(cal.date(2025, 4, 31));
    EXPECT_FALSE(cal.date(2025, 2, 29));
    EXPECT_TRUE(cal.date(2024, 2, 29));
}

TEST(Calendar, ComponentsAndCopies)
{
    const Calendar ny = Calendar::make("America/New_York");
    const Calendar copy = ny;
    const auto c = copy.components(utc(2025, 3, 14, 13, 5, 9));
    EXPECT_EQ(c.year, 2025);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 14);
    // New York is already on daylight time on 14 March, so 13:05 UTC is 09:05.
    EXPECT_EQ(c.hour, 9);
    EXPECT_EQ(c.minute, 5);
    EXPECT_EQ(c.second, 9);
    EXPECT_EQ(c.weekday, 6); // Friday
    EXPECT_EQ(copy.timeZoneId(), "America/New_York");
}

// The components are worked out from the zone's offset; they must be the
// fields ICU's own calendar computes for the same instant, in zones with
// daylight saving, half-hour shifts and a skipped day, before year 1 and at
// the ends of the range ICU takes.
TEST(Calendar, ComponentsAreTheFieldsOfIcusCalendar)
{
    // Pairs on either side of a change: New York's in March and November 2025, and the end of 29
    // December 2011 in Apia, which skipped the 30th. The instant at -1 ms belongs to the second
    // before 1970, so the division has to round down and not towards zero.
    std::vector<Date> instants = { utc(2025, 3, 9, 6, 59, 59), utc(2025, 3, 9, 7), utc(2025, 11, 2, 5, 59, 59),
        utc(2025, 11, 2, 6), utc(2011, 12, 30, 9, 59, 59), utc(2011, 12, 30, 10), utc(1969, 12, 31, 23, 59, 59),
        utc(1970, 1, 1), utc(1, 1, 1), utc(0, 2, 29, 12), utc(-4713, 11, 24, 12), Date(Date::duration::min()),
        Date(Date::duration::max()), Date(std::chrono::milliseconds(-1)), Date(std::chrono::milliseconds(999)) };
    // Every 7 hours 13 minutes and a few seconds over two years, through every day of the week and hour.
    for (Date at = utc(2024, 1, 1); at < utc(2026, 1, 1); at += 7h + 13min + 7s + 1ms)
        instants.push_back(at);

    for (const char* zone : { "UTC", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Apia",
             "Europe/London", "America/St_Johns" }) {
        const Calendar calendar = Calendar::make(zone);
        // A clone has the calendar's own zone and settings, and moving it with setTime() leaves
        // the calendar under test alone.
        const std::unique_ptr<icu::Calendar> reference(calendar.icuCalendar().clone());
        for (const Date at : instants) {
            SCOPED_TRACE(std::string(zone) + " at " + std::to_string(at.time_since_epoch().count()));
            UErrorCode status = U_ZERO_ERROR;
            reference->setTime(static_cast<UDate>(at.time_since_epoch().count()), status);
            const int year = reference->get(UCAL_YEAR, status);
            const Calendar::Components c = calendar.components(at);
            // ICU calls do nothing once status holds a failure, so this one check covers both
            // setTime() and the year.
            ASSERT_TRUE(U_SUCCESS(status));
            // ICU counts years within an era, while components() counts straight through zero: 1
            // BC is 1 - 1 = 0, and 2 BC is -1.
            EXPECT_EQ(c.year, reference->get(UCAL_ERA, status) == icu::GregorianCalendar::BC ? 1 - year : year);
            // ICU numbers months from 0. Weekdays need no shift, as both count Sunday as 1.
            EXPECT_EQ(c.month, reference->get(UCAL_MONTH, status) + 1);
            EXPECT_EQ(c.day, reference->get(UCAL_DATE, status));
            EXPECT_EQ(c.hour, reference->get(UCAL_HOUR_OF_DAY, status));
            EXPECT_EQ(c.minute, reference->get(UCAL_MINUTE, status));
            EXPECT_EQ(c.second, reference->get(UCAL_SECOND, status));
            EXPECT_EQ(c.weekday, reference->get(UCAL_DAY_OF_WEEK, status));
        }
    }
}

TEST(Calendar, AddingDaysIsIcusAdd)
{
    // Besides Apia's skipped day, these include the extreme values of Date and two instants a day
    // and an hour inside the ends of ICU's range, where some of the steps below would lead out of
    // it.
    std::vector<Date> instants = { utc(2011, 12, 29, 20), utc(2011, 12, 30, 9, 59, 59), utc(2011, 12, 30, 10),
        utc(1, 1, 1), utc(-4713, 11, 24, 12), Date(Date::duration::min()), Date(Date::duration::max()),
        Date(std::chrono::milliseconds(183882168921600000 - 86'400'000)),
        Date(std::chrono::milliseconds(-184303902528000000 + 3'600'000)), Date(std::chrono::milliseconds(-1)) };
    // Every 5 hours 17 minutes and a few seconds over two years, through every
    // transition of the zones below.
    for (Date at = utc(2024, 1, 1); at < utc(2026, 1, 1); at += 5h + 17min + 3s + 7ms)
        instants.push_back(at);

    for (const char* zone : { "UTC", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia", "Europe/Berlin",
             "America/St_Johns", "Antarctica/Troll", "Pacific/Kiritimati" }) {
        const Calendar calendar = Calendar::make(zone);
        const std::unique_ptr<icu::Calendar> reference(calendar.icuCalendar().clone());
        for (const Date at : instants) {
            for (const int days : { -400, -30, -7, -2, -1, 0, 1, 2, 7, 30, 365 }) {
                SCOPED_TRACE(std::string(zone) + " at " + std::to_string(at.time_since_epoch().count()) + " + "
                    + std::to_string(days));
                UErrorCode status = U_ZERO_ERROR;
                // Set again for each step, because add() moves the reference itself.
                reference->setTime(static_cast<UDate>(at.time_since_epoch().count()), status);
                reference->add(UCAL_DATE, days, status);
                const UDate expected = reference->getTime(status);
                ASSERT_TRUE(U_SUCCESS(status));
                const std::optional<Date> added = calendar.addingDays(days, at);
                ASSERT_TRUE(added.has_value());
                // UDate is a double, so it is brought to whole milliseconds by rounding down, also
                // before 1970, where a plain cast would round up.
                EXPECT_EQ(added->time_since_epoch().count(), static_cast<std::int64_t>(std::floor(expected)));
            }
        }
    }
}

TEST(Calendar, CurrentFollowsTheDefaultZoneAndLocale)
{
    // The defaults belong to the whole process and would leak into other tests. The checks below
    // are all EXPECT, since an ASSERT that failed would return before the defaults are restored.
    std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    const icu::Locale savedLocale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;

    // adoptDefault() takes ownership of the zone it is given, which is why the saved one is
    // released to it at the end.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    const Calendar tokyo = Calendar::current();
    EXPECT_EQ(Calendar::current().timeZoneId(), "Asia/Tokyo");
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    const Calendar newYork = Calendar::current();
    EXPECT_EQ(newYork.timeZoneId(), "America/New_York");
    EXPECT_EQ(tokyo.timeZoneId(), "Asia/Tokyo") << "an earlier calendar keeps its zone";
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_STREQ(Calendar::current().locale().getName(), "en_DE") << "English words in the new locale's region";
    EXPECT_EQ(Calendar::current().firstWeekday(), 2) << "Monday, from the new locale's week data";
    EXPECT_STREQ(tokyo.locale().getName(), "en_US") << "an earlier calendar keeps its locale";
    EXPECT_EQ(tokyo.firstWeekday(), 1);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Tokyo"));
    EXPECT_EQ(Calendar::current().timeZoneId(), "Asia/Tokyo") << "a zone set again is noticed again";
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
    // Copies made from the kept calendar are independent of each other.
    const Calendar a = Calendar::current();
    const Calendar b = Calendar::current();
    // Noon UTC is 7 o'clock in winter and 8 in summer. Asking a again after b has worked on a July
    // date would show it if the two shared one ICU calendar.
    EXPECT_EQ(a.components(utc(2025, 3, 5, 12)).hour, 7);
    EXPECT_EQ(b.components(utc(2025, 7, 5, 12)).hour, 8);
    EXPECT_EQ(a.components(utc(2025, 3, 5, 12)).hour, 7);

    icu::TimeZone::adoptDefault(savedZone.release());
    icu::Locale::setDefault(savedLocale, status);
}
