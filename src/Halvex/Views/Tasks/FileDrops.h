#pragma once

#include <QUrl>

#include <functional>
#include <vector>

class QMimeData;
class QObject;

namespace halvex {

// Whether a drag carries at least one file, so a task view takes it as a drop.
bool carriesFiles(const QMimeData* mime);

// Hands each file of a drop to `completion` by itself, as a one-element list, in
// the order of the drop, after the current event has finished (so a drop handler
// can accept the drop first). Links that are not files are skipped; duplicates are
// kept. Nothing is delivered once `context` is gone.
void loadFileURLs(const QMimeData* mime, QObject* context, std::function<void(std::vector<QUrl>)> completion);

} // namespace halvex
