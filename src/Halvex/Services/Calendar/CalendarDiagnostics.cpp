/*
 * Writes the calendar report for one request and calls `done` with the outcome. Without full
 * access, or without a window around `now`, the report carries just the status and is written
 * before write() returns. Otherwise the store fills in the data while a timer runs, and a shared
 * flag lets the first of the two finish the job.
 */
#include "Halvex/Services/Calendar/CalendarDiagnostics.h"

#include "Halvex/Platform/Calendar/CalendarStore.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "HalvexCore/Calendar/CalendarEvents.h"
#include "HalvexCore/Calendar/CalendarReport.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QTimer>

#include <memory>

namespace halvex::CalendarDiagnostics {

namespace {

std::optional<QString> save(const QString& path, const CalendarReportData& data)
{
    // Gives nothing when the file was written, otherwise the reason as text, which is the form
    // `done` expects.
    const QByteArray text = CalendarReport::text(data).toUtf8();
    const FileIO::WriteResult written = FileIO::writeAtomically(
        path.toStdString(), std::string(text.constData(), static_cast<std::size_t>(text.size())));
    if (written)
        return std::nullopt;
    return QString::fromStdString(FileIO::errorText(written.error));
}

} // namespace

void write(const QString& path, EventStore& store, const Preferences& preferences, Date now, const Calendar& calendar,
    Done done, std::chrono::milliseconds timeout)
{
    CalendarReportData data;
    data.status = static_cast<int>(accessFromConsent(preferences.boolValue(CalendarService::consentKey)));
    const std::optional<DateInterval> window = CalendarEvents::window(now, calendar);
    if (data.status != static_cast<int>(CalendarAccess::fullAccess) || !window) {
        done(save(path, data));
        return;
    }
    // Whichever comes first, the store's answer or the time limit, writes the report.
    struct Once {
        bool finished = false;
        Done done;
    };
    // Both lambdas own this state, so it outlives write(). The first to swap `finished` finds
    // false and goes on; the other finds true and returns, which keeps `done` from running twice.
    // The timer is not cancelled, so it still fires after an answer and ends there.
    auto once = std::make_shared<Once>(Once{ false, std::move(done) });
    QTimer::singleShot(timeout, [path, data, once]() mutable {
        if (std::exchange(once->finished, true))
            return;
        data.storeError = QStringLiteral("it did not answer in time");
        once->done(save(path, data));
    });
    store.report(*window, data, [path, once](CalendarReportData filled) {
        if (std::exchange(once->finished, true))
            return;
        once->done(save(path, filled));
    });
}

} // namespace halvex::CalendarDiagnostics
