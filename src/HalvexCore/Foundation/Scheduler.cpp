#include "HalvexCore/Foundation/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace halvex {

namespace {

// All delayed work of the main thread in one queue behind one Qt timer, armed
// for the earliest item. Cancelled work leaves no Qt timer behind: it is
// dropped from the queue when its time comes. (A Qt timer for every item made
// frequent rescheduling, such as the store's save after each change, leave
// hundreds of live timers that Qt searches one by one.) schedule() is called
// on the main thread.
class QtMainScheduler final : public Scheduler {
public:
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto item = std::make_shared<WorkItem>(std::move(work));
        const auto due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
        m_queue.push_back({ due, m_nextOrder++, item });
        std::push_heap(m_queue.begin(), m_queue.end(), later);
        if (m_queue.front().item == item)
            arm();
        return item;
    }

    bool reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay) override
    {
        const auto entry = std::find_if(m_queue.begin(), m_queue.end(), [&](const Entry& e) { return e.item == item; });
        if (entry == m_queue.end() || !item->isPending())
            return false;
        // The timer fires at the latest when the earliest entry is due.
        const auto armedFor = m_queue.front().due;
        entry->due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
        entry->order = m_nextOrder++;
        std::make_heap(m_queue.begin(), m_queue.end(), later);
        // An item moved later runs when the timer has fired and re-armed; only
        // one moved before the timer's time needs the timer now.
        if (m_queue.front().due < armedFor)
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
    struct Entry {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        WorkItemPtr item;
    };

    // The heap's order: the earliest due first, then the earliest scheduled.
    static bool later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }

    void arm()
    {
        while (!m_queue.empty() && !m_queue.front().item->isPending()) {
            std::pop_heap(m_queue.begin(), m_queue.end(), later);
            m_queue.pop_back();
        }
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
        const auto wait
            = std::chrono::ceil<std::chrono::milliseconds>(m_queue.front().due - std::chrono::steady_clock::now());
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
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t scheduledBefore = m_nextOrder;
        while (!m_queue.empty() && m_queue.front().due <= now && m_queue.front().order < scheduledBefore) {
            std::pop_heap(m_queue.begin(), m_queue.end(), later);
            const WorkItemPtr item = std::move(m_queue.back().item);
            m_queue.pop_back();
            item->run();
        }
        arm();
    }

    std::vector<Entry> m_queue;
    std::uint64_t m_nextOrder = 0;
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
    m_entries.push_back({ m_elapsed + std::max(delay, std::chrono::milliseconds(0)), m_nextOrder++, item });
    return item;
}

bool ManualScheduler::reschedule(const WorkItemPtr& item, std::chrono::milliseconds delay)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.item == item; });
    if (entry == m_entries.end() || !item->isPending())
        return false;
    entry->due = m_elapsed + std::max(delay, std::chrono::milliseconds(0));
    entry->order = m_nextOrder++;
    return true;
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
    for (;;) {
        // Work may schedule more work, so look for the earliest entry each time.
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == m_entries.end() || next->due > target)
            break;
        Entry entry = *next;
        m_entries.erase(next);
        if (m_clock)
            m_clock->advance(entry.due - m_elapsed);
        m_elapsed = entry.due;
        entry.item->run();
    }
    if (m_clock)
        m_clock->advance(target - m_elapsed);
    m_elapsed = target;
}

int ManualScheduler::pendingCount() const
{
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.item->isPending(); }));
}

} // namespace halvex
