/*
 * Plays the part of a media player and a cover loader without a bus, network or file. Callers get
 * their answers inside the call itself, before it returns, instead of later. The one piece of
 * state is the playing flag: sending play/pause flips it, and the next query reports it.
 */
#include "Halvex/Platform/Media/SamplePlayer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace halvex {

// Emitted directly from the call, so a listener has to be connected before start() to hear of the
// player.
void SampleMprisBus::start()
{
    Q_EMIT playerAppeared(playerName);
}

QVariantMap SampleMprisBus::sampleProperties()
{
    // Times are in microseconds: 214'000'000 is 3:34 long, and the position 83'000'000 below is
    // 1:23.
    const QVariantMap metadata{ { QStringLiteral("xesam:title"), QStringLiteral("Golden Hour Drive") },
        { QStringLiteral("xesam:artist"), QStringList{ QStringLiteral("Sunset Avenue") } },
        { QStringLiteral("xesam:album"), QStringLiteral("Coastline") },
        { QStringLiteral("mpris:length"), qlonglong(214'000'000) },
        { QStringLiteral("mpris:trackid"), QStringLiteral("/org/orvane/sample/1") },
        { QStringLiteral("mpris:artUrl"), QStringLiteral("file:///sample/cover.png") },
        { QStringLiteral("xesam:url"), QStringLiteral("https://open.spotify.com/track/sample") } };
    return { { QStringLiteral("PlaybackStatus"), QStringLiteral("Playing") }, { QStringLiteral("Metadata"), metadata },
        { QStringLiteral("Position"), qlonglong(83'000'000) }, { QStringLiteral("Volume"), 0.65 },
        { QStringLiteral("Shuffle"), true }, { QStringLiteral("LoopStatus"), QStringLiteral("None") } };
}

void SampleMprisBus::query(const QString& busName, std::function<void(MprisResult, QVariantMap)> done)
{
    if (busName != playerName) {
        done(MprisResult::failed, {});
        return;
    }
    // The fixed properties always say "Playing"; the paused state is laid over them here.
    QVariantMap properties = sampleProperties();
    if (!m_playing)
        properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused"));
    done(MprisResult::done, properties);
}

void SampleMprisBus::send(const QString&, const MprisCommand& command, std::function<void(MprisResult)> done)
{
    // The other commands are answered as done but change nothing. No propertiesChanged follows the
    // switch either.
    if (command.kind == MprisCommand::Kind::playPause)
        m_playing = !m_playing;
    done(MprisResult::done);
}

void SampleMprisBus::identify(const QString&, std::function<void(QString)> done)
{
    // Empty stands for a player that gives no Identity.
    done(QString());
}

void SampleArtworkLoader::load(const QUrl&, std::function<void(QImage)> done)
{
    // A warm sky over a dark sea with a low sun.
    QImage cover(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&cover);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 190);
    sky.setColorAt(0, QColor(64, 44, 120));
    sky.setColorAt(1, QColor(250, 140, 90));
    painter.fillRect(QRectF(0, 0, 300, 190), sky);
    // The sun is centred on the horizon at y = 190 and fades to transparent at its rim. The sea,
    // painted afterwards, covers its lower half.
    QRadialGradient sun(QPointF(150, 190), 70);
    sun.setColorAt(0, QColor(255, 230, 150));
    sun.setColorAt(1, QColor(255, 170, 100, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(150, 190), 70, 70);
    QLinearGradient sea(0, 190, 0, 300);
    sea.setColorAt(0, QColor(40, 40, 90));
    sea.setColorAt(1, QColor(15, 15, 40));
    painter.fillRect(QRectF(0, 190, 300, 110), sea);
    // The painter lives until the function returns, so it must let go of the image before the
    // callback gets it.
    painter.end();
    done(cover);
}

} // namespace halvex
