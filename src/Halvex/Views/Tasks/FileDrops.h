#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QMimeData;
class QObject;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

namespace halvex {

// Whether a drag carries at least one file, so a task view takes it as a drop.
bool carriesFiles(const QMimeData* mime);

// Hands each file of a drop to `completion` by itself, as a one-element list, in
// the order of the drop, after the current event has finished (so a drop handler
// can accept the drop first). Links that are not files are skipped; duplicates are
// kept. Nothing is delivered once `context` is gone.
void loadFileURLs(const QMimeData* mime, QObject* context, std::function<void(std::vector<QUrl>)> completion);

// A widget that takes files dragged onto it: it accepts drags that carry files,
// is "drop targeted" (and repaints) while such a drag is over it, and hands an
// accepted drop to filesDroppedHere().
class FileDropWidget : public QWidget {
public:
    explicit FileDropWidget(QWidget* parent = nullptr);

    bool isDropTargeted() const { return m_dropTargeted; }

protected:
    // Called for a drop that carries files, before the drop is accepted.
    virtual void filesDroppedHere(const QMimeData* mime) = 0;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDropTargeted(bool targeted);

    bool m_dropTargeted = false;
};

} // namespace halvex
