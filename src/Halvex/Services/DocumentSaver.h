#pragma once

#include "HalvexCore/Model/AppData.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace halvex {

// Encodes and writes the document on a thread of its own, so that the main
// thread hands over a copy and never waits for the disk. Copies are written in
// the order they were handed over, one at a time, each atomically; a copy
// handed over while an older one still waits replaces it, because the newer
// holds every change of the older. So an older copy never lands after a newer.
class DocumentSaver {
public:
    struct Outcome {
        std::uint64_t generation = 0; // as handed over
        bool encoded = true; // false: the document could not be encoded and nothing was written
        int error = 0; // the errno of the failed write; 0 when written (or not encoded)
    };

    // `outcomeReady` is called on the saver's thread after every write; the
    // owner then collects the outcomes with takeOutcomes() on its own thread.
    DocumentSaver(std::filesystem::path file, std::function<void()> outcomeReady);
    // Writes what was handed over and not yet written, then ends the thread.
    ~DocumentSaver();

    DocumentSaver(const DocumentSaver&) = delete;
    DocumentSaver& operator=(const DocumentSaver&) = delete;

    // The copy is freed on the saver's thread once written or replaced.
    void hand(std::uint64_t generation, AppData document);
    // Waits until every copy handed over has been written (or replaced).
    void waitUntilIdle();
    // The outcomes not taken yet, oldest first.
    std::vector<Outcome> takeOutcomes();

private:
    void run();

    std::filesystem::path m_file;
    std::function<void()> m_outcomeReady;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<std::pair<std::uint64_t, AppData>> m_waiting;
    std::vector<AppData> m_discarded; // replaced copies, freed on the saver's thread
    bool m_writing = false;
    bool m_stopping = false;
    std::vector<Outcome> m_outcomes;
    std::thread m_thread; // started with the first copy
};

} // namespace halvex
