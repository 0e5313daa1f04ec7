/*
 * Passes PNG bytes to PngReduction and copies the reduced pixels into a QImage that owns its
 * memory.
 */
#include "Halvex/Platform/Files/PngThumbnail.h"

#include "HalvexCore/Clips/PngReduction.h"

#include <cstring>

namespace halvex {

QImage reducedPng(const QByteArray& file, QSize pixels)
{
    // A negative side would turn into a huge unsigned number below.
    if (pixels.isEmpty())
        return {};
    const std::optional<PngReduction::Image> reduced = PngReduction::reduce(
        std::span(reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size())),
        std::uint32_t(pixels.width()), std::uint32_t(pixels.height()));
    if (!reduced)
        return {};
    QImage out(
        int(reduced->width), int(reduced->height), reduced->alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull())
        return {};
    const std::size_t rowBytes = std::size_t(reduced->width) * (reduced->alpha ? 4 : 3);
    // QImage pads each line to four bytes, so a 5-pixel RGB row fills 15 of 16 and rows are copied
    // singly.
    for (std::uint32_t y = 0; y < reduced->height; ++y)
        std::memcpy(out.scanLine(int(y)), reduced->pixels.data() + y * rowBytes, rowBytes);
    return out;
}

} // namespace halvex
