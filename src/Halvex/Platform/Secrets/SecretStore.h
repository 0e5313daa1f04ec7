#pragma once

#include <QObject>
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
        locked, // the store is locked: the secret, if any, cannot be seen until it is unlocked
        failed, // the store could not be read (not answering, refused, broken)
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::failed;
        QString secret; // with found
        QString error; // why, with noService, locked and failed; never contains the secret
    };
    struct WriteResult {
        bool ok = false;
        QString error;
        // Not written because the store would have to ask the user (a password
        // for a new keyring, or to unlock one) and asking was not allowed.
        bool needsPrompt = false;
    };
    // Whether a call may bring up the store's own password dialog. Only what
    // the user just did may; nothing the program does by itself.
    enum class Prompting { never, allowed };

    virtual ~SecretStore() = default;

    virtual void read(Prompting prompting, std::function<void(ReadResult)> done) = 0;
    // Adds the secret or replaces the one kept.
    virtual void write(const QString& secret, Prompting prompting, std::function<void(WriteResult)> done) = 0;
    // Forgets the secret; "not found" counts as done. Never asks the user.
    virtual void remove(std::function<void(WriteResult)> done) = 0;
    // Runs `changed` whenever what the store can give may have changed: a part
    // of it unlocked or created, the store started again. The last one given counts.
    virtual void watch(std::function<void()> changed) { (void)changed; }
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
