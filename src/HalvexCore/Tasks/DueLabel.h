#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

namespace halvex {

// The short due-date text shown beside a task, in the task rows, the quick-add
// preview and the task descriptions of the MCP tools, so all of them agree.
namespace DueLabel {

// The label of a task due at `due`, seen at `now` in `calendar`'s days and time
// zone, with `locale`'s formats:
//   due today            the short time ("5:00 PM") when hasTime, else "Today"
//   due tomorrow         "Tomorrow" and, when hasTime, a space and the time
//   due yesterday        "Yesterday" (never with the time)
//   2 to 6 days ahead    the abbreviated weekday ("Thu")
//   any other day        the abbreviated month and day ("Jan 5"; never a year)
// The last two are followed by a space and the time when hasTime. Nothing is
// cached: every call formats afresh.
QString text(Date due, bool hasTime, Date now, const Calendar& calendar, const icu::Locale& locale);

// The same against the wall clock, the user's current calendar and the
// process's default locale.
QString text(Date due, bool hasTime);

} // namespace DueLabel

} // namespace halvex
