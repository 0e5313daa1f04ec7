#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

namespace halvex {

// One line of typed task text, taken apart.
struct ParsedTask {
    // The text without its first date phrase and its links; empty for blank input.
    QString title;
    // The first date phrase's moment when it names a time of day, else the start
    // of its day; none when the text holds no date phrase.
    std::optional<Date> due;
    // Whether the first date phrase names a time of day.
    bool hasTime = false;
    // Every http(s) link in the text, in order of appearance.
    std::vector<QUrl> links;

    friend bool operator==(const ParsedTask&, const ParsedTask&) = default;
};

namespace TaskParser {

// Whether a date phrase names a time of day: a time with am or pm ("5pm",
// "10:30 a.m."), a time with minutes ("17:30"), or the word noon, midnight,
// morning, afternoon, evening or tonight. A phrase without one ("tomorrow",
// "tomorrow at 5") sets only the day. Digits, white space and the edges of
// words are Unicode's; letters match in either case.
bool namesTimeOfDay(QStringView phrase);

// Parses against the wall clock. Relative phrases ("tomorrow", "friday") are
// resolved in the calendar's time zone; callers pass the user's current calendar.
ParsedTask parse(const QString& text, const Calendar& calendar);
// Parses with relative phrases resolved against `now`.
ParsedTask parse(const QString& text, const Calendar& calendar, Date now);

} // namespace TaskParser

} // namespace halvex
