#pragma once

#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace halvex {

// Keeps one running program per user. The first process takes an exclusive
// lock in a private folder (0700) and listens on a local socket beside it;
// a later one finds the lock taken, asks the first to show its panel through
// the socket and steps back without touching any data. The lock, not the
// socket, decides, so two programs started at the same moment cannot both win,
// and a socket file left by a crash is simply replaced.
//
// The role is decided before the application object exists and without any
// display: a second start from a Wayland session without DISPLAY still
// reaches the running program. It hands over the startup-notification id or
// activation token that the desktop gave it, so that the window manager lets
// the running program take the keyboard.
//
// A connection must bring its whole message within a few seconds, and only a
// handful may be open at once, so idle connections cannot use up the
// program's file descriptors.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first, // this process runs the program
        another, // another process runs it and was asked to show its panel
    };

    // How long a connection may take to send its message.
    static constexpr std::chrono::milliseconds messageTimeout{ 3000 };
    // Connections open at once; more are closed at once.
    static constexpr int maxConnections = 16;

    // `folder`: where the lock and the socket live; created 0700 when missing.
    explicit SingleInstance(std::filesystem::path folder = standardFolder(), Scheduler& scheduler = Scheduler::main(),
        QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role once; later calls answer the same. The first process
    // listens at once when the application object exists, else when listen()
    // is called; another one asks it to show its panel, handing over
    // `activationToken` (see activationToken()).
    Role claim(const QByteArray& activationToken = {});
    // Listens for later starts; the first process only, once.
    void listen();

    // What a start hands over: $XDG_ACTIVATION_TOKEN, else $DESKTOP_STARTUP_ID;
    // empty when neither is usable (Activation::isUsableStartupId).
    static QByteArray activationToken(const QProcessEnvironment& environment);

    // $XDG_RUNTIME_DIR/orvane when the runtime folder is usable, else the config folder.
    static std::filesystem::path standardFolder();

    // Asks the running program to show its panel, trying for a few seconds;
    // false when none answered. A process that listens itself asks nobody.
    // Needs no application object.
    bool askRunningToShow(const QByteArray& activationToken = {}) const;

    // Connections of later starts that are open now.
    int openConnections() const { return m_openConnections; }

Q_SIGNALS:
    // Another start of the program asked the running one to show its panel,
    // with the startup id it was given (empty when none).
    void showRequested(const QString& activationToken);

private:
    void serve(QLocalSocket* socket);

    std::filesystem::path m_folder;
    Scheduler& m_scheduler;
    int m_openConnections = 0;
    int m_lockFd = -1;
    std::optional<Role> m_role;
    QLocalServer* m_server = nullptr;
};

} // namespace halvex
