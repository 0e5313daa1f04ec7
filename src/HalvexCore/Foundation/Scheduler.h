#pragma once

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/TimerQueue.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace halvex {

// Runs delayed work on the main thread, and hands work from other threads to
// it. Services hold one by reference so tests can replace the event loop with
// a ManualScheduler.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `work` on the main thread after `delay`; called on the main thread.
    virtual WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    // Moves a pending item of this scheduler to run `delay` from now, as if it
    // had been cancelled and scheduled again, without a new item. Answers
    // false, and changes nothing, when the item has run or was cancelled.
    virtual bool reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay) = 0;
    // Hands `work` to the main thread; any thread may call it. Posted work runs
    // in the order it was posted. Work that must not outlive its object checks
    // a QPointer (or the like) when it runs, on the main thread.
    virtual void post(std::function<void()> work) = 0;

    // The scheduler of the Qt event loop of the main thread.
    static Scheduler& main();
};

// A scheduler driven by hand: nothing runs until advance() passes its due time.
// When given a ManualClock it moves that clock along with it. Posted work
// waits, whichever thread posted it, until runPosted().
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock* clock = nullptr) : m_clock(clock) { }

    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) override;
    bool reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay) override;
    void post(std::function<void()> work) override;

    // Runs the posted work in the order it was posted, including work posted
    // meanwhile; answers how many pieces ran. Call it on the test's own thread.
    int runPosted();
    int postedCount() const;

    // Moves time forward by `by`, running every due item in due order
    // (items due at the same moment run in the order they were scheduled).
    void advance(std::chrono::milliseconds by);
    // Runs every item that is due now.
    void runDue() { advance(std::chrono::milliseconds(0)); }

    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    // Items scheduled and not yet run or cancelled.
    int pendingCount() const;

private:
    ManualClock* m_clock;
    std::chrono::milliseconds m_elapsed{ 0 };
    // Due times in milliseconds of elapsed time.
    TimerQueue m_queue;
    mutable std::mutex m_postedMutex;
    std::vector<std::function<void()>> m_posted;
};

} // namespace halvex
