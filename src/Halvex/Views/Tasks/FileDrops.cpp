/*
 * Recognises drags that carry local files, passes their links on one at a time, and gives widgets
 * a base class for taking such drops. FileDropWidget checks the mime data at enter, move and drop,
 * and keeps its targeted flag in step with the drag.
 */
#include "Halvex/Views/Tasks/FileDrops.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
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
        // The lambda holds its own copies of the link and the callback, so it needs nothing from
        // the drag when it runs. Two files and a web link lead to two calls, each with one file.
        QMetaObject::invokeMethod(
            context, [url, completion] { completion({ url }); }, Qt::QueuedConnection);
    }
}

FileDropWidget::FileDropWidget(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void FileDropWidget::setDropTargeted(bool targeted)
{
    m_dropTargeted = targeted;
    update();
}

void FileDropWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void FileDropWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void FileDropWidget::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event when a drag ends in a drop, so the targeted state is cleared here as
    // well, before the drop is checked.
    setDropTargeted(false);
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    filesDroppedHere(event->mimeData());
    event->acceptProposedAction();
}

} // namespace halvex
