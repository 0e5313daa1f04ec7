#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace halvex {

// The desktop's notification service. Calls never wait for the service: their
// answers arrive later on the main thread.
class NotificationServer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Shows a notification at once, with the default sound and a click action.
    virtual void show(const QString& title, const QString& body) = 0;
    // Asks whether a notification service answers; `done` gets true, or false
    // and the error's text.
    virtual void probe(std::function<void(bool answered, QString error)> done) = 0;

Q_SIGNALS:
    // The user clicked (or chose an action of) a notification that we showed.
    void clicked();
    // A notification was handed over to the service (for tests).
    void shown();
};

} // namespace halvex
