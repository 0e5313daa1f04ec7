#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace halvex {

// Thumbnails of screenshots and recordings for the tiles and the peek.
class Thumbnails {
public:
    virtual ~Thumbnails() = default;

    using Done = std::function<void(const QImage& image)>;
    // Hands `done` the thumbnail of `file` for a frame of `size` points (a null
    // image when none can be made), on the thread of `context`, and never
    // after `context` is gone. Called on the main thread.
    virtual void load(const QUrl& file, QSize size, QObject* context, Done done) = 0;
    // The thumbnail already made for `file`; a null image when there is none yet.
    virtual QImage kept(const QUrl& file) const = 0;

    // Makes thumbnails on worker threads and keeps each one, by file, for the
    // life of the object (the first size asked for a file serves every later
    // call); a failure is not kept, so the next call tries again. A video gets
    // the desktop's cached thumbnail (~/.cache/thumbnails) when there is a
    // fresh one, else its file type's icon.
    static std::unique_ptr<Thumbnails> system();
    // The same thumbnails made at once on the calling thread and handed over
    // before load() returns (the snapshot mode renders without waiting).
    static std::unique_ptr<Thumbnails> immediate();

    // Every file below is opened through FileIO::openRegular(): only a
    // regular file no larger than this is read (a screenshot rarely is).
    static constexpr qint64 maxPictureBytes = qint64(50) << 20;
    // What the decodes of all threads in flight may take together: each
    // waits for its share, and one that alone would take more is refused.
    static constexpr qint64 decodeBudgetBytes = qint64(256) << 20;

    // The thumbnail of a picture file, decoded at the size that covers
    // `pixels` (never larger than the picture; a PNG row by row, a JPEG by
    // its decoder's own scaling); a null image when the file cannot be read
    // or is too large for the bounds above. Any thread but the main one,
    // since opening may wait on a network file system.
    static QImage picture(const QString& path, QSize pixels);
    // The whole picture of a file (what the clipboard offers), within the same
    // bounds; a null image when it cannot be read. As picture().
    static QImage wholePicture(const QString& path);
    // The fresh thumbnail the desktop keeps for `path` in `cacheFolder` (the
    // freedesktop thumbnail cache), preferring one at least `pixels` large; a
    // null image when there is none. As picture().
    static QImage cached(const QString& path, QSize pixels, const QString& cacheFolder);
};

} // namespace halvex
