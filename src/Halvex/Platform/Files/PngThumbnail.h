#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace halvex {

// A fast reader for the common screenshot PNG (PngReduction::reduce: 8 bits
// per sample, grey, grey with alpha, RGB or RGBA, not interlaced), reduced by
// a whole factor to the smallest size that still covers `pixels`. Answers a
// null image for any other or any damaged file, so that the caller can fall
// back to Qt's reader.
QImage reducedPng(const QByteArray& file, QSize pixels);

} // namespace halvex
