/*
 * Keeps a secret either as a keychain item reached through QtKeychain or as the text of a file,
 * behind one interface that answers through a callback. A provider hands out the stores: system()
 * gives working ones, inert() gives ones that find and keep nothing. File and inert stores call
 * `done` before they return, while a started keychain job answers later from the event loop, so
 * callers must cope with both. Failures come back as a status or flag with an error text, not as
 * exceptions of this code's own.
 */
#include "Halvex/Platform/SecretStore.h"

#include "HalvexCore/Foundation/FileIO.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex {

namespace {

const QString secretsName = QStringLiteral("org.freedesktop.secrets");

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// ---- Secret Service ----

SecretServiceStore::SecretServiceStore(QString service, QString account, QDBusConnection bus)
    : m_service(std::move(service)), m_account(std::move(account)), m_bus(std::move(bus))
{
}

bool SecretServiceStore::serviceAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A failed query yields false here and leads on to the second question.
    if (m_bus.interface()->isServiceRegistered(secretsName).value())
        return true;
    // A service that is not running still counts when the bus can start it on demand.
    const QDBusReply<QStringList> activatable = m_bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(secretsName);
}

void SecretServiceStore::read(std::function<void(ReadResult)> done)
{
    // Asked first, so that a missing service is told apart from one that fails to answer; the
    // caller can then turn to another store.
    if (!serviceAvailable()) {
        done({ ReadStatus::noService, {}, QStringLiteral("No secret service runs on the session bus") });
        return;
    }
    // The job deletes itself after finishing, so nobody keeps or frees this pointer.
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setAutoDelete(true);
    // Without a proper backend the job must fail rather than keep the secret in plain settings.
    job->setInsecureFallback(false);
    job->setKey(m_account);
    // Captures the job and the callback but not `this`, so the store may be gone by the time the
    // answer comes. Whatever `done` refers to must live until then.
    QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)](QKeychain::Job*) {
        switch (job->error()) {
        case QKeychain::NoError:
            done({ ReadStatus::found, job->textData(), {} });
            return;
        case QKeychain::EntryNotFound:
            done({ ReadStatus::notFound, {}, {} });
            return;
        // The bus check can pass and the library still find no backend it can use; that also
        // counts as noService.
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            done({ ReadStatus::noService, {}, job->errorString() });
            return;
        // Everything else, such as a refused or locked keychain, is a failure and not an absent
        // secret, so the caller does not mistake it for an empty store.
        default:
            done({ ReadStatus::failed, {}, job->errorString() });
            return;
        }
    });
    job->start();
}

void SecretServiceStore::write(const QString& secret, std::function<void(WriteResult)> done)
{
    // No availability check here: a missing service shows up as the job's own error, with ok
    // false.
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)](QKeychain::Job*) {
        done({ job->error() == QKeychain::NoError,
            job->error() == QKeychain::NoError ? QString() : job->errorString() });
    });
    job->start();
}

void SecretServiceStore::remove(std::function<void(WriteResult)> done)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_account);
    QObject::connect(job, &QKeychain::Job::finished, [job, done = std::move(done)](QKeychain::Job*) {
        // The aim is that no entry remains, so a missing one is success and removing twice gives
        // ok both times.
        const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        done({ ok, ok ? QString() : job->errorString() });
    });
    job->start();
}

// ---- File ----

SecretFileStore::SecretFileStore(std::filesystem::path file) : m_file(std::move(file)) { }

void SecretFileStore::read(std::function<void(ReadResult)> done)
{
    const FileIO::ReadResult read = FileIO::readFile(m_file);
    // A missing file is an ordinary answer without error text; other read failures carry the path
    // and the system's reason.
    if (read.status == FileIO::ReadStatus::notFound) {
        done({ ReadStatus::notFound, {}, {} });
        return;
    }
    if (read.status == FileIO::ReadStatus::failed) {
        done({ ReadStatus::failed, {}, QStringLiteral("%1: %2").arg(pathText(m_file), errnoText(read.error)) });
        return;
    }
    // Whatever widened the file's access, from now on only the user reads it.
    ::chmod(m_file.c_str(), FileIO::privateFileMode);
    // Trimming takes off the newline that write() appends: "abc\n" reads back as "abc". Spaces at
    // either end of a secret are lost too.
    QString secret = QString::fromUtf8(read.bytes).trimmed();
    // A blank file counts as no secret. Braces evaluate from left to right, so isEmpty() looks at
    // the text before it is moved away.
    done({ secret.isEmpty() ? ReadStatus::notFound : ReadStatus::found, std::move(secret), {} });
}

void SecretFileStore::write(const QString& secret, std::function<void(WriteResult)> done)
{
    // The folder is made on the first write, not when the store is created.
    if (!FileIO::createFolders(m_file.parent_path())) {
        done({ false, QStringLiteral("%1: %2").arg(pathText(m_file.parent_path()), errnoText(errno)) });
        return;
    }
    // Narrow an existing file first, so the new secret is never readable by others.
    if (::chmod(m_file.c_str(), FileIO::privateFileMode) != 0 && errno != ENOENT) {
        // ENOENT is let through above because a first write has no file to narrow; any other
        // failure stops before the secret reaches the disk.
        done({ false, QStringLiteral("%1: %2").arg(pathText(m_file), errnoText(errno)) });
        return;
    }
    if (!FileIO::writeAtomically(m_file, secret.toStdString() + '\n')) {
        done({ false, QStringLiteral("%1: %2").arg(pathText(m_file), errnoText(errno)) });
        return;
    }
    done({ true, {} });
}

void SecretFileStore::remove(std::function<void(WriteResult)> done)
{
    // unlink takes away a link itself and not its target. A file already gone counts as removed.
    if (::unlink(m_file.c_str()) != 0 && errno != ENOENT) {
        done({ false, QStringLiteral("%1: %2").arg(pathText(m_file), errnoText(errno)) });
        return;
    }
    done({ true, {} });
}

// ---- Providers ----

namespace {

class SystemSecretStoreProvider final : public SecretStoreProvider {
public:
    explicit SystemSecretStoreProvider(std::filesystem::path folder) : m_folder(std::move(folder)) { }

    std::unique_ptr<SecretStore> secretService(const QString& service, const QString& account) override
    {
        // The bus is left to its default, the session bus.
        return std::make_unique<SecretServiceStore>(service, account);
    }
    std::unique_ptr<SecretStore> privateFile(const QString& name) override
    {
        // `name` should be relative: joining an absolute path would discard m_folder.
        return std::make_unique<SecretFileStore>(m_folder / name.toStdString());
    }

private:
    std::filesystem::path m_folder;
};

// Finds nothing and keeps nothing.
class InertSecretStore final : public SecretStore {
public:
    // The callback runs before the call returns. Reading answers notFound rather than failed, so
    // the caller sees an ordinary empty store.
    void read(std::function<void(ReadResult)> done) override { done({ ReadStatus::notFound, {}, {} }); }
    void write(const QString&, std::function<void(WriteResult)> done) override { done({ false, refused() }); }
    void remove(std::function<void(WriteResult)> done) override { done({ false, refused() }); }

private:
    static QString refused() { return QStringLiteral("Nothing is kept in this mode"); }
};

class InertSecretStoreProvider final : public SecretStoreProvider {
public:
    // Both kinds of store are the same inert one, so neither the bus nor the disk is touched.
    std::unique_ptr<SecretStore> secretService(const QString&, const QString&) override
    {
        return std::make_unique<InertSecretStore>();
    }
    std::unique_ptr<SecretStore> privateFile(const QString&) override { return std::make_unique<InertSecretStore>(); }
};

} // namespace

// Only remembers the folder; nothing is created or checked until a store is used.
std::unique_ptr<SecretStoreProvider> SecretStoreProvider::system(std::filesystem::path folder)
{
    return std::make_unique<SystemSecretStoreProvider>(std::move(folder));
}

std::unique_ptr<SecretStoreProvider> SecretStoreProvider::inert()
{
    return std::make_unique<InertSecretStoreProvider>();
}

} // namespace halvex
