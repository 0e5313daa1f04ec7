#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace halvex {

// Runs a small piece of work at a steady rate, away from the main thread's
// event loop: for an animation whose frames need nothing of the loop, each
// frame then costs one wake-up of a thread that does nothing else. The work
// must not touch objects of the main thread except under its own lock.
class FrameTicker {
public:
    virtual ~FrameTicker() = default;
    // Runs `tick` every `interval`, the first time one interval from now.
    // Starting a running ticker changes nothing.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    // Once it returns, no tick runs and none will until the next start().
    // Call it from outside the ticks.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // On a thread of its own, named `name`, made at start() and ended at stop().
    static std::unique_ptr<FrameTicker> onThread(const char* name);
};

// Ticks only when told to, on the caller's thread.
class ManualFrameTicker final : public FrameTicker {
public:
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        if (m_tick)
            return;
        m_interval = interval;
        m_tick = std::move(tick);
    }
    void stop() override { m_tick = nullptr; }
    bool isRunning() const override { return bool(m_tick); }
    std::chrono::milliseconds interval() const { return m_interval; }
    // Runs one tick if it runs; answers whether it did.
    bool tick()
    {
        if (!m_tick)
            return false;
        const std::function<void()> work = m_tick;
        work();
        return true;
    }

private:
    std::chrono::milliseconds m_interval{ 0 };
    std::function<void()> m_tick;
};

} // namespace halvex
