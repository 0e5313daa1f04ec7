/*
 * Checks the plain text report on calendar access, sources, calendars and event counts. Each test
 * fills a data object by hand and compares the result with the expected text, so spaces, line
 * breaks and the missing newline at the end all count. The status decides first how much is
 * written: without full access only two lines follow from it, whatever else the data holds.
 */
#include "HalvexCore/Calendar/CalendarReport.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;

namespace {

// A std::string shows up readably when a comparison fails, and offers ends_with for the shorter
// check below.
std::string report(const CalendarReportData& data)
{
    return CalendarReport::text(data).toStdString();
}

TEST(CalendarReport, WithoutFullAccessTwoLines)
{
    // A new data object has status 0, the first case.
    CalendarReportData data;
    EXPECT_EQ(report(data),
        "authorizationStatus: notDetermined (never asked / prompt not answered) (0)\n"
        "No full access \u2014 cannot list calendars.");
    data.status = 4;
    EXPECT_EQ(report(data),
        "authorizationStatus: writeOnly (Add Events Only) (4)\nNo full access \u2014 cannot list calendars.");
    data.status = 2;
    // A calendar is present here but must not be listed, because the status is not 3.
    data.calendars.push_back({ QStringLiteral("Personal"), std::nullopt, 3, std::nullopt });
    EXPECT_EQ(report(data), "authorizationStatus: denied (2)\nNo full access \u2014 cannot list calendars.");
    // A number without a known meaning is still printed, so that the report shows what was
    // received.
    data.status = 9;
    EXPECT_EQ(report(data), "authorizationStatus: unknown (9)\nNo full access \u2014 cannot list calendars.");
}

TEST(CalendarReport, FullAccessListsSourcesAndCalendars)
{
    CalendarReportData data;
    data.status = 3;
    // "%1" is what QString::arg replaces. A name containing it must come out unchanged, which
    // would fail if later values were filled into text that already holds the name.
    data.sources = { { QStringLiteral("On This Computer"), 0 }, { QStringLiteral("Team %1"), 2 } };
    // The second calendar has no account, which the report shows as "?".
    data.calendars = { { QStringLiteral("Personal"), QStringLiteral("On This Computer"), 4, std::nullopt },
        { QStringLiteral("Loose"), std::nullopt, 0, std::nullopt } };
    data.totalEvents = 4;
    EXPECT_EQ(report(data),
        "authorizationStatus: fullAccess (3)\n"
        "sources:\n"
        "  - On This Computer [type 0]\n"
        "  - Team %1 [type 2]\n"
        "event calendars: 2\n"
        "  - Personal | account: On This Computer | events next 14d: 4\n"
        "  - Loose | account: ? | events next 14d: 0\n"
        "total events next 14 days: 4");
}

TEST(CalendarReport, ACalendarThatCouldNotBeReadSaysWhyInsteadOfACount)
{
    CalendarReportData data;
    data.status = 3;
    data.sources = { { QStringLiteral("On This Computer"), 0 } };
    // The last field holds the reason a calendar could not be read. When it is set, it takes the
    // place of the count, so the 0 before it is never shown as "no events".
    data.calendars = { { QStringLiteral("Broken"), QStringLiteral("On This Computer"), 0,
                           QStringLiteral("Backend factory for source \u201cx\u201d cannot be found.") },
        { QStringLiteral("Personal"), QStringLiteral("On This Computer"), 2, std::nullopt },
        { QStringLiteral("Slow"), QStringLiteral("On This Computer"), 0,
            QStringLiteral("it did not answer in time") } };
    // Covers the readable calendars only; the report adds how many are left out.
    data.totalEvents = 2;
    EXPECT_EQ(report(data),
        "authorizationStatus: fullAccess (3)\n"
        "sources:\n"
        "  - On This Computer [type 0]\n"
        "event calendars: 3\n"
        "  - Broken | account: On This Computer | events next 14d: unreadable (Backend factory for source "
        "\u201cx\u201d cannot be found.)\n"
        "  - Personal | account: On This Computer | events next 14d: 2\n"
        "  - Slow | account: On This Computer | events next 14d: unreadable (it did not answer in time)\n"
        "total events next 14 days: 2 (without 2 unreadable calendars)");
    // Removes "Slow", which leaves one unreadable calendar and calls for the singular. Only the
    // end of the report is compared.
    data.calendars.pop_back();
    EXPECT_TRUE(report(data).ends_with("total events next 14 days: 2 (without 1 unreadable calendar)"));
}

TEST(CalendarReport, FullAccessWithoutCalendars)
{
    CalendarReportData data;
    data.status = 3;
    data.sources = { { QStringLiteral("On This Computer"), 0 } };
    // The line with the number of calendars and the total are written even when there is nothing
    // to list.
    EXPECT_EQ(report(data),
        "authorizationStatus: fullAccess (3)\nsources:\n  - On This Computer [type 0]\nevent calendars: 0\n"
        "total events next 14 days: 0");
}

TEST(CalendarReport, UnreachableStore)
{
    CalendarReportData data;
    data.status = 3;
    // Access is granted but the store can't be read: the error follows the status line and
    // replaces all the rest, so no zero counts appear.
    data.storeError = QStringLiteral("no answer");
    EXPECT_EQ(report(data), "authorizationStatus: fullAccess (3)\nCannot read the calendar store \u2014 no answer");
}

TEST(CalendarReport, SourceTypes)
{
    // Different backends may share a number: caldav and google both give 2.
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("local")), 0);
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("ews")), 1);
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("caldav")), 2);
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("google")), 2);
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("webcal")), 4);
    EXPECT_EQ(CalendarReport::sourceType(QStringLiteral("contacts")), 5);
}

} // namespace
