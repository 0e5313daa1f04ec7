#pragma once

#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/AppData.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvex {

class DataFolderLock;

// Encodes and writes the document on a thread of its own, so that the main
// thread hands over a copy and never waits for the disk. Copies are written in
// the order they were handed over, one at a time, each atomically; a copy
// handed over while an older one still waits replaces it, because the newer
// holds every change of the older. So an older copy never lands after a newer.
//
// The file is only ever written over the version this program last read or
// wrote: whatever else stands there (an edit by hand, another program's file,
// a link) is first moved aside as "<stem>.outside-<unix seconds>.json", and a
// link is never followed. With the data folder's lock, every write first
// makes sure that the lock is held on the folder as it stands now.
class DocumentSaver {
public:
    struct Outcome {
        std::uint64_t generation = 0; // as handed over
        bool encoded = true; // false: the document could not be encoded and nothing was written
        int error = 0; // the errno of the failed write; 0 when written (or not encoded)
        // The data folder was made anew while the program ran and another
        // process holds its lock: nothing was written, and nothing ever will be.
        bool folderTaken = false;
        // A version of the file that this program had not read or written
        // stood in its place. It went to `setAside`, or, when that is empty,
        // stayed where it was and nothing was written (`error` says why).
        bool foundOther = false;
        std::filesystem::path setAside;
    };

    // `onDisk` is the version of the file that the document was read from
    // (none: there was none). `outcomeReady` is called on the saver's thread
    // after every write; the owner then collects the outcomes with
    // takeOutcomes() on its own thread.
    DocumentSaver(
        std::filesystem::path file, std::optional<FileIO::FileStamp> onDisk, std::function<void()> outcomeReady);
    // Writes what was handed over and not yet written, then ends the thread.
    ~DocumentSaver();

    DocumentSaver(const DocumentSaver&) = delete;
    DocumentSaver& operator=(const DocumentSaver&) = delete;

    // From now on every write first keeps `lock` on the folder (see
    // DataFolderLock::keep()); the lock must outlive the saver.
    void holdFolderWith(DataFolderLock& lock);
    // The copy is freed on the saver's thread once written or replaced. `now`
    // names the file that an outside version is moved to.
    void hand(std::uint64_t generation, AppData document, Date now);
    // Waits until every copy handed over has been written (or replaced).
    void waitUntilIdle();
    // The outcomes not taken yet, oldest first.
    std::vector<Outcome> takeOutcomes();

private:
    struct Copy {
        std::uint64_t generation = 0;
        AppData document;
        Date now;
    };

    void run();
    // On the saver's thread: writes one copy's bytes; `now` names a version set aside.
    Outcome write(const std::string& bytes, Date now, DataFolderLock* lock);

    std::filesystem::path m_file;
    std::function<void()> m_outcomeReady;
    // Only the saver's thread uses these two once it runs.
    std::optional<FileIO::FileStamp> m_onDisk;
    bool m_folderTaken = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    DataFolderLock* m_lock = nullptr;
    std::optional<Copy> m_waiting;
    std::vector<AppData> m_discarded; // replaced copies, freed on the saver's thread
    bool m_writing = false;
    bool m_stopping = false;
    std::vector<Outcome> m_outcomes;
    std::thread m_thread; // started with the first copy
};

} // namespace halvex
