#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace halvex {

// Whether the program may read the user's calendars or write their reminders.
// The numbering is fixed: the Calendar tab and the calendar report print and
// compare these values.
enum class CalendarAccess : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4,
};

// The access state that the user's stored consent gives: never answered, given
// or withdrawn.
CalendarAccess accessFromConsent(std::optional<bool> consent);

// An opaque sRGB colour of a calendar.
struct EventColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // The colour of an event whose calendar has none.
    static constexpr EventColor systemBlue() { return EventColor{ 0, 122, 255 }; }
    // "#rgb", "#rrggbb" or "#rrrrggggbbbb" (case-insensitive); none for anything else.
    static std::optional<EventColor> fromHex(QStringView text);

    friend bool operator==(const EventColor&, const EventColor&) = default;
};

// One occurrence of an event in the user's calendars.
struct CalendarEvent {
    // The store's identifier of the event, "-", and the start in seconds since
    // 1970 in the shortest decimal form that reads back the same ("….0" for whole
    // seconds). Occurrences of one repeating event differ only by the suffix.
    QString id;
    QString title;
    Date start;
    Date end;
    bool isAllDay = false;
    EventColor color = EventColor::systemBlue();
    std::optional<QUrl> meetingURL;
    bool isBusy = true;
};

} // namespace halvex
