#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace halvex {

// Receives the growing transcript of a recognition task, partial or final, on
// the recogniser's own thread (never assume the main thread).
using TranscriptHandler = std::function<void(const QString& transcript)>;

// One recognition: audio goes in while the user speaks, transcripts come out.
class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;

    // Feeds a buffer of interleaved float samples. Callable from the audio
    // thread; the samples are copied before it returns.
    virtual void append(const float* samples, int frames, int channels, int sampleRate) = 0;

    // No more audio follows: the recogniser delivers its last transcript.
    virtual void endAudio() = 0;
    // Ends the task after its final transcript; the handler is not called again.
    virtual void finish() = 0;
    // Ends the task at once, dropping what it has not delivered.
    virtual void cancel() = 0;
};

// A recogniser for one language.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    virtual bool isAvailable() const = 0;

    // Starts a task with partial results and punctuation where the recogniser
    // offers it. Main thread.
    virtual std::shared_ptr<SpeechRecognitionTask> startTask(TranscriptHandler handler) = 0;
};

// The platform's speech recognition. Main thread only.
class SpeechRecognizerProvider {
public:
    virtual ~SpeechRecognizerProvider() = default;

    // Asks whether recognition may be used; `answer` runs on the main thread,
    // possibly before this returns.
    virtual void requestAuthorization(std::function<void(bool authorized)> answer) = 0;

    // A recogniser for the language (a BCP 47 name such as "en-US"), or none
    // when the platform has none for it.
    virtual std::unique_ptr<SpeechRecognizer> recognizer(const QString& language) = 0;

    // The real recogniser: pocketsphinx with the models installed on the system.
    static std::unique_ptr<SpeechRecognizerProvider> system();
    // For the snapshot mode: never authorised, no recogniser for any language.
    static std::unique_ptr<SpeechRecognizerProvider> inert();
};

} // namespace halvex
