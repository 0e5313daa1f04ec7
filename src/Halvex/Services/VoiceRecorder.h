#pragma once

#include "Halvex/Platform/Audio/AudioInput.h"
#include "Halvex/Platform/Audio/AudioMemoWriter.h"
#include "Halvex/Platform/Speech/SpeechRecognizer.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace halvex {

// The one microphone recorder of the program. While it records it streams the
// audio to the speech recogniser and publishes the growing transcript and the
// input level; in memo mode it also writes the audio to a new file in the
// Voice folder. Lives on the main thread.
//
// States: Idle (no mode) -> Starting (asking for access, opening the
// microphone; still no mode) -> Running (mode set) -> Stopping (mode still
// set, 0.7 s for the last transcript) -> Idle. Only Idle accepts start(), only
// Running accepts stop() and cancel(); anything else is ignored.
class VoiceRecorder final : public QObject {
    Q_OBJECT

public:
    enum class Mode { dictate, memo };

    // A finished recording.
    struct Recording {
        Mode mode = Mode::dictate;
        QString transcript; // the last transcript delivered, untrimmed; "" when none came
        std::optional<QUrl> fileURL; // the memo file, memo mode only
        double duration = 0; // seconds from the start to the call of stop()

        friend bool operator==(const Recording&, const Recording&) = default;
    };

    // How long stop() waits for the last transcript.
    static constexpr std::chrono::milliseconds finalTranscriptWait{ 700 };

    // `voiceFolder` is where memo files go.
    VoiceRecorder(std::unique_ptr<AudioInputProvider> audio, std::unique_ptr<SpeechRecognizerProvider> speech,
        const Clock& clock, Scheduler& scheduler, std::filesystem::path voiceFolder, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    // Published values.
    std::optional<Mode> mode() const { return m_mode; }
    const QString& liveText() const { return m_liveText; }
    float level() const { return m_level; }
    std::optional<Date> startedAt() const { return m_startedAt; }
    const std::optional<QString>& error() const { return m_error; }
    // The Notes tab dismisses the message with none.
    void setError(std::optional<QString> error);

    // Starts a recording when idle; `done` runs on the main thread once the
    // start has succeeded (mode set) or failed (error set), or at once when the
    // recorder was not idle.
    void start(Mode mode, std::function<void()> done = {});
    // Ends the running recording and hands it to `done` after the wait for the
    // last transcript; hands none at once when no recording was running.
    void stop(std::function<void(std::optional<Recording>)> done);
    // Ends the running recording, deletes its memo file and drops its transcript.
    void cancel();

    // The level of a buffer of interleaved float samples: the root mean square
    // of channel 0, times 6, at most 1; 0 for an empty buffer. Any thread.
    static float rms(const float* samples, int frames, int channels);

    // The texts of failed starts.
    static QString microphoneAccessOffMessage();
    static QString speechRecognitionOffMessage();
    static QString speechUnavailableMessage();
    static QString noMicrophoneMessage();
    static QString fileFailedMessage();
    static QString audioModuleMissingMessage();
    static QString microphoneFailedMessage();

Q_SIGNALS:
    void modeChanged();
    void liveTextChanged();
    void levelChanged();
    void startedAtChanged();
    void errorChanged();

private:
    enum class State { idle, starting, running, stopping };

    void continueStart(Mode mode);
    void failStart(const QString& message);
    void finishStop();
    void reset();
    void abandonRecording();

    void applyLevel(std::uint64_t generation, float level);
    void applyTranscript(std::uint64_t generation, const QString& text);
    bool isCurrent(std::uint64_t generation) const;

    void setMode(std::optional<Mode> mode);
    void setLiveText(const QString& text);
    void setLevel(float level);
    void setStartedAt(std::optional<Date> date);

    std::unique_ptr<AudioInputProvider> m_audio;
    std::unique_ptr<SpeechRecognizerProvider> m_speech;
    const Clock& m_clock;
    Scheduler& m_scheduler;
    std::filesystem::path m_voiceFolder;

    State m_state = State::idle;
    std::optional<Mode> m_mode;
    QString m_liveText;
    float m_level = 0;
    std::optional<Date> m_startedAt;
    std::optional<QString> m_error;

    // The running recording. The tap holds its own references to the task and
    // the writer; the main thread ends them only once the input has stopped.
    std::unique_ptr<AudioInput> m_input;
    std::shared_ptr<SpeechRecognitionTask> m_task;
    std::shared_ptr<AudioMemoWriter> m_writer;
    std::optional<QUrl> m_fileURL;
    QString m_finalText;
    std::unique_ptr<SpeechRecognizer> m_recognizer; // chosen once; may be none

    // Identifies the current recording; levels and texts posted by an ended
    // one carry an older number and are dropped.
    std::uint64_t m_generation = 0;
    std::function<void()> m_startDone;
    std::function<void(std::optional<Recording>)> m_stopDone;
    Recording m_stopping;
    WorkItemPtr m_stopWait;
};

} // namespace halvex
