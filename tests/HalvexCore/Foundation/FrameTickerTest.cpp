/*
 * Tests a ticker that runs its work when tick() is called, and one that runs it from its own
 * thread. In the threaded test the callback and the test body share a count and a flag, both
 * guarded by one mutex. Each callback signals a condition variable, so the test waits for a number
 * of ticks instead of sleeping for a guessed time.
 */
#include "HalvexCore/Foundation/FrameTicker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace halvex;
using namespace std::chrono_literals;

TEST(ManualFrameTicker, TicksWhenToldWhileRunningAndAStartWhileRunningKeepsTheWork)
{
    // tick() reports whether it ran the work: false before start() and after stop().
    ManualFrameTicker ticker;
    int first = 0;
    int second = 0;
    EXPECT_FALSE(ticker.tick());
    ticker.start(34ms, [&] { ++first; });
    ticker.start(10ms, [&] { ++second; });
    EXPECT_TRUE(ticker.isRunning());
    EXPECT_EQ(ticker.interval(), 34ms);
    EXPECT_TRUE(ticker.tick());
    EXPECT_TRUE(ticker.tick());
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    ticker.stop();
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(ticker.tick());
    EXPECT_EQ(first, 2);
}

// The ticks come on a thread of the ticker's own, one after the other, until
// stop() returns; it starts again afterwards.
TEST(FrameTicker, TicksOnAThreadOfItsOwnUntilStopped)
{
    std::unique_ptr<FrameTicker> ticker = FrameTicker::onThread("ticker test");
    std::mutex lock;
    std::condition_variable changed;
    int ticks = 0;
    bool onOtherThread = true;
    const std::thread::id caller = std::this_thread::get_id();
    const auto tick = [&] {
        const std::lock_guard guard(lock);
        ++ticks;
        onOtherThread = onOtherThread && std::this_thread::get_id() != caller;
        changed.notify_all();
    };
    const auto waitFor = [&](int count) {
        std::unique_lock guard(lock);
        // Generous: the ticks come every millisecond; this only bounds a failure.
        return changed.wait_for(guard, 10s, [&] { return ticks >= count; });
    };

    EXPECT_FALSE(ticker->isRunning());
    ticker->start(1ms, tick);
    EXPECT_TRUE(ticker->isRunning());
    ASSERT_TRUE(waitFor(3));
    ticker->stop();
    EXPECT_FALSE(ticker->isRunning());
    // More than three ticks may have come before stop() took hold, so the count is read
    // afterwards. The restart must then add two to it.
    int stoppedAt = 0;
    {
        const std::lock_guard guard(lock);
        stoppedAt = ticks;
        EXPECT_TRUE(onOtherThread);
    }
    ticker->stop(); // twice is harmless

    ticker->start(1ms, tick);
    ASSERT_TRUE(waitFor(stoppedAt + 2));
    ticker.reset(); // ends its thread
    // Locked only after reset(): a tick needs this mutex, so ending the thread while holding it
    // could block both sides.
    const std::lock_guard guard(lock);
    EXPECT_TRUE(onOtherThread);
}
