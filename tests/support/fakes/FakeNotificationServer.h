/*
 * Stores each notification in memory, then signals it, so a slot on shown() finds it as the last
 * entry.
 */
#pragma once

#include "Halvex/Platform/Desktop/NotificationServer.h"

#include <QString>

#include <functional>
#include <vector>

namespace halvex {

// Remembers what it was asked to show; for tests.
class FakeNotificationServer final : public NotificationServer {
    Q_OBJECT

public:
    using NotificationServer::NotificationServer;

    struct Shown {
        QString title;
        QString body;
    };
    void show(const QString& title, const QString& body) override
    {
        notifications.push_back({ title, body });
        Q_EMIT shown();
    }
    // Calls back before returning: true with an empty text, or false with the error when answers
    // is off.
    void probe(std::function<void(bool, QString)> done) override { done(answers, answers ? QString() : error); }
    void click() { Q_EMIT clicked(); }

    std::vector<Shown> notifications;
    bool answers = true;
    QString error = QStringLiteral("No notification service");
};

} // namespace halvex
