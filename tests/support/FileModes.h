#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace halvex::test {

// The permission bits of what a path names, following a link.
inline mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The permission bits of the entry itself, a link as a link.
inline mode_t entryModeOf(const std::filesystem::path& path)
{
    struct stat st { };
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace halvex::test
