// The microphone through Qt Multimedia: a QAudioSource in push mode, living on
// a thread of its own, which is the thread the tap runs on.
#include "Halvex/Platform/Audio/AudioInput.h"
#include "Halvex/Platform/Audio/AudioWorkerThread.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>
#include <vector>

namespace halvex {

namespace {

// The format to capture in: the device's own rate and channel count, as
// floats when the device offers them, else the device's preferred samples.
QAudioFormat captureFormat(const QAudioDevice& device)
{
    QAudioFormat format = device.preferredFormat();
    QAudioFormat asFloat = format;
    asFloat.setSampleFormat(QAudioFormat::Float);
    // Float samples only need copying in convert(); the preferred format may need scaling there.
    if (device.isFormatSupported(asFloat))
        return asFloat;
    return format;
}

// Lives on the audio thread and owns the source there.
class CaptureWorker final : public QObject {
public:
    // Starts the source in push mode, where start() returns the device to read samples from. A
    // failure goes through close(), so a worker that did not open holds no source or tap and has
    // already left this thread.
    bool open(const QAudioDevice& device, const QAudioFormat& format, AudioTap tap)
    {
        m_format = format;
        m_tap = std::move(tap);
        m_source = std::make_unique<QAudioSource>(device, format);
        m_io = m_source->start();
        if (!m_io || m_source->error() != QAudio::NoError) {
            close();
            return false;
        }
        connect(m_io, &QIODevice::readyRead, this, [this] { readAvailable(); });
        return true;
    }

    // The signal is disconnected before the source stops, so stopping cannot lead back into
    // readAvailable(). The source owns the device behind m_io, so that pointer is dead after the
    // reset and is cleared. This has to run on the worker's own thread, because moveToThread() can
    // only push an object away from the current thread.
    void close()
    {
        if (m_source) {
            if (m_io)
                disconnect(m_io, nullptr, this, nullptr);
            m_source->stop();
            m_source.reset();
        }
        m_io = nullptr;
        m_tap = nullptr;
        // Hand the object back so that its owner can delete it once this thread ends.
        moveToThread(QCoreApplication::instance()->thread());
    }

private:
    void readAvailable()
    {
        if (!m_io || !m_tap)
            return;
        // A read may end in the middle of a frame, so bytes are gathered here and the rest waits
        // for the next read. With 16-bit stereo, 4 bytes a frame, 1026 bytes give 256 frames and
        // 512 samples; 1024 bytes are removed and 2 stay.
        m_pending.append(m_io->readAll());
        const int bytesPerFrame = m_format.bytesPerFrame();
        const int channels = m_format.channelCount();
        if (bytesPerFrame <= 0 || channels <= 0)
            return;
        const int frames = static_cast<int>(m_pending.size() / bytesPerFrame);
        if (frames == 0)
            return;
        const int count = frames * channels;
        m_samples.resize(static_cast<size_t>(count));
        convert(m_pending.constData(), count, m_samples.data());
        m_pending.remove(0, static_cast<qsizetype>(frames) * bytesPerFrame);
        // The buffer is reused for the next read, which is why the tap may not keep the pointer.
        m_tap(m_samples.data(), frames);
    }

    // `count` is in samples, not frames, and both buffers must hold that many.
    void convert(const char* bytes, int count, float* out) const
    {
        switch (m_format.sampleFormat()) {
        case QAudioFormat::Float:
            std::memcpy(out, bytes, static_cast<size_t>(count) * sizeof(float));
            return;
        case QAudioFormat::Int16:
            for (int i = 0; i < count; ++i) {
                qint16 v;
                // Copied bytewise because the byte buffer is not an array of qint16 and need not
                // be aligned for one.
                std::memcpy(&v, bytes + i * 2, 2);
                // Maps -32768 to -1.0, 16384 to 0.5 and 32767 to just under 1.
                out[i] = static_cast<float>(v) / 32768.0f;
            }
            return;
        case QAudioFormat::Int32:
            for (int i = 0; i < count; ++i) {
                qint32 v;
                std::memcpy(&v, bytes + i * 4, 4);
                // The largest input, 2147483647, rounds to exactly 1.0 as a float, still within
                // the tap's range.
                out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            }
            return;
        case QAudioFormat::UInt8:
            // Unsigned samples have their silence at 128: 0 becomes -1.0, 128 becomes 0 and 255
            // about 0.992.
            for (int i = 0; i < count; ++i)
                out[i] = (static_cast<float>(static_cast<unsigned char>(bytes[i])) - 128.0f) / 128.0f;
            return;
        default:
            // An unknown sample format gives silence of the right length, so the tap's frame count
            // still keeps time.
            std::memset(out, 0, static_cast<size_t>(count) * sizeof(float));
            return;
        }
    }

    QAudioFormat m_format;
    AudioTap m_tap;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
    std::vector<float> m_samples;
};

class QtAudioInput final : public AudioInput {
public:
    // The default device is looked up once, here; following a later change of default takes a new
    // input.
    QtAudioInput() : m_device(QMediaDevices::defaultAudioInput())
    {
        if (!m_device.isNull())
            m_format = captureFormat(m_device);
    }

    AudioInputFormat format() const override
    {
        if (m_device.isNull() || !m_format.isValid())
            return {};
        return { m_format.sampleRate(), m_format.channelCount() };
    }

    bool start(AudioTap tap) override
    {
        // A second start while capturing is refused and leaves the running capture and its tap
        // alone.
        if (m_captureThread.isRunning() || m_device.isNull() || !m_format.isValid())
            return false;
        // The callback captures `tap` by reference and moves from it, so it has to run before this
        // function returns; its result tells whether the source opened.
        return m_captureThread.start(QStringLiteral("orvane.audio-input"), QThread::InheritPriority,
            [&](CaptureWorker& worker) { return worker.open(m_device, m_format, std::move(tap)); });
    }

    void stop() override { m_captureThread.stop(); }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    // Declared last, so it is destroyed first, while the device and format are still there.
    AudioWorkerThread<CaptureWorker> m_captureThread;
};

class QtAudioInputProvider final : public AudioInputProvider {
public:
    // Linux sound servers give every program of the user the microphone.
    void requestAccess(std::function<void(bool)> answer) override { answer(true); }

    std::unique_ptr<AudioInput> makeInput() override { return std::make_unique<QtAudioInput>(); }
};

// No microphone: access is never granted and no session is made.
class InertAudioInputProvider final : public AudioInputProvider {
public:
    void requestAccess(std::function<void(bool)> answer) override { answer(false); }
    // Callers must be ready for null here.
    std::unique_ptr<AudioInput> makeInput() override { return nullptr; }
};

} // namespace

std::unique_ptr<AudioInputProvider> AudioInputProvider::system()
{
    return std::make_unique<QtAudioInputProvider>();
}

std::unique_ptr<AudioInputProvider> AudioInputProvider::inert()
{
    return std::make_unique<InertAudioInputProvider>();
}

} // namespace halvex
