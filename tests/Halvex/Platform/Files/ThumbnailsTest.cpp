#include "Halvex/Platform/Files/Thumbnails.h"

#include "Halvex/Platform/DesktopSession.h"
#include "support/PipeWatchdog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cstring>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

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
    thumbnails->load(url, QSize(224, 144), &receiver, [&](const QImage& image) {
        first = image;
        firstDone = true;
    });
    // While this thread only waits, without running its event loop, the
    // picture gets made: so it is made on another thread.
    QDeadlineTimer deadline(20'000);
    while (thumbnails->kept(url).isNull() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_FALSE(thumbnails->kept(url).isNull());
    EXPECT_FALSE(firstDone); // handed over on the main loop's next turn
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    ASSERT_FALSE(first.isNull());
    EXPECT_GE(first.width(), 224);
    EXPECT_LT(first.width(), 3840);

    // A later call, at another size, answers at once with the same picture.
    QImage second;
    thumbnails->load(url, QSize(148, 92), &receiver, [&](const QImage& image) { second = image; });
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
    thumbnails->load(QUrl::fromLocalFile(path), QSize(224, 144), &receiver, [&](const QImage& image) {
        result = image;
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(result.isNull());

    bigPng(dir, QStringLiteral("Screenshot later.png"), QSize(400, 300));
    done = false;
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
    gone.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000)); // the worker has handed its result over
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(thumbnails->kept(QUrl::fromLocalFile(other)).isNull());
    EXPECT_FALSE(heard);
}

quint32 chunkCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
        chunks += bigEndian(quint32(body.size() - 4)) + body + bigEndian(chunkCrc(body));
    }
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
    const qint64 mtime = QFileInfo(video).lastModified().toSecsSinceEpoch();

    const QString cache = dir.filePath(QStringLiteral("thumbnails"));
    const QByteArray uri = "file://" + QUrl::toPercentEncoding(video, "/!$&'()*+,:=@~");
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(uri.contains("a&b%20(1).mp4"));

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
    EXPECT_EQ(Thumbnails::cached(video, QSize(448, 288), cache).width(), 1024);
}

// Named like screenshots: a named pipe (opening it would wait for a writer
// for ever), a link to /dev/zero (it never ends) and a sparse file of 1 GiB.
// None is read: each gets the placeholder at once, and no worker is left
// waiting. The desktop's cached thumbnail of a video is read the same way.
TEST(Thumbnails, OnlyRegularFilesWithinTheBoundAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("Screenshot pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("Screenshot zero.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString sparse = dir.filePath(QStringLiteral("Screenshot sparse.png"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    test::PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());

    const auto thumbnails = Thumbnails::system();
    QObject receiver;
    int answers = 0;
    for (const QString& path : { fifo, zero, sparse }) {
        thumbnails->load(QUrl::fromLocalFile(path), QSize(224, 144), &receiver, [&, path](const QImage& image) {
            EXPECT_TRUE(image.isNull()) << path.toStdString();
            ++answers;
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return answers == 3; }, 20'000));
    EXPECT_TRUE(Thumbnails::wholePicture(zero).isNull());
    EXPECT_TRUE(Thumbnails::wholePicture(fifo).isNull());
    EXPECT_TRUE(Thumbnails::picture(sparse, QSize()).isNull());

    // A pipe where the desktop keeps a video's thumbnail.
    const QString video = dir.filePath(QStringLiteral("Screen Recording.mp4"));
    {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray uri = "file://" + QUrl::toPercentEncoding(video, "/!$&'()*+,:=@~");
    const QString cache = dir.filePath(QStringLiteral("thumbnails"));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/large")));
    const QString cachedPipe = cache + QStringLiteral("/large/")
        + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(cachedPipe).constData(), 0600), 0);
    {
        test::PipeWatchdog cacheWatchdog(QFile::encodeName(cachedPipe).toStdString());
        EXPECT_TRUE(Thumbnails::cached(video, QSize(224, 144), cache).isNull());
        cacheWatchdog.returned();
        EXPECT_FALSE(cacheWatchdog.rescued());
    }

    watchdog.returned();
    EXPECT_FALSE(watchdog.rescued());
}

// Peak resident memory of this process, and its present one, in bytes.
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Eight pictures of 16000 x 16000 grey pixels, a few hundred KB each on disk
// and 256 MB each when inflated whole, and eight of 2100 x 2100 pixels of 16
// bits a sample (35 MB each, decoded whole by Qt's reader), made into
// thumbnails side by side: the process's resident memory grows by no more
// than the decode budget. (Measured by the peak the kernel records, reset
// first; nothing is timed.)
TEST(Thumbnails, LargePicturesDecodedSideBySideStayWithinTheMemoryBound)
{
    QTemporaryDir dir;
    const QString grey = dir.filePath(QStringLiteral("Screenshot grey.png"));
    {
        QImage image(16000, 16000, QImage::Format_Grayscale8);
        image.fill(90);
        for (int y = 0; y < image.height(); y += 509)
            std::memset(image.scanLine(y), 250, std::size_t(image.bytesPerLine()));
        ASSERT_TRUE(image.save(grey, "PNG", 0)); // the strongest compression
    }
    ASSERT_LT(QFileInfo(grey).size(), qint64(2) << 20);
    const QString deep = dir.filePath(QStringLiteral("Screenshot deep.png"));
    {
        QImage image(2100, 2100, QImage::Format_RGBA64);
        image.fill(QColor(20, 40, 60));
        ASSERT_TRUE(image.save(deep, "PNG", 0));
    }
    QList<QUrl> files;
    for (int i = 0; i < 8; ++i) {
        for (const QString& original : { grey, deep }) {
            const QString copy = original.chopped(4) + QString::number(i) + QStringLiteral(".png");
            ASSERT_TRUE(QFile::copy(original, copy));
            files << QUrl::fromLocalFile(copy);
        }
    }

    // Writing 5 resets the peak to the present size.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        ASSERT_EQ(clear.write("5"), 1);
    }
    const qint64 before = statusBytes("VmRSS:");
    ASSERT_GT(before, 0);

    const auto thumbnails = Thumbnails::system();
    QObject receiver;
    int made = 0;
    for (const QUrl& file : files)
        thumbnails->load(file, QSize(224, 144), &receiver, [&](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            EXPECT_LT(image.width(), 1000);
            ++made;
        });
    ASSERT_TRUE(test::waitUntil([&] { return made == int(files.size()); }, 120'000));
    const qint64 grown = statusBytes("VmHWM:") - before;
    EXPECT_LT(grown, Thumbnails::decodeBudgetBytes) << grown / (1 << 20) << " MB";
}

} // namespace
} // namespace halvex
