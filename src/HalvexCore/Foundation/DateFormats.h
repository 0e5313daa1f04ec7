#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Locale;
class UnicodeString;
U_NAMESPACE_END

namespace halvex::DateFormats {

QString toQString(const icu::UnicodeString& text);

// The date in the calendar's time zone, with the locale's best pattern for an
// ICU skeleton such as "EEE" or "MMMd"; empty when ICU cannot build one.
QString withSkeleton(const char* skeleton, Date date, const Calendar& calendar, const icu::Locale& locale);

// The locale's short time ("5:00 PM") in the calendar's time zone.
QString shortTime(Date date, const Calendar& calendar, const icu::Locale& locale);

} // namespace halvex::DateFormats
