#pragma once

#include <filesystem>

namespace halvex {

// Keeps a second program away from the document: an exclusive lock (flock) on
// "data.lock" inside the data folder, held until this object goes. It guards
// the data itself, so two programs that do not meet through SingleInstance
// (another runtime folder, a lock file there that could not be opened) still
// never write one document by turns.
class DataFolderLock {
public:
    enum class Status {
        taken, // this process holds the lock
        heldElsewhere, // another process holds it
        failed, // the lock could not be taken; see error()
    };

    static constexpr const char* fileName = "data.lock";

    // Makes the folder private (0700) when missing or wider, then takes the lock.
    explicit DataFolderLock(std::filesystem::path folder);
    ~DataFolderLock();

    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    Status status() const { return m_status; }
    // The errno of the step that failed when status() is failed, else 0.
    int error() const { return m_error; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    int m_fd = -1;
    Status m_status = Status::failed;
    int m_error = 0;
};

} // namespace halvex
