// Playback through Qt Multimedia. QMediaPlayer opens files asynchronously, so
// a file is first read with the memo libraries to learn at once whether it
// holds audio at all.
#include "Halvex/Platform/AudioFileInfo.h"
#include "Halvex/Platform/MediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>

namespace halvex {

namespace {

// Plays one file and reports its end at most once. The handler is stored by play(), taken out by
// finished(), and dropped by stop() or destruction, after which no report comes.
class QtMediaPlayer final : public MediaPlayer {
public:
    explicit QtMediaPlayer(const QUrl& url)
    {
        m_output.setVolume(1.0f);
        m_player.setAudioOutput(&m_output);
        m_player.setLoops(1);
        m_player.setSource(url);
    }

    ~QtMediaPlayer() override
    {
        // Disconnecting comes first: stopping or tearing down the player may emit signals, and
        // their lambdas would use this half-destroyed object.
        QObject::disconnect(&m_player, nullptr, nullptr, nullptr);
        m_onFinished = nullptr;
        m_player.stop();
    }

    void play(std::function<void()> onFinished) override
    {
        m_onFinished = std::move(onFinished);
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
                finished();
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player, [this] { finished(); });
        // The source was set in the constructor, so it may have failed before the signals were
        // connected. The report is then queued, so the handler never runs inside play() itself.
        if (m_player.mediaStatus() == QMediaPlayer::InvalidMedia || m_player.error() != QMediaPlayer::NoError) {
            QTimer::singleShot(0, &m_player, [this] { finished(); });
            return;
        }
        m_player.play();
    }

    void stop() override
    {
        m_onFinished = nullptr;
        m_player.stop();
    }

private:
    void finished()
    {
        // A broken file can give both InvalidMedia and an error; the second call finds no handler.
        // It is taken out before it runs, and no member is touched afterwards, so it may destroy
        // this player.
        auto handler = std::move(m_onFinished);
        m_onFinished = nullptr;
        if (handler)
            handler();
    }

    // Declared before the player so that it is destroyed after it, since the player holds a
    // pointer to it.
    QAudioOutput m_output;
    QMediaPlayer m_player;
    std::function<void()> m_onFinished;
};

class QtMediaPlayerFactory final : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> open(const QUrl& url) override
    {
        if (!url.isLocalFile())
            return nullptr;
        // Null tells the caller at once that the file cannot be read or has no audio channel.
        const auto info = AudioFileInfo::read(url.toLocalFile().toStdString());
        if (!info || info->channels <= 0)
            return nullptr;
        return std::make_unique<QtMediaPlayer>(url);
    }
};

} // namespace

std::unique_ptr<MediaPlayerFactory> MediaPlayerFactory::system()
{
    return std::make_unique<QtMediaPlayerFactory>();
}

} // namespace halvex
