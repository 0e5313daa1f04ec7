/*
 * Builds the plain-text calendar report from data already gathered; it reads no calendar itself.
 * text writes the access state first and stops there without full access or when the store failed,
 * so the lists appear only when they mean something. statusName supplies the wording of the state,
 * while sourceType gives the number that a Source carries as its type.
 */
#include "HalvexCore/Calendar/CalendarReport.h"

#include "HalvexCore/Calendar/CalendarEvent.h"

#include <QStringList>

namespace halvex::CalendarReport {

QString statusName(int status)
{
    // Takes a plain int so that a value outside CalendarAccess still prints. The cases repeat that
    // enum's numbers and must change with it.
    switch (status) {
    case 0:
        return QStringLiteral("notDetermined (never asked / prompt not answered)");
    case 1:
        return QStringLiteral("restricted (blocked by device management)");
    case 2:
        return QStringLiteral("denied");
    case 3:
        return QStringLiteral("fullAccess");
    case 4:
        return QStringLiteral("writeOnly (Add Events Only)");
    default:
        return QStringLiteral("unknown");
    }
}

int sourceType(const QString& backendName)
{
    const QString name = backendName.toLower();
    if (name == u"local")
        return 0;
    if (name == u"ews" || name == u"exchange" || name.startsWith(QStringLiteral("mapi")))
        return 1;
    if (name == u"webcal" || name == u"weather")
        return 4;
    if (name == u"contacts")
        return 5;
    // Any name not matched above, an empty one included, counts as a network account. The
    // comparison ignores case, and "mapi" matches as a prefix.
    return 2;
}

QString text(const CalendarReportData& data)
{
    QStringList lines;
    // The number follows the name, as in "denied (2)", so an unknown state can still be told
    // apart.
    lines << QStringLiteral("authorizationStatus: ") + statusName(data.status) + QStringLiteral(" (")
            + QString::number(data.status) + u')';
    if (data.status != static_cast<int>(CalendarAccess::fullAccess)) {
        lines << QStringLiteral("No full access \u2014 cannot list calendars.");
        return lines.join(u'\n');
    }
    if (data.storeError) {
        lines << QStringLiteral("Cannot read the calendar store \u2014 ") + *data.storeError;
        return lines.join(u'\n');
    }
    lines << QStringLiteral("sources:");
    for (const CalendarReportData::Source& source : data.sources)
        lines << QStringLiteral("  - ") + source.title + QStringLiteral(" [type ") + QString::number(source.type)
                + u']';
    lines << QStringLiteral("event calendars: ") + QString::number(data.calendars.size());
    int unreadable = 0;
    for (const CalendarReportData::EventCalendar& calendar : data.calendars) {
        QString line = QStringLiteral("  - ") + calendar.title + QStringLiteral(" | account: ")
            + calendar.account.value_or(QStringLiteral("?")) + QStringLiteral(" | events next 14d: ");
        // The reason takes the place of the count, because a printed 0 would read as an empty
        // calendar.
        if (calendar.unreadable) {
            ++unreadable;
            line += QStringLiteral("unreadable (") + *calendar.unreadable + u')';
        } else {
            line += QString::number(calendar.events);
        }
        lines << line;
    }
    // The total is taken from data as given, not summed from the lines above. With two unreadable
    // calendars and a total of 14, the line ends in "14 (without 2 unreadable calendars)".
    QString total = QStringLiteral("total events next 14 days: ") + QString::number(data.totalEvents);
    if (unreadable > 0) {
        total += QStringLiteral(" (without %1 unreadable %2)")
                     .arg(QString::number(unreadable),
                         unreadable == 1 ? QStringLiteral("calendar") : QStringLiteral("calendars"));
    }
    lines << total;
    return lines.join(u'\n');
}

} // namespace halvex::CalendarReport
