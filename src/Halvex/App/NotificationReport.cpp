/*
 * Probes the notification service three times in a row and turns the answers into one line of text
 * for a file. Each probe starts inside the answer to the one before, so the order holds without
 * blocking, and the results gather in shared state until the last answer writes them.
 */
#include "Halvex/App/NotificationReport.h"

#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "HalvexCore/Foundation/FileIO.h"

#include <memory>

namespace halvex::NotificationReport {

QString line(int before, bool granted, const QString& error, int after, int alert)
{
    // A line feed in the error becomes a space, so the report stays one line.
    QString text = error;
    text.replace(u'\n', u' ');
    return QStringLiteral("before=%1 granted=%2 error=%3 after=%4 alert=%5\n")
        .arg(before)
        .arg(granted ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(error.isEmpty() ? QStringLiteral("none") : text)
        .arg(after)
        .arg(alert);
}

void write(NotificationServer& server, const std::filesystem::path& file, std::function<void()> done)
{
    struct State {
        int before = notDetermined;
        bool granted = false;
        QString error;
    };
    auto state = std::make_shared<State>();
    // The callbacks keep a plain pointer, so the server must live until the third answer has
    // arrived.
    NotificationServer* s = &server;
    server.probe([=](bool answered, const QString&) {
        state->before = answered ? authorized : notDetermined;
        s->probe([=](bool granted, const QString& error) {
            state->granted = granted;
            state->error = error;
            s->probe([=](bool answeredAfter, const QString&) {
                const int after = answeredAfter ? authorized : denied;
                const int alert = answeredAfter ? enabled : notSupported;
                const QString text = line(state->before, state->granted, state->error, after, alert);
                FileIO::writeAtomically(file, text.toStdString());
                done();
            });
        });
    });
}

} // namespace halvex::NotificationReport
