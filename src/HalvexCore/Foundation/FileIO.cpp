#include "HalvexCore/Foundation/FileIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex::FileIO {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Follows symbolic links to the file that is really written.
std::filesystem::path resolveTarget(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (n < 0)
            return current;
        std::filesystem::path target(std::string(buffer, static_cast<size_t>(n)));
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

FileStamp stampOf(const struct stat& st)
{
    return { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
        static_cast<std::int64_t>(st.st_mtim.tv_nsec) };
}

// Asks for large pages under a big buffer about to be filled: one fault per
// 2 MiB instead of one per 4 KiB, which is most of the cost of reading a
// large file into memory the process has not used yet. Only advice: where
// the kernel has none to give, the buffer is filled as before.
void adviseLargePages(char* buffer, std::size_t size)
{
    constexpr std::uintptr_t largePage = 2u << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + largePage - 1) & ~(largePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(largePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool readAll(int fd, std::string& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

// What stands at a path instead of a regular file, for the failure's reason.
std::string notRegularReason(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a regular file";
    if (S_ISSOCK(mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

ReadResult failure(int error, std::string reason = {})
{
    ReadResult result;
    result.status = error == ENOENT ? ReadStatus::notFound : ReadStatus::failed;
    result.error = error;
    result.reason = reason.empty() ? errorText(error) : std::move(reason);
    return result;
}

// A failure for a path that holds something other than a regular file.
ReadResult refusal(mode_t mode)
{
    if (S_ISDIR(mode))
        return failure(EISDIR);
    return failure(EINVAL, notRegularReason(mode));
}

} // namespace

std::string errorText(int error)
{
    return std::strerror(error);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_size = other.m_size;
        m_fd = other.release();
    }
    return *this;
}

OpenFile::~OpenFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int OpenFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

namespace {

OpenResult openFailure(int error, std::string reason = {})
{
    const ReadResult failed = failure(error, std::move(reason));
    OpenResult result;
    result.status = failed.status;
    result.error = failed.error;
    result.reason = failed.reason;
    return result;
}

OpenResult openRefusal(mode_t mode)
{
    const ReadResult refused = refusal(mode);
    return openFailure(refused.error, refused.reason);
}

std::string tooLargeReason(std::uint64_t maxSize)
{
    return "larger than " + std::to_string(maxSize) + " bytes";
}

} // namespace

OpenResult openRegular(const std::filesystem::path& path, std::uint64_t maxSize)
{
    // Look before opening: opening a named pipe waits for a writer, and
    // opening a device may do something.
    struct stat before { };
    if (::stat(path.c_str(), &before) != 0)
        return openFailure(errno);
    if (!S_ISREG(before.st_mode))
        return openRefusal(before.st_mode);
    // Should the path change in between, the non-blocking open still returns
    // at once, and the descriptor is checked again.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return openFailure(errno);
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return openFailure(errno);
    if (!S_ISREG(st.st_mode))
        return openRefusal(st.st_mode);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > maxSize)
        return openFailure(EFBIG, tooLargeReason(maxSize));
    OpenResult result;
    result.status = ReadStatus::ok;
    result.file = OpenFile(fd.release(), size);
    result.stamp = stampOf(st);
    return result;
}

ReadResult readFile(const std::filesystem::path& path, std::uint64_t maxSize)
{
    OpenResult opened = openRegular(path, maxSize);
    if (opened.status != ReadStatus::ok) {
        ReadResult result;
        result.status = opened.status;
        result.error = opened.error;
        result.reason = std::move(opened.reason);
        return result;
    }
    const int fd = opened.file.descriptor();
    ReadResult result;
    result.stamp = opened.stamp;
    // Files under /proc say 0 and still have contents: the size is a hint.
    result.bytes.reserve(static_cast<size_t>(opened.file.size()));
    adviseLargePages(result.bytes.data(), result.bytes.capacity());
    char buffer[65536];
    for (;;) {
        const std::uint64_t room = maxSize - result.bytes.size();
        // One byte past the bound tells a file that grew from one that ends there.
        const size_t want = room >= sizeof buffer ? sizeof buffer : static_cast<size_t>(room) + 1;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (n == 0)
            break;
        if (static_cast<std::uint64_t>(n) > room)
            return failure(EFBIG, tooLargeReason(maxSize));
        result.bytes.append(buffer, static_cast<size_t>(n));
    }
    result.status = ReadStatus::ok;
    return result;
}

bool createFolders(const std::filesystem::path& path, mode_t mode)
{
    if (path.empty())
        return false;
    std::filesystem::path current;
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int makePrivateFolder(const std::filesystem::path& path)
{
    errno = 0;
    if (!createFolders(path)) {
        struct stat st { };
        if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return ENOTDIR;
        return errno != 0 ? errno : ENOTDIR;
    }
    // The mode is checked and changed through one descriptor of the folder.
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0 && ::fchmod(fd.get(), privateFolderMode) != 0)
        return errno;
    return 0;
}

namespace hooks {
int (*syncDescriptor)(int fd) = nullptr;
} // namespace hooks

namespace {

int sync(int fd)
{
    return hooks::syncDescriptor ? hooks::syncDescriptor(fd) : ::fsync(fd);
}

// Flushes the folder's entries, so a rename in it survives a crash. File
// systems that cannot flush a folder (EINVAL) are taken as they are.
int syncFolder(const std::filesystem::path& folder)
{
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    if (sync(fd.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

constexpr std::string_view temporarySuffix = "XXXXXX";

std::string temporaryPrefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".";
}

// Writes the bytes to a new file `.<name>.XXXXXX` beside `target` and flushes
// it; `temp` is its name and `stamp` (when given) its version. Leaves nothing
// behind when it fails. Returns 0 or the errno of the step that failed.
int writeTemporary(const std::filesystem::path& target, std::string_view bytes, mode_t mode, std::string& temp,
    FileStamp* stamp = nullptr)
{
    temp = (target.parent_path() / (temporaryPrefix(target) + std::string(temporarySuffix))).string();
    Fd fd(::mkstemp(temp.data()));
    if (fd.get() < 0)
        return errno;
    int error = 0;
    struct stat st { };
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), bytes) || sync(fd.get()) != 0
        || (stamp && ::fstat(fd.get(), &st) != 0))
        error = errno;
    if (::close(fd.release()) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    if (stamp)
        *stamp = stampOf(st);
    return 0;
}

} // namespace

WriteResult writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode)
{
    const std::filesystem::path target = resolveTarget(path);
    mode_t mode = newFileMode;
    struct stat st { };
    if (::stat(target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    std::string temp;
    if (const int error = writeTemporary(target, bytes, mode, temp))
        return { error };
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return { error };
    }
    return { syncFolder(target.parent_path()) };
}

ReplaceResult replaceKnownVersion(const std::filesystem::path& path, std::string_view bytes,
    const std::optional<FileStamp>& expected, const std::function<std::filesystem::path(int attempt)>& asideName,
    mode_t newFileMode)
{
    const auto isExpected
        = [&](const struct stat& st) { return expected && S_ISREG(st.st_mode) && stampOf(st) == *expected; };
    ReplaceResult result;
    struct stat st { };
    mode_t mode = newFileMode;
    if (::lstat(path.c_str(), &st) == 0 && isExpected(st))
        mode = st.st_mode & 07777;
    std::string temp;
    if ((result.error = writeTemporary(path, bytes, mode, temp, &result.written)) != 0)
        return result;

    // Looked at again just before the new file takes the place, so that
    // whatever came meanwhile is kept too.
    const auto fail = [&](int error) {
        ::unlink(temp.c_str());
        result.error = error;
        return result;
    };
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return fail(errno);
    } else if (!isExpected(st)) {
        result.foundOther = true;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            std::filesystem::path aside = asideName(attempt);
            if ((error = moveAside(path, aside)) == 0)
                result.setAside = std::move(aside);
        }
        if (error != 0)
            return fail(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return fail(errno);
    result.replaced = true;
    result.error = syncFolder(path.parent_path());
    return result;
}

int moveAside(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without the no-replace rename.
    struct stat st { };
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeLeftoverTemporaries(const std::filesystem::path& path)
{
    const std::filesystem::path target = resolveTarget(path);
    const std::string prefix = temporaryPrefix(target);
    std::error_code error;
    std::filesystem::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), error);
    int removed = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + temporarySuffix.size() || !name.starts_with(prefix))
            continue;
        // Only our own regular files: mkstemp names end in six letters or digits.
        const std::string_view tail = std::string_view(name).substr(prefix.size());
        if (!std::ranges::all_of(tail, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        struct stat st { };
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace halvex::FileIO
