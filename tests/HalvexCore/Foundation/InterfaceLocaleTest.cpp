/*
 * Checks that dates shown by the interface use English words while order, clock and first weekday
 * follow the user's region. The first test maps user locales to interface locales directly. The
 * second sets a German default locale, takes the current calendar from it and passes that calendar
 * and its locale to the label and title functions, against a fixed "now".
 */
#include "HalvexCore/Calendar/EventDays.h"
#include "HalvexCore/Clips/ClipboardRules.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/DateFormats.h"
#include "HalvexCore/Notes/NoteDays.h"
#include "HalvexCore/Tasks/DueLabel.h"
#include "support/Dates.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

using test::DefaultLocale;

TEST(InterfaceLocale, EnglishWordsInTheUsersRegion)
{
    struct Case {
        const char* user;
        const char* shown;
    };
    const Case cases[] = {
        { "de_DE", "en_DE" },
        { "de_AT", "en_AT" },
        { "en_GB", "en_GB" },
        { "en_US", "en_US" },
        { "fr", "en" }, // a language without a region: English as it is written by default
        { "C", "en" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Calendar::interfaceLocale(icu::Locale(c.user)).getName(), c.shown) << c.user;
}

// Under LANG=de_DE.UTF-8 every date the interface writes has English words,
// in the order and with the clock of Germany.
TEST(InterfaceLocale, AGermanUserSeesEnglishDateWords)
{
    // Must come before Calendar::current(), which derives its locale from the default in force:
    // de_DE gives en_DE.
    const DefaultLocale german("de_DE");
    const Calendar calendar = Calendar::current();
    EXPECT_STREQ(calendar.locale().getName(), "en_DE");
    // ICU numbers weekdays from Sunday as 1, so Monday is 2.
    EXPECT_EQ(calendar.firstWeekday(), 2) << "Monday, as in Germany";
    // Friday 18 December 2026, 10:00.
    const Date now = *calendar.date(2026, 12, 18, 10, 0);
    const icu::Locale& locale = calendar.locale();
    // Days of December 2026, at midnight unless an hour is given.
    const auto day = [&](int d, int hour = 0) { return *calendar.date(2026, 12, d, hour, 0); };

    EXPECT_EQ(DueLabel::text(day(19, 9), true, now, calendar, locale), QStringLiteral("Tomorrow 09:00"));
    // The wording depends on the distance from Friday the 18th: the 20th is two days off and shows
    // its weekday, the 28th is ten days off and shows its date.
    EXPECT_EQ(DueLabel::text(day(20), false, now, calendar, locale), QStringLiteral("Sun"));
    EXPECT_EQ(DueLabel::text(day(28), false, now, calendar, locale), QStringLiteral("28 Dec"));
    EXPECT_EQ(DueLabel::text(day(20), false), QStringLiteral("Sun")) << "the labels of the program's own calendar";
    EXPECT_EQ(DateFormats::withSkeleton("EEEMMMd", now, calendar, locale), QStringLiteral("Fri, 18 Dec"));
    EXPECT_EQ(NoteDays::title(day(16), now, calendar, locale), QStringLiteral("Wednesday, 16 Dec"));
    EXPECT_EQ(EventDays::header(day(22), now, calendar), QStringLiteral("Tuesday, 22 Dec"));
    EXPECT_EQ(
        ClipboardRules::relativeTime(now - 5min, now, Calendar::interfaceLocale()), QStringLiteral("5 minutes ago"));
}
