#pragma once

// For tests of code that must never wait on a named pipe: should the code
// under test still not have returned after `patience`, the watchdog opens the
// pipe's other end (and closes it again), which frees an open() or read()
// blocked on it, and records that it had to. The test then fails on
// rescued() instead of hanging until ctest's timeout.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace halvex::test {

class PipeWatchdog {
public:
    explicit PipeWatchdog(std::filesystem::path fifo, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_fifo(std::move(fifo)), m_patience(patience), m_thread([this] { watch(); })
    {
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;
    ~PipeWatchdog()
    {
        returned();
        m_thread.join();
    }

    // The code under test is done with the pipe.
    void returned()
    {
        {
            std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_changed.notify_all();
    }

    // Whether the pipe had to be opened from here for the code to go on.
    bool rescued() const
    {
        std::lock_guard lock(m_mutex);
        return m_rescued;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, m_patience, [this] { return m_returned; }))
            return;
        m_rescued = true;
        // Again and again, as the code may open the pipe more than once.
        while (!m_returned) {
            const int fd = ::open(m_fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            m_changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_returned; });
        }
    }

    std::filesystem::path m_fifo;
    std::chrono::milliseconds m_patience;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_returned = false;
    bool m_rescued = false;
    std::thread m_thread; // last: it starts once everything above is set
};

} // namespace halvex::test
