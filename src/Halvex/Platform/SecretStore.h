#pragma once

#include <QDBusConnection>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

namespace halvex {

// One secret of the user's, kept where only the user can read it. Calls never
// wait: their answers arrive on the main thread, possibly before the call returns.
class SecretStore {
public:
    enum class ReadStatus {
        found,
        notFound, // the store answered and holds no such secret
        noService, // there is no store to ask
        failed, // the store could not be read (locked, not answering, refused, broken)
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::failed;
        QString secret; // with found
        QString error; // why, with noService and failed; never contains the secret
    };
    struct WriteResult {
        bool ok = false;
        QString error;
    };

    virtual ~SecretStore() = default;

    virtual void read(std::function<void(ReadResult)> done) = 0;
    // Adds the secret or replaces the one kept.
    virtual void write(const QString& secret, std::function<void(WriteResult)> done) = 0;
    // Forgets the secret; "not found" counts as done.
    virtual void remove(std::function<void(WriteResult)> done) = 0;
};

// An item of the desktop's Secret Service (org.freedesktop.secrets, through
// QtKeychain on the session bus), named by a service and an account. Without a
// session bus, or on a bus where no secret service runs or can be started,
// reads answer noService. `bus` is where that is looked up.
class SecretServiceStore final : public SecretStore {
public:
    SecretServiceStore(QString service, QString account, QDBusConnection bus = QDBusConnection::sessionBus());

    void read(std::function<void(ReadResult)> done) override;
    void write(const QString& secret, std::function<void(WriteResult)> done) override;
    void remove(std::function<void(WriteResult)> done) override;

    // Whether a secret service runs on the bus or can be started there.
    bool serviceAvailable() const;

private:
    QString m_service;
    QString m_account;
    QDBusConnection m_bus;
};

// A file readable and writable only by the user (0600, in a 0700 folder),
// holding the secret as its text: the stand-in where no secret service runs.
class SecretFileStore final : public SecretStore {
public:
    explicit SecretFileStore(std::filesystem::path file);

    void read(std::function<void(ReadResult)> done) override;
    void write(const QString& secret, std::function<void(WriteResult)> done) override;
    void remove(std::function<void(WriteResult)> done) override;

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// Where the program keeps its secrets: an item of the desktop's secret service,
// and a private file for where none runs. The program's provider (system())
// keeps its files in the configuration folder; the snapshot mode's (inert())
// finds nothing and keeps nothing.
class SecretStoreProvider {
public:
    virtual ~SecretStoreProvider() = default;

    // The secret service's item named by a service and an account.
    virtual std::unique_ptr<SecretStore> secretService(const QString& service, const QString& account) = 0;
    // A file of that name that only the user can read.
    virtual std::unique_ptr<SecretStore> privateFile(const QString& name) = 0;

    // The session bus's secret service, files in `folder`.
    static std::unique_ptr<SecretStoreProvider> system(std::filesystem::path folder);
    // Reads find nothing; writes and removals fail and change nothing.
    static std::unique_ptr<SecretStoreProvider> inert();
};

} // namespace halvex
