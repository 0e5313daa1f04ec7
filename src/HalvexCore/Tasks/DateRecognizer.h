#pragma once

#include "HalvexCore/Foundation/Date.h"

#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

namespace halvex {

class Calendar;

// A date phrase or a web link found in a text. Positions count UTF-16 code units.
struct RecognizedMatch {
    enum class Kind { date, link };

    Kind kind = Kind::date;
    qsizetype start = 0;
    qsizetype length = 0;
    // A date match's moment: the named time on the named day, the exact moment for
    // "in 2 hours", else the start of the named day. None when the calendar cannot
    // represent it.
    std::optional<Date> date;
    // A link match's URL; none when the text does not make a valid http(s) URL.
    std::optional<QUrl> url;

    friend bool operator==(const RecognizedMatch&, const RecognizedMatch&) = default;
};

// Finds English date phrases and http(s) links in one line of typed text: day words,
// weekdays, month-day dates, clock times, parts of the day and "in N units", a day
// and its time as one phrase. README.md ("Typing dates into quick add") lists what
// it understands and how it settles ambiguous phrases.
class DateRecognizer {
public:
    // The one recogniser of the process, created on first use; safe to share
    // between threads (it holds no mutable state).
    static const DateRecognizer& shared();

    // The matches in `text`, non-overlapping and in ascending order of position.
    // Relative phrases are resolved against `now` in the calendar's time zone.
    std::vector<RecognizedMatch> matches(QStringView text, const Calendar& calendar, Date now) const;

private:
    DateRecognizer() = default;
};

} // namespace halvex
