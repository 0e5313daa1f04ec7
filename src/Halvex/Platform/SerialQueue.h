#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace halvex {

// Work run one piece at a time, in order, away from the main thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual void async(std::function<void()> work) = 0;

    // A thread of its own with this name; its destructor runs the work already
    // queued, then ends the thread.
    static std::unique_ptr<SerialQueue> thread(const QString& name);
    // Runs each piece at once on the calling thread (the snapshot mode).
    static std::unique_ptr<SerialQueue> immediate();
};

} // namespace halvex
