#include "HalvexCore/Foundation/DateFormats.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace halvex;

TEST(DateFormats, EachTextIsInItsOwnCalendarsZoneWhateverCameBefore)
{
    const Calendar tokyo = Calendar::make("Asia/Tokyo", "en_US");
    const Calendar london = Calendar::make("Europe/London", "en_US");
    const Date moment = Calendar::make("UTC").date(2025, 3, 5, 12, 0).value();
    const icu::Locale english("en_US");
    // The kept formatter switches zones back and forth.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DateFormats::shortTime(moment, tokyo, english).toStdString(), "9:00\u202FPM");
        EXPECT_EQ(DateFormats::shortTime(moment, london, english).toStdString(), "12:00\u202FPM");
        EXPECT_EQ(DateFormats::withSkeleton("MMMd", moment, tokyo, english).toStdString(), "Mar 5");
        // The same moment once more, and in another locale.
        EXPECT_EQ(DateFormats::shortTime(moment, london, english).toStdString(), "12:00\u202FPM");
        EXPECT_EQ(DateFormats::shortTime(moment, london, icu::Locale("de_DE")).toStdString(), "12:00");
    }
    // Before the Gregorian reform the program's calendar stays Gregorian
    // (proleptic), also when the formatter had been handed another one.
    const Date early = Calendar::make("UTC").date(1500, 3, 1, 12, 0).value();
    EXPECT_EQ(DateFormats::withSkeleton("yMMMd", early, london, english).toStdString(), "Mar 1, 1500");
}
