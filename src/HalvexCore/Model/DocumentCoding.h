#pragma once

#include "HalvexCore/Model/AppData.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The file form of the document (data.json): UTF-8 JSON, written by our own
// writer so that the bytes are fixed, read strictly and all at once.
//
// Writer:
//  - one member or element per line, two spaces of indentation per level,
//    " : " between key and value; an empty array or object is written "[]" / "{}";
//  - the keys of every object in ascending order of their characters (code points);
//  - "/" is escaped as "\/", '"' and '\' with a backslash, control characters as
//    \b \f \n \r \t or \u00XX; every other character as UTF-8;
//  - ids as 36 upper-case hexadecimal characters in groups of 8-4-4-4-12;
//  - dates as RFC 3339 in UTC with whole seconds, "2025-03-14T09:00:00Z"; the
//    fraction of a second is cut toward the past. A year outside 0000-9999 is
//    written in the expanded form with a sign and at least four digits
//    ("+10000-01-01T00:00:00Z", "-0001-12-31T00:00:00Z") so that it reads back;
//  - URLs as their fully encoded absolute text; an attachment that is not a
//    valid URL (an empty QUrl, for instance) is left out, because the reader
//    would refuse the whole file because of it;
//  - "duration" in the shortest form that reads back as the same double;
//  - an absent "due" or "completedAt" is left out, never written as null.
//
// Reader (all or nothing; any violation and nothing is used):
//  1. valid JSON (RFC 8259, UTF-8) whose top level is an object;
//  2. "tasks", "notes", "focusSessions", "voiceMemos" may be absent or null and
//     then read as empty; present, they must have their shape;
//  3. keys it does not know are ignored at every level;
//  4. in a task, "due" and "completedAt" may be absent or null; every other
//     member must be present with a value of its form;
//  5. in a focus session and a voice memo every member must be present;
//  6. forms are strict: booleans are true/false; "seconds" is an integral number
//     that fits a signed 64-bit integer (1500 and 1500.0 both do); "duration" is
//     any finite number; ids are UUID strings of the 8-4-4-4-12 form in either
//     case; attachments are non-empty strings that parse as URLs; note texts are
//     strings;
//  7. dates are RFC 3339 date-times. Accepted beyond what the writer writes:
//     a lower-case "t" or "z"; a fraction of a second of any number of digits
//     (kept to the millisecond, cut toward the past); a numeric zone offset
//     "+hh:mm" / "-hh:mm". Refused: a leap second (":60"), a date or time
//     outside its range (2025-02-29, 24:00:00), a missing zone, and the
//     expanded year form without a sign or with fewer than four digits.
//
// A key given twice in one object counts with its last value, and each value
// must be valid. The reader scans the text once, in place, and builds the
// records as it goes, without an intermediate tree; numbers are read the same
// in every locale.
//
// A number that overflows a double (1e999) makes the file unreadable rather
// than reading as an infinity, so a document in memory never holds a
// duration that the writer cannot write.

// The file form of the document, or none when a duration is not finite
// (then nothing at all is produced).
std::optional<std::string> encodeDocument(const AppData& data);

// The document held in the text, or none when the text breaks a rule above.
std::optional<AppData> decodeDocument(std::string_view text);

// The date forms of the file, exposed for tests and other readers.
std::string encodeDate(Date date);
// The longest date text; writeDate() writes the text at `out` and answers its end.
constexpr std::size_t maxDateText = 32;
char* writeDate(Date date, char* out);
std::optional<Date> decodeDate(std::string_view text);

} // namespace halvex
