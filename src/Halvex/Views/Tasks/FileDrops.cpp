#include "Halvex/Views/Tasks/FileDrops.h"

#include <QMetaObject>
#include <QMimeData>
#include <QObject>

namespace halvex {

bool carriesFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

void loadFileURLs(const QMimeData* mime, QObject* context, std::function<void(std::vector<QUrl>)> completion)
{
    if (!mime || !mime->hasUrls() || !context || !completion)
        return;
    // The mime data belongs to the drag and goes with it: copy the links now.
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        QMetaObject::invokeMethod(
            context, [url, completion] { completion({ url }); }, Qt::QueuedConnection);
    }
}

} // namespace halvex
