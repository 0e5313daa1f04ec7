#pragma once

#include <functional>
#include <memory>

namespace halvex {

// The shape of the audio an input delivers. A sample rate or channel count of
// 0 means there is no input device.
struct AudioInputFormat {
    int sampleRate = 0;
    int channels = 0;

    friend bool operator==(const AudioInputFormat&, const AudioInputFormat&) = default;
};

// Receives each buffer of captured audio on the input's own audio thread:
// `frames` frames of interleaved 32-bit float samples in [-1, 1], as many
// channels per frame as the input's format has. The samples are only valid
// during the call.
using AudioTap = std::function<void(const float* samples, int frames)>;

// One capture session of the default microphone.
class AudioInput {
public:
    virtual ~AudioInput() = default;

    // The format the device delivers; read before start().
    virtual AudioInputFormat format() const = 0;

    // Installs the tap and starts capturing. False when the device cannot be
    // started; then the tap is never called.
    virtual bool start(AudioTap tap) = 0;

    // Stops capturing and removes the tap. When it returns no tap call is
    // running and none will follow, so whatever the tap writes to is free.
    virtual void stop() = 0;
};

// The platform's microphone: access and new capture sessions. Main thread only.
class AudioInputProvider {
public:
    virtual ~AudioInputProvider() = default;

    // Asks for microphone access; `answer` runs on the main thread, possibly
    // before this returns.
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;

    // A new capture session of the current default input device.
    virtual std::unique_ptr<AudioInput> makeInput() = 0;

    // The real microphone: Qt Multimedia's QAudioSource on the sound server.
    static std::unique_ptr<AudioInputProvider> system();
    // For the snapshot mode: no microphone; access is never granted and no session is made.
    static std::unique_ptr<AudioInputProvider> inert();
};

} // namespace halvex
