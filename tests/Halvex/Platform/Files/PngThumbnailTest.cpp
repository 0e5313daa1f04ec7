#include "Halvex/Platform/Files/PngThumbnail.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace halvex {
namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    const char bytes[] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    return QByteArray(bytes, 4);
}

QByteArray chunk(const char* type, const QByteArray& body)
{
    const QByteArray typed = QByteArray(type) + body;
    return be32(quint32(body.size())) + typed + be32(crc32(typed));
}

// The sample of channel `c` at (x, y) of the test picture.
uchar sample(int x, int y, int c)
{
    return uchar((x * 37 + y * 91 + c * 53 + (x * y) % 17) & 0xff);
}

uchar predict(int filter, uchar a, uchar b, uchar c)
{
    switch (filter) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return uchar((unsigned(a) + b) / 2);
    case 4: {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    }
    default:
        return 0;
    }
}

// A PNG of the test picture with `channels` samples per pixel; row y uses
// filter y % 5, so every filter is exercised.
QByteArray makePng(int width, int height, int channels, int colourType)
{
    QByteArray raw;
    std::vector<uchar> previous(std::size_t(width * channels), 0);
    for (int y = 0; y < height; ++y) {
        const int filter = y % 5;
        raw.append(char(filter));
        std::vector<uchar> row(std::size_t(width * channels));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                row[std::size_t(x * channels + c)] = sample(x, y, c);
        for (int i = 0; i < width * channels; ++i) {
            const uchar a = i >= channels ? row[std::size_t(i - channels)] : 0;
            const uchar b = previous[std::size_t(i)];
            const uchar c = i >= channels ? previous[std::size_t(i - channels)] : 0;
            raw.append(char(uchar(row[std::size_t(i)] - predict(filter, a, b, c))));
        }
        previous = row;
    }
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header.append(char(8)).append(char(colourType)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(raw).mid(4))
        + chunk("IEND", {});
}

struct Kind {
    int colourType;
    int channels;
};

class PngKinds : public ::testing::TestWithParam<Kind> { };

TEST_P(PngKinds, FullSizeMatchesEverySample)
{
    const auto [colourType, channels] = GetParam();
    const QImage image = reducedPng(makePng(13, 11, channels, colourType), QSize(13, 11));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(13, 11));
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            const QColor got = image.pixelColor(x, y);
            const int grey = sample(x, y, 0);
            const bool colour = channels >= 3;
            EXPECT_EQ(got.red(), grey);
            EXPECT_EQ(got.green(), colour ? sample(x, y, 1) : grey);
            EXPECT_EQ(got.blue(), colour ? sample(x, y, 2) : grey);
            const int alpha = channels == 4 ? sample(x, y, 3) : channels == 2 ? sample(x, y, 1) : 255;
            EXPECT_EQ(got.alpha(), alpha);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PngKinds, ::testing::Values(Kind{ 0, 1 }, Kind{ 4, 2 }, Kind{ 2, 3 }, Kind{ 6, 4 }));

TEST(PngThumbnail, AveragesBlocksThatStillCoverTheSize)
{
    // 40 x 30 for at least 13 x 9: k = min(40/13, 30/9) = 3, giving 13 x 10.
    const QImage image = reducedPng(makePng(40, 30, 3, 2), QSize(13, 9));
    ASSERT_EQ(image.size(), QSize(13, 10));
    int sum = 0;
    for (int y = 3; y < 6; ++y)
        for (int x = 6; x < 9; ++x)
            sum += sample(x, y, 1);
    EXPECT_EQ(image.pixelColor(2, 1).green(), (sum + 4) / 9);
}

TEST(PngThumbnail, LeavesOtherAndDamagedFilesToQt)
{
    const QByteArray good = makePng(8, 8, 3, 2);
    ASSERT_FALSE(reducedPng(good, QSize(8, 8)).isNull());
    EXPECT_TRUE(reducedPng({}, QSize(8, 8)).isNull());
    EXPECT_TRUE(reducedPng(good.left(good.size() - 20), QSize(8, 8)).isNull()); // cut short
    EXPECT_TRUE(reducedPng(good, QSize()).isNull());

    QByteArray badFilter = good;
    // The first filter byte sits after the zlib header of the image data; damage the data instead.
    badFilter[8 + 25 + 8 + 4] = char(0xff);
    EXPECT_TRUE(reducedPng(badFilter, QSize(8, 8)).isNull());

    QByteArray hugeLength = good;
    hugeLength.replace(8 + 25, 4, be32(0x7fffffff));
    EXPECT_TRUE(reducedPng(hugeLength, QSize(8, 8)).isNull());

    // Image data that ends early, in a file whose chunks are whole.
    const QByteArray cut
        = good.left(8 + 25) + chunk("IDAT", qCompress(QByteArray(8 * 25 / 2, '\0')).mid(4)) + chunk("IEND", {});
    EXPECT_TRUE(reducedPng(cut, QSize(8, 8)).isNull());

    // A header that lies about the size: more pixels than the data can give
    // (refused before anything that large is allocated), and more than any
    // screenshot has.
    for (const auto& [width, height] : { std::pair{ 8000u, 8000u }, std::pair{ 70'000u, 70'000u } }) {
        QByteArray lying = good;
        lying.replace(8 + 8, 8, be32(width) + be32(height));
        EXPECT_TRUE(reducedPng(lying, QSize(8, 8)).isNull()) << width;
    }

    // A palette picture, 16 bits per sample and an interlaced one go to Qt's reader.
    QImage palette(8, 8, QImage::Format_Indexed8);
    palette.setColorTable({ qRgb(0, 0, 0), qRgb(255, 0, 0) });
    palette.fill(1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    palette.save(&buffer, "png");
    EXPECT_TRUE(reducedPng(buffer.data(), QSize(8, 8)).isNull());
    QByteArray deep = good;
    deep[8 + 8 + 8] = char(16);
    EXPECT_TRUE(reducedPng(deep, QSize(8, 8)).isNull());

    // A picture as large as Qt's own writer makes it decodes the same way.
    QImage written(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            written.setPixel(x, y, qRgb(sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)));
    QBuffer qtPng;
    qtPng.open(QIODevice::WriteOnly);
    written.save(&qtPng, "png");
    const QImage read = reducedPng(qtPng.data(), QSize(300, 200));
    ASSERT_EQ(read.size(), QSize(300, 200));
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), written);
}

} // namespace
} // namespace halvex
