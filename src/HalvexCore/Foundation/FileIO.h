#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace halvex::FileIO {

// Private to the user: folders 0700, files 0600.
inline constexpr mode_t privateFolderMode = 0700;
inline constexpr mode_t privateFileMode = 0600;

enum class ReadStatus { ok, notFound, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::failed;
    std::string bytes;
    int error = 0; // errno when status is failed
};

// Writes every byte to the descriptor, retrying interrupted and partial writes.
bool writeAll(int fd, std::string_view bytes);

// Reads a whole regular file.
ReadResult readFile(const std::filesystem::path& path);

// Creates the folder and any missing parents, new ones with `mode`.
// An existing folder is left as it is. Returns false on failure.
bool createFolders(const std::filesystem::path& path, mode_t mode = privateFolderMode);

// Replaces the file's contents in one step: the bytes go to a new file beside
// the target, which is flushed and then renamed over it, so a reader sees
// either the old or the new contents. A symbolic link is followed and its
// target replaced. An existing file keeps its permissions; a new one gets
// `newFileMode`. Returns false (leaving the old contents) on any failure.
bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode = privateFileMode);

} // namespace halvex::FileIO
