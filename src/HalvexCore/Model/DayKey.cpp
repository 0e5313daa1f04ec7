/*
 * Writes a date as a zero-padded day key, so keys of four-digit years sort chronologically as
 * text.
 */
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Model/AppData.h"

namespace halvex::DayKey {

QString key(Date date, const Calendar& calendar)
{
    const Calendar::Components c = calendar.components(date);
    return QString::asprintf("%04d-%02d-%02d", c.year, c.month, c.day);
}

} // namespace halvex::DayKey
