// Looping the user's own file through Qt Multimedia. As for memos, the file is
// first read with the memo libraries on a worker thread (probeAudioFile), so
// that one without audio, or one that is no regular file, is refused before
// QMediaPlayer opens it on the main thread; the fades are steps of the output's volume on a main-thread timer.
#include "Halvex/Platform/AudioFileProbe.h"
#include "Halvex/Platform/LoopPlayer.h"

#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QTimer>

#include <algorithm>

namespace halvex {

namespace {

class QtLoopPlayer final : public LoopPlayer {
public:
    explicit QtLoopPlayer(const QUrl& url) : m_url(url)
    {
        m_player.setAudioOutput(&m_output);
        m_player.setLoops(QMediaPlayer::Infinite);
        m_player.setSource(url);
        m_fadeTimer.setInterval(20);
        QObject::connect(&m_fadeTimer, &QTimer::timeout, [this] { fadeStep(); });
    }

    ~QtLoopPlayer() override
    {
        m_fadeTimer.stop();
        m_player.stop();
    }

    QUrl url() const override { return m_url; }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    void play() override { m_player.play(); }
    void stop() override
    {
        m_fadeTimer.stop();
        m_player.stop();
    }

    float volume() const override { return m_output.volume(); }

    void setVolume(float volume) override
    {
        m_fadeTimer.stop();
        m_output.setVolume(volume);
    }

    void fade(float volume, std::chrono::milliseconds duration) override
    {
        m_fadeFrom = m_output.volume();
        m_fadeTo = volume;
        m_fadeLength = std::max<qint64>(duration.count(), 1);
        m_fadeClock.start();
        m_fadeTimer.start();
        fadeStep();
    }

private:
    void fadeStep()
    {
        const double done = std::min(1.0, static_cast<double>(m_fadeClock.elapsed()) / m_fadeLength);
        m_output.setVolume(static_cast<float>(m_fadeFrom + (m_fadeTo - m_fadeFrom) * done));
        if (done >= 1.0)
            m_fadeTimer.stop();
    }

    QUrl m_url;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    QTimer m_fadeTimer;
    QElapsedTimer m_fadeClock;
    double m_fadeFrom = 0;
    double m_fadeTo = 0;
    qint64 m_fadeLength = 1;
};

class QtLoopPlayerFactory final : public LoopPlayerFactory {
public:
    void open(const QUrl& url, QObject* context, Opened done) override
    {
        openAudioFile<QtLoopPlayer>(url, context, std::move(done));
    }
};
;

} // namespace

std::unique_ptr<LoopPlayerFactory> LoopPlayerFactory::system()
{
    return std::make_unique<QtLoopPlayerFactory>();
}

} // namespace halvex
