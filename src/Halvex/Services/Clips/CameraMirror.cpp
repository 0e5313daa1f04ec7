#include "Halvex/Services/Clips/CameraMirror.h"

#include <QCoreApplication>
#include <QPointer>

namespace halvex {

CameraMirror::CameraMirror(std::unique_ptr<CameraDevice> device, std::unique_ptr<SerialQueue> queue, QObject* parent)
    : QObject(parent), m_device(std::move(device)), m_queue(std::move(queue)), m_status(m_device->permission())
{
    m_device->setFrameHandler([this](const QImage& image) { frameArrived(image); });
}

CameraMirror::~CameraMirror()
{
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
        m_device->requestAccess([this, self = QPointer(this)] {
            // Any thread: read the answer on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, self] {
                    if (!self)
                        return;
                    setStatus(m_device->permission());
                    if (m_status == Permission::authorized && m_wanted)
                        run();
                },
                Qt::QueuedConnection);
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
    setRunning(false);
}

void CameraMirror::run()
{
    m_queue->async([this] {
        if (!m_configured) {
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
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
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
        m_framePosted = false;
        Q_EMIT frameChanged();
    });
}

} // namespace halvex
