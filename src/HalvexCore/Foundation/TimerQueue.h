#pragma once

#include "HalvexCore/Foundation/WorkItem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvex {

// The pending work of one scheduler, earliest first: a binary heap in which
// every item knows its own place, so moving or cancelling an item costs
// O(log n) and a cancelled item leaves the queue at once instead of waiting
// there until its time comes. Due times are plain numbers whose unit the
// owner chooses. Items due at the same time leave in the order they were
// pushed or last moved. Used on one thread, the owner's.
class TimerQueue {
public:
    TimerQueue() = default;
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;
    ~TimerQueue();

    // Queues a pending item that is in no queue.
    void push(WorkItemPtr item, std::int64_t due);
    // Gives a pending item of this queue a new due time, as if it had been
    // pushed again; answers false, and changes nothing, for any other item.
    bool move(const WorkItemPtr& item, std::int64_t due);

    bool empty() const { return m_heap.empty(); }
    std::size_t size() const { return m_heap.size(); }
    std::int64_t earliestDue() const { return m_heap.front().due; }
    // The push (or move) order of the earliest item: items pushed from now on
    // have a higher one.
    std::uint64_t earliestOrder() const { return m_heap.front().order; }
    std::uint64_t nextOrder() const { return m_nextOrder; }
    // Takes the earliest item out of the queue.
    WorkItemPtr pop();

private:
    friend class WorkItem;

    struct Entry {
        std::int64_t due;
        std::uint64_t order;
        WorkItemPtr item;
    };

    static bool earlier(const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; }
    // Called by a cancelled item of this queue.
    void remove(WorkItem& item);
    void removeAt(std::size_t index);
    void place(std::size_t index);
    void siftUp(std::size_t index);
    void siftDown(std::size_t index);

    std::vector<Entry> m_heap;
    std::uint64_t m_nextOrder = 0;
};

} // namespace halvex
