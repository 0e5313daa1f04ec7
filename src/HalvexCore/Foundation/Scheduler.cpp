#include "HalvexCore/Foundation/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace halvex {

namespace {

// All delayed work of the main thread in one queue behind one Qt timer, armed
// for the earliest item. A Qt timer for every item made frequent rescheduling,
// such as the store's save after each change, leave hundreds of live timers
// that Qt searches one by one; the queue moves and drops an item in O(log n),
// so its cost does not grow with what is pending. schedule() is called on the
// main thread.
class QtMainScheduler final : public Scheduler {
public:
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto item = std::make_shared<WorkItem>(std::move(work));
        const bool wasEarliest = m_queue.empty();
        const std::int64_t armedFor = wasEarliest ? 0 : m_queue.earliestDue();
        const std::int64_t due = dueIn(delay);
        m_queue.push(item, due);
        if (wasEarliest || due < armedFor)
            arm();
        return item;
    }

    bool reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay) override
    {
        if (m_queue.empty())
            return false;
        // The timer fires at the latest when the earliest entry is due.
        const std::int64_t armedFor = m_queue.earliestDue();
        if (!m_queue.move(item, dueIn(delay)))
            return false;
        // An item moved later runs when the timer has fired and re-armed; only
        // one moved before the timer's time needs the timer now.
        if (m_queue.earliestDue() < armedFor)
            arm();
        return true;
    }

    void post(std::function<void()> work) override
    {
        // A queued call to an object of the main thread runs there; Qt's
        // event queue is safe to post to from any thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Due times in the queue are nanoseconds of the steady clock.
    static std::int64_t dueIn(std::chrono::milliseconds delay)
    {
        const auto due = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
        return std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    }

    void arm()
    {
        if (!m_timer) {
            // Made on first use and kept for the process, in the main thread.
            m_timer = new QTimer();
            m_timer->setSingleShot(true);
            m_timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_timer, &QTimer::timeout, [this] { runDue(); });
        }
        if (m_queue.empty()) {
            m_timer->stop();
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            Clock::time_point(std::chrono::nanoseconds(m_queue.earliestDue())) - Clock::now());
        if (wait > std::chrono::milliseconds(0)) {
            m_timer->start(wait);
            return;
        }
        // Due already: run it after what is queued on the event loop now, as
        // a zero-length Qt timer of its own would.
        m_timer->stop();
        if (!m_runQueued) {
            m_runQueued = true;
            QMetaObject::invokeMethod(
                m_timer,
                [this] {
                    m_runQueued = false;
                    runDue();
                },
                Qt::QueuedConnection);
        }
    }

    void runDue()
    {
        // What was due when the timer fired runs now; work scheduled meanwhile
        // waits for the next turn of the event loop, as a timer of its own would.
        const std::int64_t now = dueIn(std::chrono::milliseconds(0));
        const std::uint64_t scheduledBefore = m_queue.nextOrder();
        while (!m_queue.empty() && m_queue.earliestDue() <= now && m_queue.earliestOrder() < scheduledBefore)
            m_queue.pop()->run();
        arm();
    }

    TimerQueue m_queue;
    QTimer* m_timer = nullptr;
    bool m_runQueued = false;
};

} // namespace

Scheduler& Scheduler::main()
{
    static QtMainScheduler scheduler;
    return scheduler;
}

WorkItemPtr ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto item = std::make_shared<WorkItem>(std::move(work));
    m_queue.push(item, (m_elapsed + std::max(delay, std::chrono::milliseconds(0))).count());
    return item;
}

bool ManualScheduler::reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay)
{
    return m_queue.move(item, (m_elapsed + std::max(delay, std::chrono::milliseconds(0))).count());
}

void ManualScheduler::post(std::function<void()> work)
{
    const std::lock_guard lock(m_postedMutex);
    m_posted.push_back(std::move(work));
}

int ManualScheduler::runPosted()
{
    int ran = 0;
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            const std::lock_guard lock(m_postedMutex);
            batch.swap(m_posted);
        }
        if (batch.empty())
            return ran;
        for (auto& work : batch) {
            work();
            ++ran;
        }
    }
}

int ManualScheduler::postedCount() const
{
    const std::lock_guard lock(m_postedMutex);
    return static_cast<int>(m_posted.size());
}

void ManualScheduler::advance(std::chrono::milliseconds by)
{
    const auto target = m_elapsed + by;
    // Work may schedule more work; the queue gives the earliest item each time.
    while (!m_queue.empty() && m_queue.earliestDue() <= target.count()) {
        const std::chrono::milliseconds due(m_queue.earliestDue());
        const WorkItemPtr item = m_queue.pop();
        if (m_clock)
            m_clock->advance(due - m_elapsed);
        m_elapsed = due;
        item->run();
    }
    if (m_clock)
        m_clock->advance(target - m_elapsed);
    m_elapsed = target;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(m_queue.size());
}

} // namespace halvex
