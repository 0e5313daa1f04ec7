#pragma once

#include "Halvex/Platform/Media/ArtworkLoader.h"
#include <QImage>
#include <QObject>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QThreadPool;

namespace halvex {

// Covers from http and https (QNetworkAccessManager) or from a local file,
// never from any other scheme. At most `maxBytes` are read and a download
// gives up after the timeout (10 s); images larger than `maxSide` pixels a side are
// refused, and big ones are decoded scaled down to `decodedSide`. Decoding
// and file reads happen on a worker thread of the loader's own.
class NetworkArtworkLoader final : public ArtworkLoader {
    Q_OBJECT

public:
    static constexpr qint64 maxBytes = 5 * 1024 * 1024;
    static constexpr int defaultTimeoutMs = 10'000;
    static constexpr int maxSide = 8192;
    static constexpr int decodedSide = 600;

    explicit NetworkArtworkLoader(int timeoutMs = defaultTimeoutMs, QObject* parent = nullptr);
    ~NetworkArtworkLoader() override;

    void load(const QUrl& url, std::function<void(QImage)> done) override;

    // Decodes image data within the limits above; null when it is no image or too big.
    static QImage decode(const QByteArray& data);
    // Reads a regular local file of at most maxBytes without blocking on
    // anything that is not one; empty on failure.
    static QByteArray readFile(const QString& path);

private:
    void decodeLater(QByteArray data, std::function<void(QImage)> done);
    void readLater(QString path, std::function<void(QImage)> done);

    int m_timeoutMs;
    QNetworkAccessManager* m_network = nullptr; // made on the first download
    QThreadPool* m_pool;
};

} // namespace halvex
