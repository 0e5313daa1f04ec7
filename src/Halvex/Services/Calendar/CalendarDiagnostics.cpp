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

void save(const QString& path, const CalendarReportData& data)
{
    const QByteArray text = CalendarReport::text(data).toUtf8();
    FileIO::writeAtomically(path.toStdString(), std::string(text.constData(), static_cast<std::size_t>(text.size())));
}

} // namespace

void write(const QString& path, EventStore& store, const Preferences& preferences, Date now, const Calendar& calendar,
    std::function<void()> done, std::chrono::milliseconds timeout)
{
    CalendarReportData data;
    data.status = static_cast<int>(accessFromConsent(preferences.boolValue(CalendarService::consentKey)));
    const std::optional<DateInterval> window = CalendarEvents::window(now, calendar);
    if (data.status != static_cast<int>(CalendarAccess::fullAccess) || !window) {
        save(path, data);
        done();
        return;
    }
    // Whichever comes first, the store's answer or the time limit, writes the report.
    struct Once {
        bool finished = false;
        std::function<void()> done;
    };
    auto once = std::make_shared<Once>(Once{ false, std::move(done) });
    QTimer::singleShot(timeout, [path, data, once]() mutable {
        if (std::exchange(once->finished, true))
            return;
        data.storeError = QStringLiteral("it did not answer in time");
        save(path, data);
        once->done();
    });
    store.report(*window, data, [path, once](CalendarReportData filled) {
        if (std::exchange(once->finished, true))
            return;
        save(path, filled);
        once->done();
    });
}

} // namespace halvex::CalendarDiagnostics
