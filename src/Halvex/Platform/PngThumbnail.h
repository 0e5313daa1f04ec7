#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace halvex {

// A fast reader for the common screenshot PNG (8 bits per sample, grey, grey
// with alpha, RGB or RGBA, not interlaced): the whole image data is inflated
// at once with libdeflate and unfiltered row by row into an average of each
// k x k block, k being the largest whole factor that still covers `pixels`.
// Answers a null image for any other or any damaged file, so that the caller
// can fall back to Qt's reader.
QImage reducedPng(const QByteArray& file, QSize pixels);

} // namespace halvex
