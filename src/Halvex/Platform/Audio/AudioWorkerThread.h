// A Qt Multimedia stream lives on a thread of its own, made, used and
// destroyed there: this owns that thread and the worker object on it. The
// worker's close() must stop its stream and hand the object back to the main
// thread, so that the object can be deleted once its thread has ended.
#pragma once

#include <QMetaObject>
#include <QString>
#include <QThread>

#include <memory>

namespace halvex {

template <typename Worker>
class AudioWorkerThread {
public:
    AudioWorkerThread() = default;
    AudioWorkerThread(const AudioWorkerThread&) = delete;
    AudioWorkerThread& operator=(const AudioWorkerThread&) = delete;
    ~AudioWorkerThread() { stop(); }

    bool isRunning() const { return m_thread != nullptr; }

    // Starts the thread and runs `open(worker)` there, waiting for its answer.
    // When it answers false the thread ends again.
    template <typename Open>
    bool start(const QString& name, QThread::Priority priority, Open&& open)
    {
        if (m_thread)
            return false;
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(name);
        m_worker = std::make_unique<Worker>();
        m_worker->moveToThread(m_thread.get());
        m_thread->start(priority);
        bool ok = false;
        QMetaObject::invokeMethod(
            m_worker.get(), [&] { ok = open(*m_worker); }, Qt::BlockingQueuedConnection);
        if (!ok)
            endThread();
        return ok;
    }

    // Closes the worker on its thread, then ends the thread.
    void stop()
    {
        if (!m_thread)
            return;
        QMetaObject::invokeMethod(
            m_worker.get(), [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
        endThread();
    }

private:
    void endThread()
    {
        m_thread->quit();
        m_thread->wait();
        m_worker.reset();
        m_thread.reset();
    }

    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Worker> m_worker;
};

} // namespace halvex
