#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace halvex::FileIO {

// Private to the user: folders 0700, files 0600.
inline constexpr mode_t privateFolderMode = 0700;
inline constexpr mode_t privateFileMode = 0600;

enum class ReadStatus { ok, notFound, failed };

// One version of a file as the file system tells versions apart: a file
// replaced by another, written to, or swapped for a link differs from the
// version before in at least one of these.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;
    FileStamp stamp; // the version read, when status is ok
    int error = 0; // errno of the step that failed when status is failed
    // Why the read failed, for people: the error's text ("Is a directory"), or
    // what else stands at the path ("a named pipe, not a regular file").
    std::string reason;
};

// The outcome of a write: the errno of the step that failed, 0 on success.
struct WriteResult {
    int error = 0;
    operator bool() const { return error == 0; } // NOLINT(google-explicit-constructor): true on success
};

// Writes every byte to the descriptor, retrying interrupted and partial writes.
bool writeAll(int fd, std::string_view bytes);

// Appends everything the descriptor gives until its end, retrying interrupted
// reads; false when a read fails (`out` then holds what came before).
bool readAll(int fd, std::string& out);

// No bound on a file's size.
inline constexpr std::uint64_t anySize = std::numeric_limits<std::uint64_t>::max();

// A descriptor opened for reading, closed with the object.
class OpenFile {
public:
    OpenFile() = default;
    OpenFile(int descriptor, std::uint64_t size) : m_fd(descriptor), m_size(size) { }
    OpenFile(OpenFile&& other) noexcept : m_fd(other.release()), m_size(other.m_size) { }
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The size the file had when it was opened.
    std::uint64_t size() const { return m_size; }
    // Hands the descriptor over; the object no longer closes it.
    int release();

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

struct OpenResult {
    ReadStatus status = ReadStatus::failed;
    OpenFile file; // open exactly when status is ok
    FileStamp stamp; // the version opened, when status is ok
    int error = 0; // as in ReadResult
    std::string reason;
};

// The one way a file the program did not write is opened for reading. Only a
// regular file (a symbolic link is followed) is opened: whatever else stands
// at the path (a folder, a named pipe, a device, a socket) is refused before
// it is opened and again, by the descriptor, after the non-blocking open, so
// neither the open nor a read ever waits for a writer or has a device's side
// effects. A file larger than `maxSize` is refused too (EFBIG). The open can
// still wait on a stalled network file system: call it off the main thread.
OpenResult openRegular(const std::filesystem::path& path, std::uint64_t maxSize = anySize);

// Reads a whole regular file, opened through openRegular(); one that is, or
// grows while it is read, larger than `maxSize` is refused (EFBIG), having
// read no more than that bound.
ReadResult readFile(const std::filesystem::path& path, std::uint64_t maxSize = anySize);

// Creates the folder and any missing parents, new ones with `mode`.
// An existing folder is left as it is. Returns false on failure.
bool createFolders(const std::filesystem::path& path, mode_t mode = privateFolderMode);

// Creates the folder as createFolders() does and narrows an existing folder
// of ours that others may enter to 0700. Returns 0 or the errno of the
// failure (ENOTDIR when something else stands at the path).
int makePrivateFolder(const std::filesystem::path& path);

// Replaces the file's contents in one step: the bytes go to a new file
// `.<name>.XXXXXX` beside the target, which is flushed and then renamed over
// it, and the folder is flushed after the rename, so a reader (and a system
// that crashes) sees either the old or the new contents. A symbolic link is
// followed and its target replaced. An existing file keeps its permissions; a
// new one gets `newFileMode`. Fails (leaving the old contents) with the errno
// of the step that failed.
WriteResult writeAtomically(
    const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode = privateFileMode);

// The outcome of replaceKnownVersion().
struct ReplaceResult {
    int error = 0; // the errno of the step that failed; 0 when the new contents are in place and flushed
    // The new file took the path's place (also when flushing the folder
    // afterwards failed); `written` is its version.
    bool replaced = false;
    FileStamp written;
    // Something other than the expected version stood at the path. It went
    // to `setAside`; when that is empty it could not be moved, stays where it
    // was, and nothing was written (`error` says why).
    bool foundOther = false;
    std::filesystem::path setAside;
};

// Replaces the file at `path` in one step as writeAtomically() does, but
// never through a symbolic link, and only over the version `expected` (none:
// over nothing). Whatever else stands at the path once the new contents are
// ready to take its place (another file, this one changed since, a link, a
// folder) is first moved as it is to the first free name of `asideName(0)`,
// `asideName(1)`, ... (in the same folder; a link is moved as a link and its
// target is left untouched). Nothing at the path is no other version: the new
// file goes in. The new file keeps the expected version's permissions, or
// gets `newFileMode`.
ReplaceResult replaceKnownVersion(const std::filesystem::path& path, std::string_view bytes,
    const std::optional<FileStamp>& expected, const std::function<std::filesystem::path(int attempt)>& asideName,
    mode_t newFileMode = privateFileMode);

// Removes the temporary files that writeAtomically() leaves beside `path`
// when the process is killed in the middle of a write. Call it at start, before
// anything writes the file. Returns how many were removed.
int removeLeftoverTemporaries(const std::filesystem::path& path);

// Moves a file to a new name in the same file system without replacing
// anything already there. Returns 0 or the errno of the failure (EEXIST when
// the new name is taken).
int moveAside(const std::filesystem::path& from, const std::filesystem::path& to);

// The text of an errno value ("No space left on device").
std::string errorText(int error);

namespace hooks {
// Called with every descriptor that a write flushes (the new file, then its
// folder); the real fsync when unset.
extern int (*syncDescriptor)(int fd);
} // namespace hooks

} // namespace halvex::FileIO
