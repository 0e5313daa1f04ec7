#pragma once

#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Update/AppRelease.h"

#include <QObject>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace halvex {

class UrlOpener;

// Asks the release feed for a newer version once at start and then once a
// day, and publishes the newer release it finds. Without a feed base URL it
// never asks. Nothing is downloaded or installed: the user opens the link.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // A release feed is a few hundred bytes; a larger body fails the check
    // while it arrives, before it can take up memory.
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    // `base`: the feed's base URL, none to switch checks off. `current`: the
    // running version.
    UpdateChecker(
        std::optional<QUrl> base, QString current, UrlOpener& opener, Scheduler& scheduler, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The newer release found by the last successful check, or none.
    const std::optional<AppRelease>& available() const { return m_available; }
    const std::optional<QUrl>& base() const { return m_base; }
    const QString& current() const { return m_current; }

    // Starts one fetch of the feed; its result arrives later. Failures change nothing.
    void check();
    // Opens the available release's download link in the browser; only http
    // and https links are opened.
    void openDownload();

    // The build's feed base URL when it is an absolute URL; none otherwise.
    static std::optional<QUrl> feedBase(const QString& setting);
    // `base` with the path components v1/app/latest appended.
    static QUrl feedURL(const QUrl& base);

Q_SIGNALS:
    void availableChanged();
    // Emitted when a fetch has ended, whatever its outcome.
    void checkFinished();

private:
    void scheduleDailyCheck();

    std::optional<AppRelease> m_available;
    std::optional<QUrl> m_base;
    QString m_current;
    UrlOpener& m_opener;
    Scheduler& m_scheduler;
    QNetworkAccessManager* m_network = nullptr;
    WorkItemPtr m_timer;
};

} // namespace halvex
