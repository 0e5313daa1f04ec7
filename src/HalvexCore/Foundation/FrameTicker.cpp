#include "HalvexCore/Foundation/FrameTicker.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace halvex {

namespace {

// Sleeps on a condition variable until the next tick is due, so that stop()
// wakes it at once; a tick that comes late does not make the next ones hurry.
class ThreadFrameTicker final : public FrameTicker {
public:
    explicit ThreadFrameTicker(const char* name) : m_name(name) { }
    ~ThreadFrameTicker() override { stop(); }

    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        if (m_thread.joinable())
            return;
        m_stopping = false;
        m_thread = std::thread([this, interval, tick = std::move(tick)] {
            // At most 15 characters are kept.
            pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
            auto due = std::chrono::steady_clock::now() + interval;
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
                    return;
                lock.unlock();
                tick();
                lock.lock();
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
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    bool isRunning() const override { return m_thread.joinable(); }

private:
    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<FrameTicker> FrameTicker::onThread(const char* name)
{
    return std::make_unique<ThreadFrameTicker>(name);
}

} // namespace halvex
