/*
 * Records from the microphone while a recogniser transcribes, moving through idle, starting,
 * running and stopping. start asks for two permissions in turn, then continueStart sets up the
 * input, the recognition task and, for a memo, the file. stop ends the input and waits for late
 * text before finishStop hands over the result. Callbacks from other threads carry the generation
 * of their recording, and isCurrent drops those that belong to an earlier one. A failed start
 * returns to idle through failStart, an ended recording through reset.
 */
#include "Halvex/Services/VoiceRecorder.h"

#include "Halvex/Platform/Audio/AudioCodecs.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace halvex {

namespace {

// The recogniser for the user's language, else for US English, else none.
std::unique_ptr<SpeechRecognizer> chooseRecognizer(SpeechRecognizerProvider& speech)
{
    // QLocale separates language and country with an underscore, so "de_DE" is asked for as
    // "de-DE".
    const QString current = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString fallback = QStringLiteral("en-US");
    if (auto recognizer = speech.recognizer(current))
        return recognizer;
    // US English has just been tried and gave nothing, so it is not asked for twice.
    if (current == fallback)
        return nullptr;
    return speech.recognizer(fallback);
}

} // namespace

QString VoiceRecorder::microphoneAccessOffMessage()
{
    return QStringLiteral("Microphone access is off. Turn it on in your desktop’s privacy settings.");
}

QString VoiceRecorder::speechRecognitionOffMessage()
{
    return QStringLiteral("Speech recognition is off. Turn it on in your desktop’s privacy settings.");
}

QString VoiceRecorder::speechUnavailableMessage()
{
    return QStringLiteral("Speech recognition isn’t available right now.");
}

QString VoiceRecorder::noMicrophoneMessage()
{
    return QStringLiteral("No microphone found.");
}

QString VoiceRecorder::fileFailedMessage()
{
    return QStringLiteral("Couldn’t create the recording file.");
}

QString VoiceRecorder::audioModuleMissingMessage()
{
    return QStringLiteral("Couldn’t load Orvane’s audio module (liborvane-audio.so). Reinstall Orvane to record "
                          "voice memos.");
}

QString VoiceRecorder::microphoneFailedMessage()
{
    return QStringLiteral("Couldn’t start the microphone.");
}

// The recogniser is made from *m_speech, so m_speech has to be declared before m_recognizer. It is
// chosen once, and a null one is reported by start.
VoiceRecorder::VoiceRecorder(std::unique_ptr<AudioInputProvider> audio,
    std::unique_ptr<SpeechRecognizerProvider> speech, const Clock& clock, Scheduler& scheduler,
    std::filesystem::path voiceFolder, QObject* parent)
    : QObject(parent),
      m_audio(std::move(audio)),
      m_speech(std::move(speech)),
      m_clock(clock),
      m_scheduler(scheduler),
      m_voiceFolder(std::move(voiceFolder)),
      m_recognizer(chooseRecognizer(*m_speech))
{
}

// A recording still under way is abandoned, and callbacks waiting in m_startDone or m_stopDone are
// not called.
VoiceRecorder::~VoiceRecorder()
{
    if (m_stopWait)
        m_stopWait->cancel();
    abandonRecording();
}

void VoiceRecorder::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

float VoiceRecorder::rms(const float* samples, int frames, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return 0;
    float sum = 0;
    for (int f = 0; f < frames; ++f) {
        const float s = samples[static_cast<size_t>(f) * static_cast<size_t>(channels)];
        sum += s * s;
    }
    const float r = std::sqrt(sum / static_cast<float>(frames));
    return std::min(6.0f * r, 1.0f);
}

// done reports that the attempt has ended, not that it succeeded: it is also called after a
// failure, and at once when the recorder is not idle.
void VoiceRecorder::start(Mode mode, std::function<void()> done)
{
    if (m_state != State::idle) {
        if (done)
            done();
        return;
    }
    m_state = State::starting;
    m_startDone = std::move(done);
    setError(std::nullopt);

    QPointer<VoiceRecorder> self(this);
    m_audio->requestAccess([self, mode](bool granted) {
        if (!self)
            return;
        if (!granted) {
            self->failStart(microphoneAccessOffMessage());
            return;
        }
        self->m_speech->requestAuthorization([self, mode](bool authorized) {
            if (!self)
                return;
            if (!authorized)
                self->failStart(speechRecognitionOffMessage());
            else if (!self->m_recognizer || !self->m_recognizer->isAvailable())
                self->failStart(speechUnavailableMessage());
            else
                self->continueStart(mode);
        });
    });
}

void VoiceRecorder::continueStart(Mode mode)
{
    auto input = m_audio->makeInput();
    const AudioInputFormat format = input ? input->format() : AudioInputFormat{};
    // Checked before the folder, file or task is made, so this failure leaves nothing to undo.
    if (format.sampleRate <= 0 || format.channels <= 0) {
        failStart(noMicrophoneMessage());
        return;
    }

    const std::uint64_t generation = ++m_generation;
    const Date now = m_clock.now();

    std::shared_ptr<AudioMemoWriter> writer;
    if (mode == Mode::memo) {
        // A failure to create the folder shows when the file is created.
        FileIO::createFolders(m_voiceFolder, FileIO::privateFolderMode);
        writer = AudioMemoWriter::create(m_voiceFolder, unixSeconds(now), format.sampleRate, format.channels);
        if (!writer) {
            // Without a codec table the audio module is what is missing; otherwise the file itself
            // could not be created.
            failStart(AudioCodecs::table() ? fileFailedMessage() : audioModuleMissingMessage());
            return;
        }
    }

    // reset leaves m_finalText alone, so without this a recording in which nothing is recognised
    // would return the previous transcript.
    m_finalText.clear();
    setLiveText(QString());

    // The recogniser and the tap call from their own threads; what they report
    // is handed to the main thread through the scheduler, which outlives them.
    QPointer<VoiceRecorder> self(this);
    Scheduler* scheduler = &m_scheduler;
    auto task = m_recognizer->startTask([self, scheduler, generation](const QString& text) {
        scheduler->post([self, generation, text] {
            if (self)
                self->applyTranscript(generation, text);
        });
    });

    // The tap runs on the audio thread: it touches only what it holds itself.
    AudioTap tap = [self, scheduler, generation, task, writer, format](const float* samples, int frames) {
        task->append(samples, frames, format.channels, format.sampleRate);
        if (writer)
            writer->write(samples, frames); // a lost buffer is only missing from the file
        const float level = rms(samples, frames, format.channels);
        scheduler->post([self, generation, level] {
            if (self)
                self->applyLevel(generation, level);
        });
    };

    // The tap holds its own copies of task and writer, so both can still be ended here. The
    // members are assigned only after the input has started, which is why failStart has none of
    // them to clear.
    if (!input->start(std::move(tap))) {
        task->cancel();
        if (writer)
            writer->discard();
        failStart(microphoneFailedMessage());
        return;
    }

    m_input = std::move(input);
    m_task = std::move(task);
    m_writer = std::move(writer);
    if (m_writer)
        m_fileURL = QUrl::fromLocalFile(QString::fromStdString(m_writer->path().string()));
    m_state = State::running;
    setMode(mode);
    setStartedAt(now);
    if (auto done = std::exchange(m_startDone, nullptr))
        done();
}

void VoiceRecorder::failStart(const QString& message)
{
    m_state = State::idle;
    setError(message);
    // The callback is taken out of the member first and the state is already idle, so done may
    // call start again.
    if (auto done = std::exchange(m_startDone, nullptr))
        done();
}

// done receives none unless a recording is running, which includes a second stop while the first
// still waits.
void VoiceRecorder::stop(std::function<void(std::optional<Recording>)> done)
{
    if (m_state != State::running) {
        if (done)
            done(std::nullopt);
        return;
    }
    m_state = State::stopping;
    m_stopDone = std::move(done);

    const Date now = m_clock.now();
    const auto elapsed = m_startedAt ? now - *m_startedAt : std::chrono::milliseconds(0);
    // Mode and length are fixed now, so the wait for the transcript does not count: 2500 ms
    // between start and stop gives 2.5 seconds.
    m_stopping = Recording{ *m_mode, QString(), std::nullopt, std::chrono::duration<double>(elapsed).count() };

    // Once the input has stopped no tap call runs, so the task and the file
    // are the main thread's alone.
    m_input->stop();
    m_task->endAudio();

    QPointer<VoiceRecorder> self(this);
    // Text that arrives during this wait still counts, because isCurrent accepts the stopping
    // state.
    m_stopWait = m_scheduler.schedule(finalTranscriptWait, [self] {
        if (self)
            self->finishStop();
    });
}

void VoiceRecorder::finishStop()
{
    m_stopWait.reset();
    m_task->finish();

    Recording recording = m_stopping;
    recording.transcript = m_finalText;
    if (m_writer) {
        // A file that could not be completed is unplayable: it is deleted
        // rather than handed on as a saved memo.
        if (m_writer->finish())
            recording.fileURL = m_fileURL;
        else
            ::unlink(m_writer->path().c_str());
    }
    // Comes after the recording is filled in, since it clears the file URL and the writer, and
    // before done, which then finds the recorder idle.
    reset();
    if (auto done = std::exchange(m_stopDone, nullptr))
        done(recording);
}

// Only a running recording is cancelled; while starting or stopping the call does nothing.
void VoiceRecorder::cancel()
{
    if (m_state != State::running)
        return;
    abandonRecording();
    reset();
}

// The input stops first, so no tap call is using the task or the writer when they are ended. Each
// is tested because the destructor also comes here when nothing was recorded.
void VoiceRecorder::abandonRecording()
{
    if (m_input)
        m_input->stop();
    if (m_task)
        m_task->cancel();
    if (m_writer)
        m_writer->discard();
}

void VoiceRecorder::reset()
{
    m_input.reset();
    m_task.reset();
    m_writer.reset();
    m_fileURL.reset();
    // Retires callbacks still queued: if a recording ran as 5, this makes 6 and the next one runs
    // as 7, so a late level marked 5 matches neither.
    ++m_generation;
    m_state = State::idle;
    setMode(std::nullopt);
    setStartedAt(std::nullopt);
    setLevel(0);
    setLiveText(QString());
}

bool VoiceRecorder::isCurrent(std::uint64_t generation) const
{
    return generation == m_generation && (m_state == State::running || m_state == State::stopping);
}

void VoiceRecorder::applyLevel(std::uint64_t generation, float level)
{
    if (isCurrent(generation))
        setLevel(level);
}

void VoiceRecorder::applyTranscript(std::uint64_t generation, const QString& text)
{
    if (!isCurrent(generation))
        return;
    // Each report replaces the text before it. This copy outlasts the clearing of the live text.
    m_finalText = text;
    setLiveText(text);
}

// Like the setters below, it emits only on a real change, so reset can call them all
// unconditionally.
void VoiceRecorder::setMode(std::optional<Mode> mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void VoiceRecorder::setLiveText(const QString& text)
{
    if (m_liveText == text)
        return;
    m_liveText = text;
    Q_EMIT liveTextChanged();
}

void VoiceRecorder::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

// stop subtracts this time from the clock to get the recording's length.
void VoiceRecorder::setStartedAt(std::optional<Date> date)
{
    if (m_startedAt == date)
        return;
    m_startedAt = date;
    Q_EMIT startedAtChanged();
}

} // namespace halvex
