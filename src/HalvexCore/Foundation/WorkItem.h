#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace halvex {

class TimerQueue;

// A piece of delayed work that can be cancelled until it has run. Cancelling
// takes it out of its scheduler's queue at once. Cancel it on the thread that
// scheduled it.
class WorkItem {
public:
    explicit WorkItem(std::function<void()> work) : m_work(std::move(work)) { }
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    void cancel();
    bool isPending() const { return static_cast<bool>(m_work); }

    // Runs the work once; a cancelled or finished item does nothing.
    void run()
    {
        auto work = std::move(m_work);
        m_work = nullptr;
        if (work)
            work();
    }

private:
    friend class TimerQueue;

    std::function<void()> m_work;
    // Where the item waits, while it does.
    TimerQueue* m_queue = nullptr;
    std::size_t m_index = 0;
};

using WorkItemPtr = std::shared_ptr<WorkItem>;

} // namespace halvex
