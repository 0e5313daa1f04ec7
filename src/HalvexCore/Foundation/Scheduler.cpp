#include "HalvexCore/Foundation/Scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace halvex {

namespace {
class QtMainScheduler final : public Scheduler {
public:
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        auto item = std::make_shared<WorkItem>(std::move(work));
        QTimer::singleShot(delay, QCoreApplication::instance(), [item] { item->run(); });
        return item;
    }

    void post(std::function<void()> work) override
    {
        // A queued call to an object of the main thread runs there; Qt's
        // event queue is safe to post to from any thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    }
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
