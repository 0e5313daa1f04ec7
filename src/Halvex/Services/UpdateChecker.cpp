#include "Halvex/Services/UpdateChecker.h"

#include "Halvex/Platform/Desktop/UrlOpener.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace halvex {

namespace {
constexpr std::chrono::hours checkInterval{ 24 };
// A feed that stalls gives up after this long; the next daily check tries again.
constexpr std::chrono::milliseconds transferTimeout{ 60'000 };

// The body one fetch is still taking in, and whether it was refused.
struct FeedBody {
    QByteArray bytes;
    bool refused = false;

    // Takes what has arrived; false (and the transfer is to be ended) once the
    // feed says or shows that it is larger than the bound.
    bool take(QNetworkReply& reply)
    {
        const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > UpdateChecker::maxFeedBytes)
            refused = true;
        else
            bytes += reply.read(UpdateChecker::maxFeedBytes + 1 - bytes.size());
        if (bytes.size() > UpdateChecker::maxFeedBytes)
            refused = true;
        return !refused;
    }
};
} // namespace

UpdateChecker::UpdateChecker(
    std::optional<QUrl> base, QString current, UrlOpener& opener, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_base(std::move(base)), m_current(std::move(current)), m_opener(opener), m_scheduler(scheduler)
{
    if (!m_base)
        return;
    m_network = new QNetworkAccessManager(this);
    check();
    scheduleDailyCheck();
}

UpdateChecker::~UpdateChecker()
{
    if (m_timer)
        m_timer->cancel();
}

void UpdateChecker::scheduleDailyCheck()
{
    // The checker cancels the item when it goes, so `this` is alive when it runs.
    m_timer = m_scheduler.schedule(checkInterval, [this] {
        check();
        scheduleDailyCheck();
    });
}

void UpdateChecker::check()
{
    if (!m_base || !m_network)
        return;
    QNetworkRequest request(feedURL(*m_base));
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    QNetworkReply* reply = m_network->get(request);
    // Whatever the server sends, no more than the bound is kept: the reply
    // buffers at most that much, and a larger body ends the transfer.
    reply->setReadBufferSize(maxFeedBytes + 1);
    auto body = std::make_shared<FeedBody>();
    const auto take = [reply, body] {
        if (!body->refused && !body->take(*reply))
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, take);
    connect(reply, &QNetworkReply::readyRead, this, take);
    QPointer<UpdateChecker> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, body] {
        reply->deleteLater();
        if (!self)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!body->refused)
            body->take(*reply);
        if (!body->refused && reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200) {
            const QByteArray& bytes = body->bytes;
            if (const auto release = AppRelease::parse(std::string_view(bytes.constData(), bytes.size()))) {
                if (release->isNewer(self->m_current))
                    self->m_available = *release;
                else
                    self->m_available.reset();
                Q_EMIT self->availableChanged();
            }
        }
        Q_EMIT self->checkFinished();
    });
}

void UpdateChecker::openDownload()
{
    if (!m_available)
        return;
    const QString scheme = m_available->downloadURL.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return;
    m_opener.open(m_available->downloadURL);
}

std::optional<QUrl> UpdateChecker::feedBase(const QString& setting)
{
    const QUrl url(setting, QUrl::StrictMode);
    if (setting.isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

QUrl UpdateChecker::feedURL(const QUrl& base)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("v1/app/latest"));
    return url;
}

} // namespace halvex
