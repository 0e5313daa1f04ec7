#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace halvex {

enum class OutputSampleFormat { float32, int16 };

// Fills `frames` interleaved frames of `channels` samples in the given format.
// Runs on the output's render thread, in real time: it must not block,
// allocate or wait.
using RenderCallback = std::function<void(void* samples, std::size_t frames, int channels, OutputSampleFormat format)>;

// One real-time output stream to the default audio device that pulls its
// samples from a render callback on a thread of its own, the render thread.
// Its controls belong to the main thread.
class AudioOutput {
public:
    // Destroying a running output stops it first.
    virtual ~AudioOutput() = default;

    // The device's own sample rate; 0 or less when the device does not say.
    virtual int deviceSampleRate() const = 0;
    // Settles a two-channel stream at `sampleRate` frames a second that renders
    // through `render`. False when the device takes no such stream.
    virtual bool configure(int sampleRate, RenderCallback render) = 0;

    virtual bool isRunning() const = 0;
    // Starts pulling; false when the stream cannot be started.
    virtual bool start() = 0;
    // Stops pulling. When it returns no render call is running and none will
    // follow.
    virtual void stop() = 0;
};

// Makes output streams. Main thread only.
class AudioOutputProvider {
public:
    virtual ~AudioOutputProvider() = default;
    virtual std::unique_ptr<AudioOutput> makeOutput() = 0;

    // The real one: Qt Multimedia's QAudioSink in pull mode on the sound server.
    static std::unique_ptr<AudioOutputProvider> system();
    // For the snapshot mode: no sound device; every output fails to start.
    static std::unique_ptr<AudioOutputProvider> inert();
};

} // namespace halvex
