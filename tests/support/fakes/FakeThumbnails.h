#pragma once

#include "Halvex/Platform/Files/Thumbnails.h"

#include <QHash>

namespace halvex {

// Thumbnails made at once on the calling thread (the snapshot mode, tests),
// or handed from `images` when the test put one there.
class FakeThumbnails final : public Thumbnails {
public:
    void load(const QUrl& file, QSize size, QObject*, Done done) override
    {
        ++loads;
        if (!images.contains(file))
            images.insert(file, Thumbnails::picture(file.toLocalFile(), size * 2));
        done(images.value(file));
    }
    QImage kept(const QUrl& file) const override { return images.value(file); }

    QHash<QUrl, QImage> images;
    int loads = 0;
};

} // namespace halvex
