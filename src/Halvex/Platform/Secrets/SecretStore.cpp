/*
 * Keeps a secret in a file of its own and supplies the two providers that hand out stores.
 * SecretFileStore works directly on the file system and ignores the prompting, since a file has
 * nobody to ask; its answers arrive before the call returns. Reading opens the file first and then
 * checks what was opened, while writing checks the path, narrows its permissions and then replaces
 * the file. The system provider pairs such files with the secret service, and the inert one hands
 * out stores that touch neither.
 */
#include "Halvex/Platform/Secrets/SecretStore.h"
#include "Halvex/Platform/Secrets/SecretFileStore.h"
#include "Halvex/Platform/Secrets/SecretServiceStore.h"

#include "HalvexCore/Foundation/FileIO.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// ---- File ----

SecretFileStore::SecretFileStore(std::filesystem::path file) : m_file(std::move(file)) { }

void SecretFileStore::read(Prompting, std::function<void(ReadResult)> done)
{
    const auto failed = [&](const QString& why) {
        done({ ReadStatus::failed, {}, QStringLiteral("%1: %2").arg(pathText(m_file), why) });
    };
    // Not through a symbolic link: whatever it points at is not our file.
    // Non-blocking, so a named pipe put in its place cannot hold the open.
    const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // Only a missing file means that there is no secret. Any other error is a failure, so that a
    // caller does not take an unreadable secret for an absent one. ELOOP is what O_NOFOLLOW gives
    // for a link.
    if (fd < 0) {
        if (errno == ENOENT) {
            done({ ReadStatus::notFound, {}, {} });
            return;
        }
        failed(errno == ELOOP ? QStringLiteral("a symbolic link, not the file itself") : errnoText(errno));
        return;
    }
    struct stat st { };
    std::string bytes;
    QString refusal;
    // The first check that fails sets `refusal` and skips the rest; an empty one means the bytes
    // were read. All of them use the descriptor, so they concern the file that was opened even if
    // the path changes meanwhile. The mask drops the file type: 0100644 becomes 0644, which is
    // then narrowed. The error texts are taken before close(), which could change errno.
    if (::fstat(fd, &st) != 0)
        refusal = errnoText(errno);
    else if (!S_ISREG(st.st_mode))
        refusal = QStringLiteral("not a regular file");
    else if (st.st_size > maxBytes)
        refusal = QStringLiteral("%1 bytes, too large to hold a secret").arg(st.st_size);
    // Whatever widened the file's access, from now on only the user reads it.
    else if ((st.st_mode & 07777) != FileIO::privateFileMode && ::fchmod(fd, FileIO::privateFileMode) != 0)
        refusal = errnoText(errno);
    else if (!FileIO::readAll(fd, bytes))
        refusal = errnoText(errno);
    ::close(fd);
    if (!refusal.isEmpty()) {
        failed(refusal);
        return;
    }
    // Drops the newline that write() adds: "abc\n" gives "abc". A file with nothing but white
    // space counts as holding no secret.
    QString secret = QString::fromUtf8(bytes).trimmed();
    // The parts of a braced list are evaluated from left to right, so isEmpty() is asked before
    // the text is moved away.
    done({ secret.isEmpty() ? ReadStatus::notFound : ReadStatus::found, std::move(secret), {} });
}

void SecretFileStore::write(const QString& secret, Prompting, std::function<void(WriteResult)> done)
{
    if (!FileIO::createFolders(m_file.parent_path())) {
        done({ false, QStringLiteral("%1: %2").arg(pathText(m_file.parent_path()), errnoText(errno)) });
        return;
    }
    // The new file replaces whatever stands at the path; a link there would
    // have the secret written to where it points, so it is left alone.
    struct stat st { };
    // lstat looks at the link itself, where stat would describe its target. When it fails, as for
    // a first write, the steps below go on and report their own errors.
    if (::lstat(m_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        done({ false,
            QStringLiteral("%1: %2").arg(pathText(m_file),
                S_ISLNK(st.st_mode) ? QStringLiteral("a symbolic link, not the file itself")
                                    : QStringLiteral("not a regular file")) });
        return;
    }
    // Narrow an existing file first: the replacement takes its permissions.
    if (::chmod(m_file.c_str(), FileIO::privateFileMode) != 0 && errno != ENOENT) {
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
    // Removes a link standing at the path, not what it points at. A file already gone counts as
    // done.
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
        // Uses the constructor's defaults: the session bus, with its address looked up at each
        // call.
        return std::make_unique<SecretServiceStore>(service, account);
    }
    std::unique_ptr<SecretStore> privateFile(const QString& name) override
    {
        return std::make_unique<SecretFileStore>(m_folder / name.toStdString());
    }

private:
    std::filesystem::path m_folder;
};

// Finds nothing and keeps nothing.
class InertSecretStore final : public SecretStore {
public:
    // watch() is not overridden, so the inherited one drops its callback and no change is ever
    // announced.
    void read(Prompting, std::function<void(ReadResult)> done) override { done({ ReadStatus::notFound, {}, {} }); }
    void write(const QString&, Prompting, std::function<void(WriteResult)> done) override
    {
        done({ false, refused() });
    }
    // Fails even though there is nothing to remove, and leaves needsPrompt false because asking
    // the user would not help.
    void remove(std::function<void(WriteResult)> done) override { done({ false, refused() }); }

private:
    static QString refused() { return QStringLiteral("Nothing is kept in this mode"); }
};

class InertSecretStoreProvider final : public SecretStoreProvider {
public:
    std::unique_ptr<SecretStore> secretService(const QString&, const QString&) override
    {
        return std::make_unique<InertSecretStore>();
    }
    std::unique_ptr<SecretStore> privateFile(const QString&) override { return std::make_unique<InertSecretStore>(); }
};

} // namespace

std::unique_ptr<SecretStoreProvider> SecretStoreProvider::system(std::filesystem::path folder)
{
    return std::make_unique<SystemSecretStoreProvider>(std::move(folder));
}

std::unique_ptr<SecretStoreProvider> SecretStoreProvider::inert()
{
    return std::make_unique<InertSecretStoreProvider>();
}

} // namespace halvex
