#include "Halvex/Platform/Files/Thumbnails.h"

#include "Halvex/Platform/Files/PngThumbnail.h"

#include "HalvexCore/Clips/PngReduction.h"
#include "HalvexCore/Clips/ScreenshotScan.h"
#include "HalvexCore/Foundation/FileIO.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include <unistd.h>

namespace halvex {

namespace {

// The file type's icon centred on a clear picture of `pixels`; main thread only.
QImage typeIcon(const QString& path, QSize pixels)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull() || pixels.isEmpty())
        return {};
    const int side = std::min(pixels.width(), pixels.height()) / 2;
    const QPixmap pixmap = icon.pixmap(QSize(side, side));
    if (pixmap.isNull())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect target((pixels.width() - side) / 2, (pixels.height() - side) / 2, side, side);
    painter.drawPixmap(target, pixmap);
    return image;
}

// Opens a file for a picture through the one check for files the program did
// not write: a regular file of at most `maxBytes`, or none.
std::unique_ptr<QFile> openPicture(const QString& path, qint64 maxBytes)
{
    FileIO::OpenResult opened = FileIO::openRegular(QFile::encodeName(path).toStdString(), std::uint64_t(maxBytes));
    if (opened.status != FileIO::ReadStatus::ok)
        return nullptr;
    auto file = std::make_unique<QFile>();
    const int fd = opened.file.release();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The memory shared by the decodes in flight: a decode takes its estimate
// before it starts, waiting while others hold too much, and gives it back
// when it ends.
class DecodeBudget {
public:
    class Share {
    public:
        Share() = default;
        Share(DecodeBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) { }
        Share(Share&& other) noexcept : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(other.m_bytes) { }
        Share& operator=(Share&&) = delete;
        ~Share()
        {
            if (m_budget)
                m_budget->give(m_bytes);
        }
        explicit operator bool() const { return m_budget != nullptr; }

    private:
        DecodeBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    static DecodeBudget& shared()
    {
        static DecodeBudget budget(Thumbnails::decodeBudgetBytes);
        return budget;
    }

    // An empty share (at once) when `bytes` is more than the whole budget.
    Share take(qint64 bytes)
    {
        if (bytes > m_total)
            return {};
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return m_used + bytes <= m_total; });
        m_used += bytes;
        return Share(this, bytes);
    }

private:
    explicit DecodeBudget(qint64 total) : m_total(total) { }
    void give(qint64 bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        m_freed.notify_all();
    }

    const qint64 m_total;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_used = 0;
};

// The size a reader's picture is decoded at to cover `pixels` (its stored size
// for an empty `pixels`), set on the reader; invalid when the file does not say.
QSize decodedSize(QImageReader& reader, QSize pixels)
{
    const QSize stored = reader.size();
    if (!stored.isValid() || pixels.isEmpty())
        return stored;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    const double factor = std::max(double(pixels.width()) / shown.width(), double(pixels.height()) / shown.height());
    if (factor >= 1.0)
        return stored;
    const QSize scaled(
        std::max(1, int(std::ceil(stored.width() * factor))), std::max(1, int(std::ceil(stored.height() * factor))));
    reader.setScaledSize(scaled);
    return scaled;
}

// Decodes `file` with Qt's readers, within the shared budget. The whole
// picture is counted, as most readers decode it whole before scaling; one
// whose size cannot be learnt first is counted as the whole budget.
QImage decodeWithin(QFile& file, QSize pixels, const char* format = nullptr)
{
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QSize target = decodedSize(reader, pixels);
    const bool scalesWhileDecoding
        = reader.supportsOption(QImageIOHandler::ScaledSize) && target != stored && reader.format() == "jpeg";
    // The decoded picture at its format's depth (at least 32 bits a pixel,
    // as most come out), and once more for a conversion or the scaling
    // beside it; a JPEG scaled while decoding comes out at most twice as
    // wide and high as asked before its last scaling.
    const QSize counted = scalesWhileDecoding ? target : stored;
    const qint64 depth = std::max(4, QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel() / 8);
    const qint64 perPixel = 2 * depth * (scalesWhileDecoding ? 4 : 1);
    const qint64 pixelBytes = counted.isValid() ? qint64(counted.width()) * counted.height() * perPixel : 0;
    const qint64 cost = counted.isValid() ? file.size() + pixelBytes : Thumbnails::decodeBudgetBytes;
    const DecodeBudget::Share share = DecodeBudget::shared().take(cost);
    if (!share)
        return {};
    return reader.read();
}

// The tEXt and uncompressed iTXt entries of a PNG file, read up to its first
// image data. (Qt's reader cuts keys at their first colon, and the keys of
// the thumbnail cache are "Thumb::URI" and "Thumb::MTime".)
QHash<QByteArray, QByteArray> pngTexts(QIODevice& file)
{
    QHash<QByteArray, QByteArray> texts;
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return texts;
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            break;
        const quint32 length = (quint32(uchar(head[0])) << 24) | (quint32(uchar(head[1])) << 16)
            | (quint32(uchar(head[2])) << 8) | quint32(uchar(head[3]));
        const QByteArray type = head.mid(4, 4);
        if (type == "IDAT" || type == "IEND" || length > (1u << 20))
            break;
        const QByteArray body = file.read(length);
        if (body.size() != qsizetype(length) || file.read(4).size() != 4) // the CRC
            break;
        const qsizetype nul = body.indexOf('\0');
        if (nul <= 0)
            continue;
        const QByteArray key = body.left(nul);
        if (type == "tEXt") {
            texts.insert(key, body.mid(nul + 1));
        } else if (type == "iTXt" && body.size() > nul + 2 && body[nul + 1] == 0) {
            // Uncompressed: key, flag, method, language\0, translated key\0, text.
            const qsizetype language = body.indexOf('\0', nul + 3);
            const qsizetype translated = language < 0 ? -1 : body.indexOf('\0', language + 1);
            if (translated >= 0)
                texts.insert(key, body.mid(translated + 1));
        }
    }
    return texts;
}

class PooledThumbnails final : public Thumbnails {
public:
    void load(const QUrl& file, QSize size, QObject* context, Done done) override
    {
        const QString key = file.toString();
        {
            QMutexLocker lock(&m_kept->mutex);
            const auto it = m_kept->images.constFind(key);
            if (it != m_kept->images.constEnd()) {
                done(*it);
                return;
            }
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal scale = screen ? screen->devicePixelRatio() : 2.0;
        const QSize pixels(qRound(size.width() * scale), qRound(size.height() * scale));
        const QString path = file.toLocalFile();
        const bool video = ScreenshotScan::isRecording(path);
        const QString cacheFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                        .filePath(QStringLiteral("thumbnails"));
        QPointer<QObject> receiver(context);

        QThreadPool::globalInstance()->start(
            [kept = m_kept, key, path, video, pixels, cacheFolder, receiver, done = std::move(done)] {
                QImage image = video ? cached(path, pixels, cacheFolder) : picture(path, pixels);
                if (!image.isNull()) {
                    QMutexLocker lock(&kept->mutex);
                    image = *kept->images.insert(key, image);
                }
                // Back on the main thread, where the receiver lives and icons can be drawn.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [receiver, done, image, video, path, pixels] {
                        if (!receiver)
                            return;
                        done(image.isNull() && video ? typeIcon(path, pixels) : image);
                    },
                    Qt::QueuedConnection);
            });
    }

    QImage kept(const QUrl& file) const override
    {
        QMutexLocker lock(&m_kept->mutex);
        return m_kept->images.value(file.toString());
    }

private:
    // Shared with the workers, which may finish after this object is gone.
    struct Kept {
        QMutex mutex;
        QHash<QString, QImage> images;
    };
    std::shared_ptr<Kept> m_kept = std::make_shared<Kept>();
};

class ImmediateThumbnails final : public Thumbnails {
public:
    void load(const QUrl& file, QSize size, QObject*, Done done) override
    {
        const QString path = file.toLocalFile();
        const QSize pixels = size * 2;
        const bool video = ScreenshotScan::isRecording(path);
        const QString cacheFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                        .filePath(QStringLiteral("thumbnails"));
        const QImage image = video ? cached(path, pixels, cacheFolder) : picture(path, pixels);
        done(image.isNull() && video ? typeIcon(path, pixels) : image);
    }
    QImage kept(const QUrl&) const override { return {}; }
};

} // namespace

std::unique_ptr<Thumbnails> Thumbnails::immediate()
{
    return std::make_unique<ImmediateThumbnails>();
}

std::unique_ptr<Thumbnails> Thumbnails::system()
{
    return std::make_unique<PooledThumbnails>();
}

QImage Thumbnails::picture(const QString& path, QSize pixels)
{
    const std::unique_ptr<QFile> file = openPicture(path, maxPictureBytes);
    if (!file)
        return {};
    if (!pixels.isEmpty()) {
        const QByteArray head = file->peek(33);
        const std::optional<std::uint64_t> working = PngReduction::workingBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())),
            std::uint32_t(pixels.width()), std::uint32_t(pixels.height()));
        if (working) {
            // The file, what the reduction works in, and the picture handed on.
            const qint64 cost = file->size() + qint64(*working) * 2;
            const DecodeBudget::Share share = DecodeBudget::shared().take(cost);
            if (!share)
                return {};
            const QImage reduced = reducedPng(file->read(file->size()), pixels);
            if (!reduced.isNull()) {
                const double factor
                    = std::max(double(pixels.width()) / reduced.width(), double(pixels.height()) / reduced.height());
                if (factor >= 1.0)
                    return reduced;
                return reduced.scaled(std::max(1, int(std::ceil(reduced.width() * factor))),
                    std::max(1, int(std::ceil(reduced.height() * factor))), Qt::IgnoreAspectRatio,
                    Qt::SmoothTransformation);
            }
            if (!file->seek(0))
                return {};
        }
    }
    return decodeWithin(*file, pixels);
}

QImage Thumbnails::wholePicture(const QString& path)
{
    const std::unique_ptr<QFile> file = openPicture(path, maxPictureBytes);
    return file ? decodeWithin(*file, QSize()) : QImage();
}

QImage Thumbnails::cached(const QString& path, QSize pixels, const QString& cacheFolder)
{
    // The cache names a thumbnail by the MD5 of the file's URI, escaped as GLib does.
    const QByteArray uri = "file://" + QUrl::toPercentEncoding(path, "/!$&'()*+,:=@~");
    const QString name
        = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QByteArray mtime = QByteArray::number(info.lastModified().toSecsSinceEpoch());

    struct Size {
        const char* folder;
        int pixels;
    };
    static constexpr Size sizes[] = { { "normal", 128 }, { "large", 256 }, { "x-large", 512 }, { "xx-large", 1024 } };
    const int wanted = std::max(pixels.width(), pixels.height());
    // The smallest one that is large enough, then the others from large to small.
    std::vector<Size> order;
    for (const Size& s : sizes)
        if (s.pixels >= wanted)
            order.push_back(s);
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it)
        if (it->pixels < wanted)
            order.push_back(*it);

    for (const Size& s : order) {
        const std::unique_ptr<QFile> file
            = openPicture(QDir(cacheFolder).filePath(QLatin1String(s.folder) + u'/' + name), maxPictureBytes);
        if (!file || pngTexts(*file).value("Thumb::MTime") != mtime || !file->seek(0))
            continue;
        const QImage image = decodeWithin(*file, QSize(), "png");
        if (!image.isNull())
            return image;
    }
    return {};
}

} // namespace halvex
