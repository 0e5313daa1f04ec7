#include "HalvexCore/Mcp/MCPDateText.h"

#include <gtest/gtest.h>

using namespace halvex;

TEST(MCPDateText, FormatsInTheCalendarsZoneAndLocale)
{
    const Calendar newYork = Calendar::make("America/New_York", "en_US");
    // 02:30 UTC on 6 March is still 5 March in New York.
    const Date moment = Calendar::make("UTC").date(2025, 3, 6, 2, 30).value();
    EXPECT_EQ(MCPDateText::date(moment, newYork).toStdString(), "Mar 5, 2025");
    EXPECT_EQ(MCPDateText::dateTime(moment, newYork).toStdString(), "Mar 5, 2025, 9:30\u202FPM");
    EXPECT_EQ(MCPDateText::time(moment, newYork).toStdString(), "9:30\u202FPM");
    EXPECT_EQ(MCPDateText::statisticsDay(moment, newYork).toStdString(), "Wed, Mar 5");

    const Calendar berlin = Calendar::make("Europe/Berlin", "de_DE");
    EXPECT_EQ(MCPDateText::time(moment, berlin).toStdString(), "03:30");
    EXPECT_EQ(MCPDateText::statisticsDay(moment, berlin).toStdString(), "Do., 6. M\u00E4rz");
    // Back to the first locale: the kept formatters follow the change.
    EXPECT_EQ(MCPDateText::statisticsDay(moment, newYork).toStdString(), "Wed, Mar 5");
}
