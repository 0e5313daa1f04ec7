/*
 * Runs a camera device through a serial queue and hands its state and newest image to the
 * scheduler's thread. start() settles the permission before run() queues the slow work:
 * configuring the device once, then starting it. stop() queues the opposite. m_wanted holds the
 * latest request, so a queued start that is no longer wanted leaves the camera off.
 */
#include "Halvex/Services/Clips/CameraMirror.h"

#include <QPointer>

namespace halvex {

CameraMirror::CameraMirror(
    std::unique_ptr<CameraDevice> device, std::unique_ptr<SerialQueue> queue, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_device(std::move(device)),
      m_scheduler(scheduler),
      m_queue(std::move(queue)),
      m_status(m_device->permission())
{
    m_device->setFrameHandler([this](const QImage& image) { frameArrived(image); });
}

CameraMirror::~CameraMirror()
{
    // Cleared before queuing, so a run() still waiting in the queue does not start the camera
    // during teardown.
    m_wanted = false;
    m_queue->async([device = m_device.get()] {
        device->stopRunning();
        device->release();
    });
    m_queue.reset(); // runs what is queued, then ends
    m_device->setFrameHandler({});
}

QImage CameraMirror::frame() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_frame;
}

void CameraMirror::start()
{
    m_wanted = true;
    const Permission now = m_device->permission();
    switch (now) {
    case Permission::authorized:
        setStatus(now);
        run();
        break;
    case Permission::notDetermined:
        // The answer may come on any thread; it is read on the main thread.
        m_device->requestAccess([self = QPointer(this), &scheduler = m_scheduler] {
            scheduler.post([self] {
                if (!self)
                    return;
                // Asks the device again, since the callback carries no answer; m_wanted is checked
                // because stop() may have come while the question was open.
                self->setStatus(self->m_device->permission());
                if (self->m_status == Permission::authorized && self->m_wanted)
                    self->run();
            });
        });
        break;
    case Permission::restricted:
    case Permission::denied:
        setStatus(now);
        break;
    }
}

void CameraMirror::stop()
{
    m_wanted = false;
    m_queue->async([device = m_device.get()] {
        if (device->isRunning())
            device->stopRunning();
    });
    // Reported at once, without waiting for the queued stop.
    setRunning(false);
}

void CameraMirror::run()
{
    m_queue->async([this] {
        if (!m_configured) {
            // A failure leaves m_configured false, so the next start() tries again;
            // noCameraChanged is emitted for the first failure only.
            if (!m_device->configure()) {
                onMain([this] {
                    if (!m_noCamera) {
                        m_noCamera = true;
                        Q_EMIT noCameraChanged();
                    }
                });
                return;
            }
            m_configured = true;
        }
        if (m_wanted && !m_device->isRunning()) {
            const bool running = m_device->startRunning();
            // A stop() that came meanwhile has already reported "not running".
            onMain([this, running] { setRunning(running && m_wanted); });
        }
    });
}

void CameraMirror::onMain(std::function<void()> work)
{
    // The work may hold a bare `this`, so it is dropped if the mirror is gone by the time it runs.
    m_scheduler.post([self = QPointer(this), work = std::move(work)] {
        if (self)
            work();
    });
}

void CameraMirror::setStatus(Permission status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void CameraMirror::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void CameraMirror::frameArrived(const QImage& image)
{
    {
        QMutexLocker lock(&m_frameMutex);
        m_frame = image;
    }
    // One announcement at a time: frames that come faster than the main
    // thread draws replace each other instead of piling up.
    if (m_framePosted.exchange(true))
        return;
    onMain([this] {
        // Cleared before the signal, so a frame arriving while slots run posts its own
        // announcement. If three frames come before this runs, one signal goes out and frame()
        // returns the third.
        m_framePosted = false;
        Q_EMIT frameChanged();
    });
}

} // namespace halvex
