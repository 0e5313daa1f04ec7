/*
 * Runs work one piece at a time in the order given, either on a thread of its own, through the
 * event loop that serves m_worker, or at once inside async().
 */
#include "Halvex/Platform/SerialQueue.h"

#include <QThread>

namespace halvex {

namespace {

class ThreadQueue final : public SerialQueue {
public:
    explicit ThreadQueue(const QString& name)
    {
        m_thread.setObjectName(name);
        m_worker.moveToThread(&m_thread);
        m_thread.start();
    }
    ~ThreadQueue() override
    {
        // Queued work runs before the quit, which is queued behind it.
        QMetaObject::invokeMethod(
            &m_worker, [this] { m_thread.quit(); }, Qt::QueuedConnection);
        // Blocks until all work queued earlier has run, so the queue must not be destroyed from
        // its own work.
        m_thread.wait();
    }

    void async(std::function<void()> work) override
    {
        QMetaObject::invokeMethod(&m_worker, std::move(work), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_worker;
};

class ImmediateQueue final : public SerialQueue {
public:
    void async(std::function<void()> work) override { work(); }
};

} // namespace

std::unique_ptr<SerialQueue> SerialQueue::thread(const QString& name)
{
    return std::make_unique<ThreadQueue>(name);
}

std::unique_ptr<SerialQueue> SerialQueue::immediate()
{
    return std::make_unique<ImmediateQueue>();
}

} // namespace halvex
