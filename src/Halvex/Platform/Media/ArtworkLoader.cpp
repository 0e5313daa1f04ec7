/*
 * Turns the URL of a cover into an image of limited size, or a null image when it is refused or
 * fails. load() passes local files to readLater() and downloads http and https itself, giving the
 * bytes to decodeLater(); both work on a one-thread pool and post the result back to this object's
 * thread. Byte and side limits are checked more than once, because a size told in advance may be
 * absent or wrong. The destructor has to empty the pool before the object goes.
 */
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/NetworkArtworkLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace halvex {

namespace {
// What one decoded cover may take in memory, in megabytes.
constexpr int allocationLimitMb = 64;
} // namespace

NetworkArtworkLoader::NetworkArtworkLoader(int timeoutMs, QObject* parent)
    : ArtworkLoader(parent), m_timeoutMs(timeoutMs), m_pool(new QThreadPool(this))
{
    // With one worker, covers are decoded one at a time, so the memory for decoding does not add
    // up over several loads.
    m_pool->setMaxThreadCount(1);
}

NetworkArtworkLoader::~NetworkArtworkLoader()
{
    // No worker may post to this object once it is going.
    m_pool->clear();
    // clear() has dropped the jobs that had not started, so their callbacks do not run. The
    // running one is waited for, and a result it has posted but not delivered goes away with this
    // object.
    m_pool->waitForDone();
}

void NetworkArtworkLoader::load(const QUrl& url, std::function<void(QImage)> done)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("file") && url.isLocalFile()) {
        readLater(url.toLocalFile(), std::move(done));
        return;
    }
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        // Posted rather than called, so that done does not run inside load() even when the scheme
        // is refused at once.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed only to http and https, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Each abort() below ends in the finished signal with an error, so the time and size limits
    // all report through that one handler.
    QNetworkReply* reply = m_network->get(request);
    // The whole download, not only a stall, is limited in time.
    QTimer::singleShot(m_timeoutMs, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            reply->abort();
    });
    // Covers a body whose length was not announced, which the header check above lets through.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)]() mutable {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QString finalScheme = reply->url().scheme().toLower();
        // Success means exactly 200: a 204 or 206 is no network error, yet it does not bring a
        // whole cover.
        if (reply->error() != QNetworkReply::NoError || status.toInt() != 200
            || (finalScheme != QStringLiteral("http") && finalScheme != QStringLiteral("https"))) {
            done(QImage());
            return;
        }
        QByteArray data = reply->readAll();
        if (data.size() > maxBytes) {
            done(QImage());
            return;
        }
        decodeLater(std::move(data), std::move(done));
    });
}

void NetworkArtworkLoader::decodeLater(QByteArray data, std::function<void(QImage)> done)
{
    m_pool->start([this, data = std::move(data), done = std::move(done)]() mutable {
        QImage image = decode(data);
        // The worker does not call done itself; the queued call carries the image over to this
        // object's thread.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image = std::move(image)] { done(image); }, Qt::QueuedConnection);
    });
}

void NetworkArtworkLoader::readLater(QString path, std::function<void(QImage)> done)
{
    m_pool->start([this, path = std::move(path), done = std::move(done)]() mutable {
        QImage image = decode(readFile(path));
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image = std::move(image)] { done(image); }, Qt::QueuedConnection);
    });
}

QImage NetworkArtworkLoader::decode(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A size known from the header lets an oversized cover be refused before its pixels are
    // decoded. When the size is unknown, the check after read() does this instead.
    if (size.isValid()) {
        if (size.width() <= 0 || size.height() <= 0 || size.width() > maxSide || size.height() > maxSide)
            return {};
        // Scaling while reading can spare the full-size image. The box is square, so a quarter
        // turn by the auto-transform still fits: a 2:1 cover becomes decodedSide by half of it, or
        // the reverse.
        if (std::max(size.width(), size.height()) > decodedSide && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(size.scaled(decodedSide, decodedSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() > maxSide || image.height() > maxSide)
        return {};
    // Reached when the format cannot scale while reading or did not tell its size. Smaller covers
    // are not enlarged.
    if (std::max(image.width(), image.height()) > decodedSide)
        image = image.scaled(decodedSide, decodedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray NetworkArtworkLoader::readFile(const QString& path)
{
    // Non-blocking, so that a named pipe or a device cannot hold the worker.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray data;
    struct stat info { };
    // Asked of the open descriptor and not of the path, so the file examined is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        // The extra byte reveals a file that grew after fstat: exactly maxBytes is kept, while
        // maxBytes + 1 fills the buffer and is dropped whole.
        data.resize(static_cast<qsizetype>(maxBytes) + 1);
        qsizetype total = 0;
        bool failed = false;
        while (total < data.size()) {
            const ssize_t n = ::read(fd, data.data() + total, static_cast<size_t>(data.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            total += n;
        }
        // A read error also leaves nothing rather than a cut-off cover, and decode() makes a null
        // image of empty data.
        data.resize(failed || total > maxBytes ? 0 : total);
    }
    ::close(fd);
    return data;
}

std::unique_ptr<ArtworkLoader> ArtworkLoader::system()
{
    return std::make_unique<NetworkArtworkLoader>();
}

} // namespace halvex
