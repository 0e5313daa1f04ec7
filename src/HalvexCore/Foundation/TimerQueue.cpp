/*
 * Keeps pending items in a binary min-heap stored in a vector, ordered by due time and then by a
 * running counter. The slot an entry occupies is mirrored in its item's m_index, so cancel() can
 * go through m_queue straight to the entry without a search. Sifting rewrites the index after a
 * swap and once more at the end, which keeps the two in step.
 */
#include "HalvexCore/Foundation/TimerQueue.h"

#include <utility>

namespace halvex {

void WorkItem::cancel()
{
    m_work = nullptr;
    // Removal drops the queue's shared pointer, which may be the last one, so the item is not
    // touched afterwards.
    if (m_queue)
        m_queue->remove(*this);
}

TimerQueue::~TimerQueue()
{
    // Items can outlive the queue in their owners' hands; cancelling them later must not reach back into it.
    for (Entry& entry : m_heap)
        entry.item->m_queue = nullptr;
}

void TimerQueue::push(WorkItemPtr item, std::int64_t due)
{
    item->m_queue = this;
    m_heap.push_back({ due, m_nextOrder++, std::move(item) });
    siftUp(m_heap.size() - 1);
}

bool TimerQueue::move(const WorkItemPtr& item, std::int64_t due)
{
    if (!item || item->m_queue != this || !item->isPending())
        return false;
    const std::size_t index = item->m_index;
    m_heap[index].due = due;
    // A fresh order number puts the item behind others already due at the same time.
    m_heap[index].order = m_nextOrder++;
    siftUp(index);
    // siftUp() has just updated m_index, so this continues from the item's current slot; at most
    // one of the two sifts moves it.
    siftDown(item->m_index);
    return true;
}

WorkItemPtr TimerQueue::pop()
{
    // This copy keeps the item alive while its entry is removed. The queue must not be empty.
    WorkItemPtr item = m_heap.front().item;
    removeAt(0);
    return item;
}

void TimerQueue::remove(WorkItem& item)
{
    removeAt(item.m_index);
}

void TimerQueue::removeAt(std::size_t index)
{
    m_heap[index].item->m_queue = nullptr;
    const std::size_t last = m_heap.size() - 1;
    if (index != last) {
        m_heap[index] = std::move(m_heap[last]);
        m_heap.pop_back();
        // The last entry, now in the hole, may belong above or below it.
        WorkItem& moved = *m_heap[index].item;
        siftUp(index);
        siftDown(moved.m_index);
    } else {
        m_heap.pop_back();
    }
}

void TimerQueue::place(std::size_t index)
{
    m_heap[index].item->m_index = index;
}

void TimerQueue::siftUp(std::size_t index)
{
    while (index > 0) {
        // Slot 4 has its parent at 1 and its children at 9 and 10.
        const std::size_t parent = (index - 1) / 2;
        if (!earlier(m_heap[index], m_heap[parent]))
            break;
        std::swap(m_heap[index], m_heap[parent]);
        place(index);
        index = parent;
    }
    place(index);
}

void TimerQueue::siftDown(std::size_t index)
{
    const std::size_t count = m_heap.size();
    for (;;) {
        const std::size_t left = 2 * index + 1;
        if (left >= count)
            break;
        std::size_t child = left;
        if (left + 1 < count && earlier(m_heap[left + 1], m_heap[left]))
            child = left + 1;
        if (!earlier(m_heap[child], m_heap[index]))
            break;
        std::swap(m_heap[index], m_heap[child]);
        place(index);
        index = child;
    }
    place(index);
}

} // namespace halvex
