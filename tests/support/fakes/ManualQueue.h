#pragma once

#include "Halvex/Platform/SerialQueue.h"

#include <deque>

namespace halvex {

// A queue that runs its work only when the test says so, on the test's thread.
class ManualQueue final : public SerialQueue {
public:
    ~ManualQueue() override { runAll(); }
    void async(std::function<void()> work) override { m_work.push_back(std::move(work)); }

    // Runs everything queued so far, and what that queues in turn.
    void runAll()
    {
        while (!m_work.empty()) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            work();
        }
    }
    std::size_t pending() const { return m_work.size(); }

private:
    std::deque<std::function<void()>> m_work;
};

} // namespace halvex
