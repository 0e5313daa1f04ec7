#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace halvex {

// Fetches and decodes a cover. `done` runs later on the main thread with the
// image, or a null image when the cover could not be had.
class ArtworkLoader : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void load(const QUrl& url, std::function<void(QImage)> done) = 0;

    // Covers from the network or local files (NetworkArtworkLoader).
    static std::unique_ptr<ArtworkLoader> system();
};

} // namespace halvex
