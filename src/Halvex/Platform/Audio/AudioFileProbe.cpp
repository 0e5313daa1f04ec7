/*
 * Reads the file's details on a pool thread and posts the answer to the main thread's event loop;
 * a URL that is not local takes the same route with an empty answer.
 */
#include "Halvex/Platform/Audio/AudioFileProbe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace halvex {

void probeAudioFile(const QUrl& url, QObject* context, std::function<void(std::optional<AudioFileInfo>)> done)
{
    const std::optional<std::filesystem::path> path
        = url.isLocalFile() ? std::optional(std::filesystem::path(url.toLocalFile().toStdString())) : std::nullopt;
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([path, receiver, done = std::move(done)] {
        std::optional<AudioFileInfo> info = path ? AudioFileInfo::read(*path) : std::nullopt;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, info = std::move(info)] {
                // Tested here, on the main thread, because the context may have been destroyed
                // while the file was being read.
                if (receiver)
                    done(info);
            },
            Qt::QueuedConnection);
    });
}

} // namespace halvex
