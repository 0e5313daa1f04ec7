// The ambient sound's output through Qt Multimedia: a QAudioSink in pull mode
// that lives on a thread of its own. The sink pulls from its own thread, so
// that thread is the render thread; the render callback is the only code of
// ours that runs there.
#include "Halvex/Platform/Audio/AudioOutput.h"
#include "Halvex/Platform/Audio/AudioWorkerThread.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <limits>

namespace halvex {

namespace {

// The pull side of the stream: every read renders as many whole frames as asked.
class RenderDevice final : public QIODevice {
public:
    RenderDevice(RenderCallback render, int bytesPerFrame, int channels, OutputSampleFormat format)
        : m_render(std::move(render)), m_bytesPerFrame(bytesPerFrame), m_channels(channels), m_format(format)
    {
    }

    bool isSequential() const override { return true; }
    // Always as much as asked for.
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 frames = maxSize / m_bytesPerFrame;
        if (frames <= 0)
            return 0;
        m_render(data, static_cast<std::size_t>(frames), m_channels, m_format);
        return frames * m_bytesPerFrame;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    RenderCallback m_render;
    qint64 m_bytesPerFrame;
    int m_channels;
    OutputSampleFormat m_format;
};

// Lives on the render thread and owns the sink there.
class SinkWorker final : public QObject {
public:
    bool open(const QAudioDevice& device, const QAudioFormat& format, RenderCallback render)
    {
        const OutputSampleFormat sampleFormat
            = format.sampleFormat() == QAudioFormat::Float ? OutputSampleFormat::float32 : OutputSampleFormat::int16;
        m_device = std::make_unique<RenderDevice>(
            std::move(render), format.bytesPerFrame(), format.channelCount(), sampleFormat);
        // Unbuffered: every read goes straight to the render callback.
        m_device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_sink = std::make_unique<QAudioSink>(device, format);
        // About a fifth of a second buffered: a change of sound is heard that
        // much later. (Much less stalls Qt's PulseAudio sink: its first write
        // must reach the stream's pre-buffering mark.)
        m_sink->setBufferSize(format.bytesForDuration(200'000));
        m_sink->start(m_device.get());
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
            close();
            return false;
        }
        return true;
    }

    void close()
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device.reset();
        moveToThread(QCoreApplication::instance()->thread());
    }

private:
    std::unique_ptr<RenderDevice> m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput() : m_device(QMediaDevices::defaultAudioOutput()) { }

    int deviceSampleRate() const override { return m_device.isNull() ? 0 : m_device.preferredFormat().sampleRate(); }

    bool configure(int sampleRate, RenderCallback render) override
    {
        if (m_device.isNull() || sampleRate <= 0)
            return false;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(2);
        format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
        for (QAudioFormat::SampleFormat sample : { QAudioFormat::Float, QAudioFormat::Int16 }) {
            format.setSampleFormat(sample);
            if (m_device.isFormatSupported(format)) {
                m_format = format;
                m_render = std::move(render);
                return true;
            }
        }
        return false;
    }

    bool isRunning() const override { return m_renderThread.isRunning(); }

    bool start() override
    {
        if (m_renderThread.isRunning())
            return true;
        if (!m_format.isValid() || !m_render)
            return false;
        return m_renderThread.start(QStringLiteral("orvane.ambient-render"), QThread::TimeCriticalPriority,
            [this](SinkWorker& worker) { return worker.open(m_device, m_format, m_render); });
    }

    void stop() override { m_renderThread.stop(); }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    RenderCallback m_render;
    AudioWorkerThread<SinkWorker> m_renderThread;
};

class QtAudioOutputProvider final : public AudioOutputProvider {
public:
    std::unique_ptr<AudioOutput> makeOutput() override { return std::make_unique<QtAudioOutput>(); }
};

// No sound device: every output fails to start.
class InertAudioOutputProvider final : public AudioOutputProvider {
public:
    std::unique_ptr<AudioOutput> makeOutput() override { return nullptr; }
};

} // namespace

std::unique_ptr<AudioOutputProvider> AudioOutputProvider::system()
{
    return std::make_unique<QtAudioOutputProvider>();
}

std::unique_ptr<AudioOutputProvider> AudioOutputProvider::inert()
{
    return std::make_unique<InertAudioOutputProvider>();
}

} // namespace halvex
