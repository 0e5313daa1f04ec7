#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace halvex {

// What the calendar report says: the access state and, with full access, the
// accounts and event calendars the calendar store offers and how many event
// occurrences (cancelled ones included) each holds in the 14-day window.
struct CalendarReportData {
    int status = 0; // a CalendarAccess value; anything else prints as "unknown"
    struct Source {
        QString title;
        int type = 0; // see CalendarReport::sourceType
    };
    struct EventCalendar {
        QString title;
        std::optional<QString> account; // none when the calendar has no account
        long long events = 0;
        // Why the calendar could not be read (its backend could not be opened,
        // or it did not answer); its events are then unknown, not 0.
        std::optional<QString> unreadable;
    };
    std::vector<Source> sources;
    std::vector<EventCalendar> calendars;
    long long totalEvents = 0;
    // Set when full access was given but the calendar store could not be read.
    std::optional<QString> storeError;
};

namespace CalendarReport {

// The name printed for an access state: "notDetermined (never asked / prompt
// not answered)", "restricted (blocked by device management)", "denied",
// "fullAccess", "writeOnly (Add Events Only)" or "unknown".
QString statusName(int status);

// The account type printed for a calendar backend: 0 this computer ("local"),
// 1 Exchange, 2 CalDAV and other network accounts (Google, Nextcloud, ...),
// 4 subscribed calendars ("webcal", "weather"), 5 birthdays ("contacts").
int sourceType(const QString& backendName);

// The report's lines joined by line feeds, with none after the last. A
// calendar that could not be read says why instead of a count, and the total
// says how many calendars it leaves out.
QString text(const CalendarReportData& data);

} // namespace CalendarReport

} // namespace halvex
