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

    // Checks that the lock held is on the lock file that stands in the folder
    // now. When the folder or its lock file was taken away or replaced while
    // the program ran, it makes the folder (private) and the lock file again
    // and takes the lock on that, so a folder made anew is locked before
    // anything is written there. Once another process holds the lock of the
    // new folder, the answer is heldElsewhere for good. One thread at a time
    // (the document saver's, once the lock is handed to the store).
    Status keep();

    Status status() const { return m_status; }
    // The errno of the step that failed when status() is failed, else 0.
    int error() const { return m_error; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    // Takes the lock on the folder's lock file as it stands, making both when missing.
    void take();

    std::filesystem::path m_folder;
    int m_fd = -1;
    Status m_status = Status::failed;
    int m_error = 0;
};

} // namespace halvex
