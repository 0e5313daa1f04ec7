/*
 * Checks thumbnails in two ways: made from picture files, and looked up in a desktop thumbnail
 * cache for a video. The loading tests depend on when the main thread's event loop runs, because a
 * finished picture is kept first and handed to its receiver only on a later turn of that loop. The
 * cache test builds its own cache folder, with PNG files whose text chunks name the video and its
 * modification time. All files live in temporary folders that go away with the test.
 */
#include "Halvex/Platform/Thumbnails.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Draws a white line on every 97th row over a plain colour. A failed save is reported here but
// does not stop the calling test.
QString bigPng(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    for (int y = 0; y < size.height(); y += 97)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, Qt::white);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST(Thumbnails, PictureCoversTheTileWithoutGrowing)
{
    QTemporaryDir dir;
    const QString path = bigPng(dir, QStringLiteral("wide.png"), QSize(3840, 2160));
    const QImage thumb = Thumbnails::picture(path, QSize(448, 288));
    // The width follows the height: 2160 -> 288 gives about 512 x 288, which covers 448 x 288.
    EXPECT_EQ(thumb.height(), 288);
    // 2160 / 288 is 7.5, and 3840 / 7.5 is 512; one pixel either way is left for rounding.
    EXPECT_NEAR(thumb.width(), 512, 1);
    const QString small = bigPng(dir, QStringLiteral("small.png"), QSize(100, 50));
    EXPECT_EQ(Thumbnails::picture(small, QSize(448, 288)).size(), QSize(100, 50));
    EXPECT_TRUE(Thumbnails::picture(dir.filePath(QStringLiteral("missing.png")), QSize(10, 10)).isNull());
}

TEST(Thumbnails, LargePngIsMadeOffTheMainThreadAndKeptByFile)
{
    const auto thumbnails = Thumbnails::system();
    QTemporaryDir dir;
    const QString path = bigPng(dir, QStringLiteral("Screenshot 4k.png"), QSize(3840, 2160));
    const QUrl url = QUrl::fromLocalFile(path);
    QObject receiver;

    QImage first;
    bool firstDone = false;
    // The callback writes to locals by reference, so the test must not go on to its end before the
    // callback has run.
    thumbnails->load(url, QSize(224, 144), &receiver, [&](const QImage& image) {
        first = image;
        firstDone = true;
    });
    // While this thread only waits, without running its event loop, the
    // picture gets made: so it is made on another thread.
    QDeadlineTimer deadline(20'000);
    // Must not run the event loop: that would deliver the callback and spoil the check of
    // firstDone below.
    while (thumbnails->kept(url).isNull() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_FALSE(thumbnails->kept(url).isNull());
    EXPECT_FALSE(firstDone); // handed over on the main loop's next turn
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    ASSERT_FALSE(first.isNull());
    // The scaled picture has to cover the tile's width, yet be smaller than the source.
    EXPECT_GE(first.width(), 224);
    EXPECT_LT(first.width(), 3840);

    // A later call, at another size, answers at once with the same picture.
    QImage second;
    thumbnails->load(url, QSize(148, 92), &receiver, [&](const QImage& image) { second = image; });
    // Equal cache keys mean that both images share the same data, so nothing was decoded again.
    // There is no wait before this check, so the callback must have run inside load().
    EXPECT_EQ(second.cacheKey(), first.cacheKey());
}

TEST(Thumbnails, AFailureIsTriedAgainAndAGoneReceiverHearsNothing)
{
    const auto thumbnails = Thumbnails::system();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Screenshot later.png"));
    QObject receiver;
    bool done = false;
    QImage result;
    // The file does not exist yet, so the callback gets a null image.
    thumbnails->load(QUrl::fromLocalFile(path), QSize(224, 144), &receiver, [&](const QImage& image) {
        result = image;
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(result.isNull());

    bigPng(dir, QStringLiteral("Screenshot later.png"), QSize(400, 300));
    done = false;
    // Same path as before: a failure that had been kept would give the null image again.
    thumbnails->load(QUrl::fromLocalFile(path), QSize(224, 144), &receiver, [&](const QImage& image) {
        result = image;
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isNull());

    auto gone = std::make_unique<QObject>();
    const QString other = bigPng(dir, QStringLiteral("Screenshot other.png"), QSize(400, 300));
    bool heard = false;
    thumbnails->load(QUrl::fromLocalFile(other), QSize(224, 144), gone.get(), [&](const QImage&) { heard = true; });
    // Destroyed before the event loop turns again, so the result cannot have been delivered yet.
    gone.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000)); // the worker has handed its result over
    // Delivers whatever the worker posted to this thread, so a callback that was still due would
    // run now.
    QCoreApplication::sendPostedEvents();
    // Shows that the picture was really made, so the silence checked next does not come from a
    // failed load.
    EXPECT_FALSE(thumbnails->kept(QUrl::fromLocalFile(other)).isNull());
    EXPECT_FALSE(heard);
}

// The CRC-32 that ends a PNG chunk, worked out bit by bit. The subtraction gives a mask of all
// ones when the lowest bit is set and zero otherwise, so the constant is mixed in only for a set
// bit.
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

// PNG stores its lengths and checksums with the highest byte first.
QByteArray bigEndian(quint32 value)
{
    const char bytes[] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    return QByteArray(bytes, 4);
}

// The picture as a PNG file with tEXt chunks after its header, as thumbnailers write them.
QByteArray withTexts(const QImage& image, const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    QByteArray png = buffer.data();
    QByteArray chunks;
    for (const auto& [key, value] : texts) {
        const QByteArray body = "tEXt" + key + '\0' + value;
        // The length leaves out the four bytes of the chunk type, while the checksum covers them:
        // "Thumb::MTime", its zero byte and ten digits make a body of 27 bytes and a length of 23.
        chunks += bigEndian(quint32(body.size() - 4)) + body + bigEndian(crc32(body));
    }
    // Offset 33: the signature takes 8 bytes, then IHDR has 8 for length and type, 13 of data and
    // 4 of checksum.
    png.insert(8 + 8 + 13 + 4, chunks); // signature, then the IHDR chunk
    return png;
}

TEST(Thumbnails, VideosUseTheDesktopsFreshCachedThumbnail)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("Screen Recording a&b (1).mp4"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a video");
    file.close();
    // Read after the file is closed, so that no later write changes the time the thumbnails are
    // stamped with.
    const qint64 mtime = QFileInfo(video).lastModified().toSecsSinceEpoch();

    const QString cache = dir.filePath(QStringLiteral("thumbnails"));
    // The file name in the cache is the MD5 of this URI, so the escaping must match byte for byte:
    // the space becomes %20, while & and the brackets stay as they are.
    const QByteArray uri = "file://" + QUrl::toPercentEncoding(video, "/!$&'()*+,:=@~");
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(uri.contains("a&b%20(1).mp4"));

    // Writing to the same folder again replaces the earlier thumbnail, which is how the stale one
    // is made below.
    const auto writeThumb = [&](const char* folder, int side, qint64 stamp) {
        QDir().mkpath(cache + u'/' + QLatin1String(folder));
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::green);
        QFile out(cache + u'/' + QLatin1String(folder) + u'/' + name + QStringLiteral(".png"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(withTexts(image, { { "Thumb::URI", uri }, { "Thumb::MTime", QByteArray::number(stamp) } }));
    };

    EXPECT_TRUE(Thumbnails::cached(video, QSize(448, 288), cache).isNull());
    writeThumb("normal", 128, mtime);
    EXPECT_EQ(Thumbnails::cached(video, QSize(448, 288), cache).width(), 128); // the only one there is
    writeThumb("x-large", 512, mtime);
    writeThumb("xx-large", 1024, mtime);
    EXPECT_EQ(Thumbnails::cached(video, QSize(448, 288), cache).width(), 512); // the smallest large enough
    writeThumb("x-large", 512, mtime - 10); // stale: made before the file last changed
    // The 512 picture would still be large enough, but its stamp no longer matches the video, so
    // the next larger one is taken.
    EXPECT_EQ(Thumbnails::cached(video, QSize(448, 288), cache).width(), 1024);
}

} // namespace
} // namespace halvex
