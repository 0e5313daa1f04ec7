#include "HalvexCore/Foundation/FrameTicker.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include <algorithm>
#include <string>
#include <thread>

namespace halvex {

namespace {

// Sleeps on a futex of its own until the next tick is due, so that stop()
// wakes it at once and a tick costs one sleeping system call; a condition
// variable costs another call on every waking. A tick that comes late does
// not make the next ones hurry.
class ThreadFrameTicker final : public FrameTicker {
public:
    explicit ThreadFrameTicker(const char* name) : m_name(name) { }
    ~ThreadFrameTicker() override { stop(); }

    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        if (m_thread.joinable())
            return;
        m_stopping.store(0);
        m_thread = std::thread([this, interval, tick = std::move(tick)] {
            // At most 15 characters are kept.
            pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
            // The steady clock is the monotonic one, which the futex's
            // deadline is counted in.
            auto due = std::chrono::steady_clock::now() + interval;
            for (;;) {
                if (sleepUntil(due))
                    return;
                tick();
                const auto now = std::chrono::steady_clock::now();
                due += interval;
                if (due < now)
                    due = now + interval;
            }
        });
    }

    void stop() override
    {
        if (!m_thread.joinable())
            return;
        m_stopping.store(1);
        syscall(SYS_futex, word(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
        m_thread.join();
    }

    bool isRunning() const override { return m_thread.joinable(); }

private:
    static_assert(
        sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) && std::atomic<std::uint32_t>::is_always_lock_free);

    std::uint32_t* word() { return reinterpret_cast<std::uint32_t*>(&m_stopping); }

    // Answers true when stopped before `due`.
    bool sleepUntil(std::chrono::steady_clock::time_point due)
    {
        const auto since = due.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        const timespec deadline{ static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count()) };
        while (m_stopping.load() == 0) {
            const long slept
                = syscall(SYS_futex, word(), FUTEX_WAIT_BITSET_PRIVATE, 0, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
            if (slept == -1 && errno == ETIMEDOUT)
                return m_stopping.load() != 0;
            // Woken, interrupted, or the word had changed: look again.
        }
        return true;
    }

    std::string m_name;
    std::atomic<std::uint32_t> m_stopping{ 0 };
    std::thread m_thread;
};

} // namespace

std::unique_ptr<FrameTicker> FrameTicker::onThread(const char* name)
{
    return std::make_unique<ThreadFrameTicker>(name);
}

} // namespace halvex
