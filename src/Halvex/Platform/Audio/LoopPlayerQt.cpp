// Looping the user's own file. A sound that fits in memory is decoded once, off
// the main thread, and played from memory through a real-time output that
// wraps from the last frame to the first without a pause; QMediaPlayer's own
// looping opens the file again at every round, which leaves a silence. A
// longer sound streams through QMediaPlayer, probed first as for memos so that
// one without audio, or one that is no regular file, is refused before it is
// opened on the main thread. The fades are steps of the volume on a
// main-thread timer.
#include "Halvex/Platform/Audio/AudioDecoding.h"
#include "Halvex/Platform/Audio/AudioFileProbe.h"
#include "Halvex/Platform/Audio/AudioOutput.h"
#include "Halvex/Platform/Audio/LoopPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace halvex {

namespace {

// A volume that glides from where it stands to a target in steps of a
// main-thread timer; `apply` sets each step.
class VolumeFade {
public:
    explicit VolumeFade(std::function<void(float)> apply) : m_apply(std::move(apply))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
    }

    void start(float from, float to, std::chrono::milliseconds duration)
    {
        m_from = from;
        m_to = to;
        m_length = std::max<qint64>(duration.count(), 1);
        m_clock.start();
        m_timer.start();
        step();
    }

    void stop() { m_timer.stop(); }

private:
    void step()
    {
        const double done = std::min(1.0, static_cast<double>(m_clock.elapsed()) / m_length);
        m_apply(static_cast<float>(m_from + (m_to - m_from) * done));
        if (done >= 1.0)
            m_timer.stop();
    }

    std::function<void(float)> m_apply;
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_from = 0;
    double m_to = 0;
    qint64 m_length = 1;
};

class QtLoopPlayer final : public LoopPlayer {
public:
    explicit QtLoopPlayer(const QUrl& url) : m_url(url)
    {
        m_player.setAudioOutput(&m_output);
        m_player.setLoops(QMediaPlayer::Infinite);
        m_player.setSource(url);
    }

    ~QtLoopPlayer() override
    {
        m_fade.stop();
        m_player.stop();
    }

    QUrl url() const override { return m_url; }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    void play() override { m_player.play(); }
    void stop() override
    {
        m_fade.stop();
        m_player.stop();
    }

    float volume() const override { return m_output.volume(); }

    void setVolume(float volume) override
    {
        m_fade.stop();
        m_output.setVolume(volume);
    }

    void fade(float volume, std::chrono::milliseconds duration) override
    {
        m_fade.start(m_output.volume(), volume, duration);
    }

private:
    QUrl m_url;
    QAudioOutput m_output;
    QMediaPlayer m_player;
    VolumeFade m_fade{ [this](float volume) { m_output.setVolume(volume); } };
};

// The longest sound kept in memory: 64 MiB of 16-bit stereo, about five and a
// half minutes at 48 kHz.
constexpr std::int64_t maxMemoryFrames = 64LL * 1024 * 1024 / 4;

// A decoded sound played round and round from memory. The render thread owns
// the read position while the output runs; play() and stop() start and stop
// that thread, so the main thread never touches the position meanwhile.
class MemoryLoopPlayer final : public LoopPlayer {
public:
    MemoryLoopPlayer(const QUrl& url, std::unique_ptr<AudioOutput> output, std::vector<std::int16_t> samples)
        : m_url(url), m_output(std::move(output)), m_samples(std::move(samples))
    {
    }

    ~MemoryLoopPlayer() override
    {
        m_fade.stop();
        m_output->stop();
    }

    // Settles the output at the rate the sound was decoded for.
    bool configure(int sampleRate)
    {
        return m_output->configure(
            sampleRate, [this](void* out, std::size_t frames, int channels, OutputSampleFormat format) {
                render(out, frames, channels, format);
            });
    }

    QUrl url() const override { return m_url; }
    bool isPlaying() const override { return m_output->isRunning(); }
    void play() override { m_output->start(); }
    void stop() override
    {
        m_fade.stop();
        m_output->stop();
    }

    float volume() const override { return m_volume; }

    void setVolume(float volume) override
    {
        m_fade.stop();
        applyVolume(volume);
    }

    void fade(float volume, std::chrono::milliseconds duration) override { m_fade.start(m_volume, volume, duration); }

private:
    void applyVolume(float volume)
    {
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        m_gain.store(m_volume, std::memory_order_relaxed);
    }

    // Render thread: the frames from the position on, from the start again
    // after the last. The gain moves to a new volume over a few milliseconds
    // rather than in one step, which would click.
    void render(void* out, std::size_t frames, int channels, OutputSampleFormat format)
    {
        const std::size_t total = m_samples.size() / 2;
        const float target = m_gain.load(std::memory_order_relaxed);
        constexpr float step = 1.0f / 256;
        for (std::size_t i = 0; i < frames; ++i) {
            if (m_renderGain < target)
                m_renderGain = std::min(target, m_renderGain + step);
            else if (m_renderGain > target)
                m_renderGain = std::max(target, m_renderGain - step);
            const float gain = m_renderGain;
            for (int c = 0; c < channels; ++c) {
                const float sample
                    = total ? m_samples[2 * m_position + static_cast<std::size_t>(std::min(c, 1))] * gain : 0.0f;
                const std::size_t at = i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
                if (format == OutputSampleFormat::float32)
                    static_cast<float*>(out)[at] = sample / 32768.0f;
                else
                    static_cast<std::int16_t*>(out)[at] = static_cast<std::int16_t>(std::lround(sample));
            }
            if (total && ++m_position == total)
                m_position = 0;
        }
    }

    QUrl m_url;
    std::unique_ptr<AudioOutput> m_output;
    const std::vector<std::int16_t> m_samples;
    std::atomic<float> m_gain{ 0 };
    float m_volume = 0;
    // Render thread only.
    std::size_t m_position = 0;
    float m_renderGain = 0;
    VolumeFade m_fade{ [this](float volume) { applyVolume(volume); } };
};

class QtLoopPlayerFactory final : public LoopPlayerFactory {
public:
    void open(const QUrl& url, QObject* context, Opened done) override
    {
        if (!url.isLocalFile()) {
            done(nullptr);
            return;
        }
        // The output is made and ends on the main thread; the worker only
        // passes it on.
        auto output = std::make_shared<std::unique_ptr<AudioOutput>>(m_outputs->makeOutput());
        const int rate = (*output)->deviceSampleRate() > 0 ? (*output)->deviceSampleRate() : 48000;
        const std::filesystem::path path(url.toLocalFile().toStdString());
        QPointer<QObject> receiver(context);
        QThreadPool::globalInstance()->start(
            [url, path, rate, output = std::move(output), receiver, done = std::move(done)]() mutable {
                auto decoded = std::make_shared<DecodedAudio>(DecodedAudio::read(path, rate, maxMemoryFrames));
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [url, rate, output = std::move(output), receiver, decoded, done = std::move(done)]() mutable {
                        if (!receiver)
                            return;
                        switch (decoded->status) {
                        case DecodedAudio::Status::unreadable:
                            done(nullptr);
                            return;
                        case DecodedAudio::Status::tooLong:
                            openAudioFile<QtLoopPlayer>(url, receiver, std::move(done));
                            return;
                        case DecodedAudio::Status::ok:
                            break;
                        }
                        auto player
                            = std::make_unique<MemoryLoopPlayer>(url, std::move(*output), std::move(decoded->samples));
                        // An output that takes no stream at this rate: stream the file instead.
                        if (!player->configure(rate)) {
                            player.reset();
                            openAudioFile<QtLoopPlayer>(url, receiver, std::move(done));
                            return;
                        }
                        done(std::move(player));
                    },
                    Qt::QueuedConnection);
            });
    }

private:
    std::unique_ptr<AudioOutputProvider> m_outputs = AudioOutputProvider::system();
};
// Opens nothing.
class InertLoopPlayerFactory final : public LoopPlayerFactory {
public:
    void open(const QUrl&, QObject*, Opened done) override { done(nullptr); }
};

} // namespace

std::unique_ptr<LoopPlayerFactory> LoopPlayerFactory::system()
{
    return std::make_unique<QtLoopPlayerFactory>();
}

std::unique_ptr<LoopPlayerFactory> LoopPlayerFactory::inert()
{
    return std::make_unique<InertLoopPlayerFactory>();
}

} // namespace halvex
