/*
 * Shrinks a PNG straight from its bytes, averaging whole blocks of pixels instead of building the
 * full-size image first. The chunks are walked to collect the header and the compressed data,
 * which is inflated in one go; rows are then unfiltered in order and summed into output pixels. It
 * handles only 8-bit, non-interlaced grey or RGB pictures, with or without alpha. A null image
 * means the file was not handled, be it damaged, too large or of another kind.
 */
#include "Halvex/Platform/PngThumbnail.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace halvex {

namespace {

constexpr std::uint64_t maxSamples = 1ull << 28; // a picture larger than this goes to Qt's reader

// PNG stores numbers with the highest byte first: 00 00 01 2C is 300. Four bytes must be readable
// at `p`.
std::uint32_t bigEndian(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Also the bytes per pixel, since only 8-bit samples are accepted.
    int channels = 0; // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
};

// Undoes one row's filter in place; `up` is the row above (zeros for the first).
bool unfilter(unsigned char filter, unsigned char* row, const unsigned char* up, std::size_t length, int bpp)
{
    const std::size_t b = std::size_t(bpp);
    switch (filter) {
    case 0:
        return true;
    case 1:
        // Works forwards, so the left neighbour is already restored. The first pixel has none and
        // stays as it is. Sums wrap at 256, as the filter requires.
        for (std::size_t i = b; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + row[i - b]);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + up[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < b && i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + up[i] / 2);
        // The sum is halved at full width, before it is cut to a byte: 200 and 101 give 150.
        for (std::size_t i = b; i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + (unsigned(row[i - b]) + up[i]) / 2);
        return true;
    case 4:
        for (std::size_t i = 0; i < b && i < length; ++i)
            row[i] = static_cast<unsigned char>(row[i] + up[i]);
        // Picks whichever of left, up and upper left is nearest to left + up - upper left; ties go
        // in that order. With 100, 120 and 110 the estimate is 110, so the upper left is used.
        for (std::size_t i = b; i < length; ++i) {
            const int a = row[i - b], c = up[i - b], u = up[i];
            const int p = a + u - c;
            const int pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? u : c);
            row[i] = static_cast<unsigned char>(row[i] + predicted);
        }
        return true;
    default:
        return false;
    }
}

} // namespace

QImage reducedPng(const QByteArray& file, QSize pixels)
{
    const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
    const std::size_t size = std::size_t(file.size());
    static const unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // 25 bytes is a whole IHDR chunk: length, type, 13 bytes of data and checksum. An empty target
    // size would lead to a division by zero below.
    if (size < 8 + 25 || std::memcmp(data, signature, 8) != 0 || pixels.isEmpty())
        return {};

    // The header, then every IDAT chunk in order.
    Header header;
    std::vector<unsigned char> compressed;
    bool seenHeader = false;
    bool ended = false;
    for (std::size_t pos = 8; pos + 12 <= size;) {
        const std::uint32_t length = bigEndian(data + pos);
        // The loop condition guarantees 12 bytes for length, type and checksum, so the subtraction
        // cannot wrap. A body running past the end of the file is refused.
        if (length > size - pos - 12)
            return {};
        const unsigned char* type = data + pos + 4;
        const unsigned char* body = data + pos + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || seenHeader)
                return {};
            header.width = bigEndian(body);
            header.height = bigEndian(body + 4);
            const int depth = body[8], colour = body[9], interlace = body[12];
            if (depth != 8 || interlace != 0 || body[10] != 0 || body[11] != 0)
                return {};
            switch (colour) {
            case 0:
                header.channels = 1;
                break;
            case 4:
                header.channels = 2;
                break;
            case 2:
                header.channels = 3;
                break;
            case 6:
                header.channels = 4;
                break;
            default:
                return {}; // palettes go to Qt's reader
            }
            seenHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!seenHeader)
                return {};
            compressed.insert(compressed.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        // Chunks of other types are stepped over by their length.
        pos += 12 + std::size_t(length);
    }
    // A file that stops before IEND is refused, even if it holds some picture data.
    if (!seenHeader || !ended || compressed.empty() || header.width == 0 || header.height == 0
        || std::uint64_t(header.width) * header.height * header.channels > maxSamples)
        return {};

    const int bpp = header.channels;
    const std::size_t rowLength = std::size_t(header.width) * std::size_t(bpp);
    const std::size_t stride = rowLength + 1; // the filter byte first
    std::vector<unsigned char> raw(stride * header.height);
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    // Without a place for the actual size, libdeflate succeeds only if the output fills `raw`
    // exactly, so too few or too many rows fail here.
    if (!decompressor
        || libdeflate_zlib_decompress(
               decompressor.get(), compressed.data(), compressed.size(), raw.data(), raw.size(), nullptr)
            != LIBDEFLATE_SUCCESS)
        return {};
    compressed = {};

    // The whole factor k: each output pixel averages a k x k block, and the
    // result still covers `pixels`.
    const double fit = std::min(double(header.width) / pixels.width(), double(header.height) / pixels.height());
    // Rounded down so the result is not smaller than asked: 1920 x 1080 for 400 x 300 gives
    // min(4.8, 3.6), so k = 3 and 640 x 360. A picture smaller than the target keeps its size.
    const std::uint32_t k = std::max<std::uint32_t>(1, std::uint32_t(fit));
    // Columns that do not fill a block are dropped: 1000 wide with k = 3 gives 333, and the last
    // column is unused.
    const std::uint32_t outWidth = header.width / k;
    const std::uint32_t outHeight = header.height / k;
    if (outWidth == 0 || outHeight == 0)
        return {};
    const bool alpha = bpp == 2 || bpp == 4;
    QImage out(int(outWidth), int(outHeight), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (out.isNull())
        return {};

    const std::vector<unsigned char> zeros(rowLength, 0);
    // Four running sums for each output pixel: red or grey, green, blue, alpha.
    std::vector<std::uint32_t> sums(std::size_t(outWidth) * 4, 0);
    const std::uint32_t area = k * k;
    const int outChannels = alpha ? 4 : 3;
    // Rows past the last whole block are left out: nothing below needs them.
    for (std::uint32_t y = 0; y < outHeight * k; ++y) {
        unsigned char* row = raw.data() + std::size_t(y) * stride;
        // Points past the filter byte of the row above, which has been unfiltered already; rows
        // cannot be skipped or reordered.
        const unsigned char* up = y == 0 ? zeros.data() : raw.data() + std::size_t(y - 1) * stride + 1;
        if (!unfilter(row[0], row + 1, up, rowLength, bpp))
            return {};
        const unsigned char* px = row + 1;
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            std::uint32_t* s = &sums[std::size_t(x) * 4];
            for (std::uint32_t j = 0; j < k; ++j, px += bpp) {
                if (bpp <= 2) {
                    s[0] += px[0];
                    s[3] += bpp == 2 ? px[1] : 255;
                } else {
                    s[0] += px[0];
                    s[1] += px[1];
                    s[2] += px[2];
                    // Without alpha every pixel counts as opaque, so the average comes out at 255.
                    s[3] += bpp == 4 ? px[3] : 255;
                }
            }
        }
        if ((y + 1) % k != 0)
            continue;
        // Fetched for each line because QImage may pad its lines.
        unsigned char* line = out.scanLine(int(y / k));
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            std::uint32_t* s = &sums[std::size_t(x) * 4];
            if (bpp <= 2)
                s[1] = s[2] = s[0];
            // Adding half the area rounds to nearest: with k = 2, a sum of 10 gives (10 + 2) / 4 =
            // 3.
            for (int c = 0; c < outChannels; ++c)
                line[std::size_t(x) * outChannels + c] = static_cast<unsigned char>((s[c] + area / 2) / area);
            // Cleared so that the next block starts from zero.
            std::fill(s, s + 4, 0u);
        }
    }
    return out;
}

} // namespace halvex
