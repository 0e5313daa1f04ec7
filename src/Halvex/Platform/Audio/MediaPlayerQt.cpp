// Playback through Qt Multimedia. A file is first read with the memo libraries,
// on a worker thread (probeAudioFile), to learn whether it is a regular file
// that holds audio at all: only then does QMediaPlayer get it, whose backend
// would open a named pipe on the main thread and wait there.
#include "Halvex/Platform/Audio/AudioFileProbe.h"
#include "Halvex/Platform/Audio/MediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>

namespace halvex {

namespace {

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
        auto handler = std::move(m_onFinished);
        m_onFinished = nullptr;
        if (handler)
            handler();
    }

    QAudioOutput m_output;
    QMediaPlayer m_player;
    std::function<void()> m_onFinished;
};

class QtMediaPlayerFactory final : public MediaPlayerFactory {
public:
    void open(const QUrl& url, QObject* context, Opened done) override
    {
        openAudioFile<QtMediaPlayer>(url, context, std::move(done));
    }
};
;

// Opens nothing.
class InertMediaPlayerFactory final : public MediaPlayerFactory {
public:
    void open(const QUrl&, QObject*, Opened done) override { done(nullptr); }
};

} // namespace

std::unique_ptr<MediaPlayerFactory> MediaPlayerFactory::system()
{
    return std::make_unique<QtMediaPlayerFactory>();
}

std::unique_ptr<MediaPlayerFactory> MediaPlayerFactory::inert()
{
    return std::make_unique<InertMediaPlayerFactory>();
}

} // namespace halvex
