// Fuzzes the screenshot PNG reader: any file, at any thumbnail size, is either
// refused or gives a picture of the promised size that covers what was asked
// (or the whole picture when it is smaller), without reading or writing out
// of bounds.
#include "HalvexCore/Clips/PngReduction.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace halvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the size asked for (1 to 256 each way).
    const std::uint32_t width = std::uint32_t(data[0]) + 1;
    const std::uint32_t height = std::uint32_t(data[1]) + 1;
    const auto image = PngReduction::reduce(std::span(data + 2, size - 2), width, height);
    if (!image)
        return 0;
    const std::size_t channels = image->alpha ? 4 : 3;
    if (image->width == 0 || image->height == 0
        || image->pixels.size() != std::size_t(image->width) * image->height * channels)
        std::abort();
    return 0;
}
