#pragma once

#include <QObject>

#include <filesystem>
#include <optional>

class QLocalServer;

namespace halvex {

// Keeps one running program per user. The first process takes an exclusive
// lock in a private folder (0700) and listens on a local socket beside it;
// a later one finds the lock taken, asks the first to show its panel through
// the socket and steps back without touching any data. The lock, not the
// socket, decides, so two programs started at the same moment cannot both win,
// and a socket file left by a crash is simply replaced.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first, // this process runs the program
        another, // another process runs it and was asked to show its panel
    };

    // `folder`: where the lock and the socket live; created 0700 when missing.
    explicit SingleInstance(std::filesystem::path folder = standardFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role once; later calls answer the same.
    Role claim();

    // $XDG_RUNTIME_DIR/orvane when the runtime folder is usable, else the config folder.
    static std::filesystem::path standardFolder();

Q_SIGNALS:
    // Another start of the program asked the running one to show its panel.
    void showRequested();

private:
    void listen();
    bool askRunningToShow() const;

    std::filesystem::path m_folder;
    int m_lockFd = -1;
    std::optional<Role> m_role;
    QLocalServer* m_server = nullptr;
};

} // namespace halvex
