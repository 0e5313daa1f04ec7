// Speech recognition with pocketsphinx and the language models installed with
// it. One decoder per recogniser lives on the recogniser's own thread; audio
// of any rate and channel count is mixed to mono and resampled to 16 kHz
// there. Pauses in the speech end an utterance, whose words are kept, so long
// dictations stay quick to decode.
#include "Halvex/Platform/Speech/SpeechRecognizer.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <pocketsphinx.h>
}

#ifndef HALVEX_POCKETSPHINX_MODEL_DIR
#define HALVEX_POCKETSPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace halvex {

namespace {

// The rate the resampler puts out; loadDecoder() gives the decoder the same number as text, so the
// two must change together.
constexpr int decoderRate = 16000;

// The files of one language's model in the layout the model packages use:
// <models>/<lang>/<lang> (acoustic model), <lang>.lm.bin and cmudict-<lang>.dict.
struct ModelFiles {
    std::string acoustic;
    std::string languageModel;
    std::string dictionary;
};

// Turns a language name into the paths of its model, or nothing when a part is missing. "en_US"
// becomes en-us, whose folder must hold the folder en-us and the files en-us.lm.bin and
// cmudict-en-us.dict.
std::optional<ModelFiles> modelFiles(const QString& language)
{
    const QString name = language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name.isEmpty())
        return std::nullopt;
    // The name becomes part of paths, so a slash, a dot or an accented letter means no model.
    for (const QChar c : name) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('-')))
            return std::nullopt;
    }
    const std::string lang = name.toStdString();
    const std::filesystem::path folder = std::filesystem::path(HALVEX_POCKETSPHINX_MODEL_DIR) / lang;
    ModelFiles files{ (folder / lang).string(), (folder / (lang + ".lm.bin")).string(),
        (folder / ("cmudict-" + lang + ".dict")).string() };
    std::error_code ec;
    if (!std::filesystem::is_directory(files.acoustic, ec) || !std::filesystem::is_regular_file(files.languageModel, ec)
        || !std::filesystem::is_regular_file(files.dictionary, ec))
        return std::nullopt;
    return files;
}

// Owns the decoder; every member runs on the recogniser's thread.
class DecoderWorker final : public QObject {
public:
    explicit DecoderWorker(ModelFiles files) : m_files(std::move(files)) { }

    ~DecoderWorker() override
    {
        if (m_decoder)
            ps_free(m_decoder);
        if (m_config)
            cmd_ln_free_r(m_config);
        swr_free(&m_resampler);
    }

    // Makes `task` the current one: calls that carry an older id no longer match m_task and do
    // nothing. The first call loads the models, so that wait falls on this thread and not on the
    // caller of startTask(). If loading or starting fails, m_inUtterance stays false and audio()
    // drops what it gets.
    void begin(std::uint64_t task, TranscriptHandler handler)
    {
        // An utterance left open by the earlier task has to end first, as ps_start_utt() refuses
        // to start a second one.
        if (m_inUtterance && m_decoder)
            ps_end_utt(m_decoder);
        m_inUtterance = false;
        m_task = task;
        m_handler = std::move(handler);
        m_committed.clear();
        m_lastDelivered.clear();
        m_wasInSpeech = false;
        // The resampler may still hold the earlier task's last samples; rate 0 makes the next
        // resample() build a new one.
        swr_free(&m_resampler);
        m_resamplerRate = 0;
        if (!loadDecoder())
            return;
        m_inUtterance = ps_start_utt(m_decoder) == 0;
    }

    // Takes one interleaved buffer through the mix to mono, resample() and decode(). Buffers of
    // another task, or that come after the utterance ended, are dropped.
    void audio(std::uint64_t task, const std::vector<float>& samples, int frames, int channels, int rate)
    {
        if (task != m_task || !m_inUtterance || frames <= 0 || channels <= 0 || rate <= 0)
            return;
        m_mono.resize(static_cast<size_t>(frames));
        // In stereo, the second channel of frame 2 is sample 2 * 2 + 1 = 5. The mean keeps the mix
        // within the range of its channels: 0.5 and 0.1 give 0.3.
        for (int f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += samples[static_cast<size_t>(f) * static_cast<size_t>(channels) + static_cast<size_t>(c)];
            m_mono[static_cast<size_t>(f)] = sum / static_cast<float>(channels);
        }
        resample(m_mono.data(), frames, rate);
        decode();
    }

    // Delivers the whole transcript. The samples still in the resampler must be decoded before
    // ps_end_utt(), and the last words are read after it, when they are final.
    void endAudio(std::uint64_t task)
    {
        if (task != m_task || !m_inUtterance)
            return;
        if (m_resampler)
            resample(nullptr, 0, m_resamplerRate);
        decode();
        ps_end_utt(m_decoder);
        m_inUtterance = false;
        commitHypothesis();
        deliver(m_committed);
    }

    void end(std::uint64_t task)
    {
        if (task != m_task)
            return;
        if (m_inUtterance)
            ps_end_utt(m_decoder);
        m_inUtterance = false;
        // Task ids start at 1, so 0 matches none.
        m_task = 0;
        m_handler = nullptr;
    }

private:
    // Loads the models at the first task and keeps them for later ones. A failure is remembered
    // too, so later tasks do not try again.
    bool loadDecoder()
    {
        if (m_decoder)
            return true;
        if (m_loadFailed)
            return false;
        m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", m_files.acoustic.c_str(), "-lm",
            m_files.languageModel.c_str(), "-dict", m_files.dictionary.c_str(), "-samprate", "16000", "-logfn",
            "/dev/null", static_cast<char*>(nullptr));
        if (m_config)
            m_decoder = ps_init(m_config);
        m_loadFailed = !m_decoder;
        return m_decoder != nullptr;
    }

    // Appends the 16 kHz samples of the buffer (nullptr: what the resampler still holds) to m_pcm.
    void resample(const float* mono, int frames, int rate)
    {
        // A resampler serves one input rate, so a change of rate builds a new one. After a failure
        // the rate is 0 and the next buffer tries again.
        if (rate != m_resamplerRate) {
            swr_free(&m_resampler);
            AVChannelLayout layout = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(
                    &m_resampler, &layout, AV_SAMPLE_FMT_S16, decoderRate, &layout, AV_SAMPLE_FMT_FLT, rate, 0, nullptr)
                    < 0
                || swr_init(m_resampler) < 0) {
                swr_free(&m_resampler);
                m_resamplerRate = 0;
                return;
            }
            m_resamplerRate = rate;
        }
        // This is an upper bound that includes samples held from before, so m_pcm is grown to it
        // and then cut to what came out: 480 frames at 48 kHz give about 160.
        const int capacity = swr_get_out_samples(m_resampler, frames);
        if (capacity <= 0)
            return;
        const size_t start = m_pcm.size();
        m_pcm.resize(start + static_cast<size_t>(capacity));
        auto* out = reinterpret_cast<std::uint8_t*>(m_pcm.data() + start);
        const auto* in = reinterpret_cast<const std::uint8_t*>(mono);
        const int produced = swr_convert(m_resampler, &out, capacity, mono ? &in : nullptr, frames);
        m_pcm.resize(start + static_cast<size_t>(produced > 0 ? produced : 0));
    }

    // Feeds m_pcm to the decoder and delivers the transcript so far: with "open the file"
    // committed and "save it" in the running utterance, the handler gets "open the file save it".
    void decode()
    {
        if (m_pcm.empty())
            return;
        ps_process_raw(m_decoder, m_pcm.data(), m_pcm.size(), FALSE, FALSE);
        m_pcm.clear();
        const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
        if (m_wasInSpeech && !inSpeech) {
            // A pause: keep the utterance's words and listen for the next one.
            ps_end_utt(m_decoder);
            // Has to stand between the two calls: ps_start_utt() clears the words of the utterance
            // that just ended.
            commitHypothesis();
            m_inUtterance = ps_start_utt(m_decoder) == 0;
            deliver(m_committed);
        } else {
            deliver(joined(m_committed, hypothesis()));
        }
        m_wasInSpeech = inSpeech;
    }

    QString hypothesis() const
    {
        const char* hyp = ps_get_hyp(m_decoder, nullptr);
        return hyp ? QString::fromUtf8(hyp).trimmed() : QString();
    }

    void commitHypothesis() { m_committed = joined(m_committed, hypothesis()); }

    // An empty side adds no space, so an utterance without words leaves the text as it was.
    static QString joined(const QString& a, const QString& b)
    {
        if (a.isEmpty())
            return b;
        if (b.isEmpty())
            return a;
        return a + QLatin1Char(' ') + b;
    }

    // Runs after each decoded buffer, though the words change less often, so a text equal to the
    // last one is not sent again. As m_lastDelivered starts empty, silence at the start of a task
    // sends nothing.
    void deliver(const QString& text)
    {
        if (text == m_lastDelivered || !m_handler)
            return;
        m_lastDelivered = text;
        m_handler(text);
    }

    ModelFiles m_files;
    cmd_ln_t* m_config = nullptr;
    ps_decoder_t* m_decoder = nullptr;
    bool m_loadFailed = false;
    SwrContext* m_resampler = nullptr;
    int m_resamplerRate = 0;

    std::uint64_t m_task = 0;
    TranscriptHandler m_handler;
    bool m_inUtterance = false;
    bool m_wasInSpeech = false;
    // Words of the utterances already ended in this task.
    QString m_committed;
    QString m_lastDelivered;
    std::vector<float> m_mono;
    // Empty between calls, since decode() clears it after use.
    std::vector<std::int16_t> m_pcm;
};

// The recogniser's thread and its worker, shared by the recogniser and its tasks.
class Engine {
public:
    // The worker has no parent, as an object with one cannot be moved to another thread. Through
    // deleteLater() on finished it is also destroyed on the recogniser's thread, where its decoder
    // was used.
    explicit Engine(ModelFiles files) : m_worker(new DecoderWorker(std::move(files)))
    {
        m_thread.setObjectName(QStringLiteral("orvane.speech"));
        m_worker->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    ~Engine()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs `work` on the recogniser's thread, after everything posted before it.
    template <typename F>
    void post(F&& work)
    {
        // The call is queued even when made on the recogniser's own thread, so one piece of work
        // never runs inside another.
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker, work = std::forward<F>(work)]() mutable { work(*w); }, Qt::QueuedConnection);
    }

    std::uint64_t nextTaskID() { return ++m_lastTask; }

private:
    QThread m_thread;
    DecoderWorker* m_worker;
    std::atomic<std::uint64_t> m_lastTask{ 0 };
};

// The caller's end of one task: each call becomes work for the engine, tagged with m_id so that
// the worker can tell it from a newer task's. Holding the engine keeps the thread alive after the
// recogniser is gone.
class PocketSphinxTask final : public SpeechRecognitionTask {
public:
    PocketSphinxTask(std::shared_ptr<Engine> engine, std::uint64_t id) : m_engine(std::move(engine)), m_id(id) { }
    ~PocketSphinxTask() override { close(); }

    void append(const float* samples, int frames, int channels, int sampleRate) override
    {
        if (m_closed.load() || frames <= 0 || channels <= 0)
            return;
        // The work may run after append() has returned and even after the task is destroyed, so it
        // captures a copy of the samples and the id, not `this`.
        std::vector<float> copy(samples, samples + static_cast<size_t>(frames) * static_cast<size_t>(channels));
        m_engine->post([id = m_id, copy = std::move(copy), frames, channels, sampleRate](
                           DecoderWorker& w) { w.audio(id, copy, frames, channels, sampleRate); });
    }

    void endAudio() override
    {
        if (!m_closed.load())
            m_engine->post([id = m_id](DecoderWorker& w) { w.endAudio(id); });
    }

    void finish() override { close(); }
    void cancel() override { close(); }

private:
    // exchange() lets only the first of finish(), cancel() and the destructor post end().
    void close()
    {
        if (!m_closed.exchange(true))
            m_engine->post([id = m_id](DecoderWorker& w) { w.end(id); });
    }

    std::shared_ptr<Engine> m_engine;
    std::uint64_t m_id;
    std::atomic<bool> m_closed{ false };
};

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketSphinxRecognizer(ModelFiles files) : m_engine(std::make_shared<Engine>(std::move(files))) { }

    // The model files were found when the recogniser was made.
    bool isAvailable() const override { return true; }

    std::shared_ptr<SpeechRecognitionTask> startTask(TranscriptHandler handler) override
    {
        // begin() is posted before the caller has the task, so it runs ahead of any audio appended
        // to it.
        const auto id = m_engine->nextTaskID();
        m_engine->post(
            [id, handler = std::move(handler)](DecoderWorker& w) mutable { w.begin(id, std::move(handler)); });
        return std::make_shared<PocketSphinxTask>(m_engine, id);
    }

private:
    std::shared_ptr<Engine> m_engine;
};

class PocketSphinxProvider final : public SpeechRecognizerProvider {
public:
    // Recognition runs on this computer; nothing needs allowing.
    void requestAuthorization(std::function<void(bool)> answer) override { answer(true); }

    // Each call that finds a model makes a new engine, with its own thread and decoder; a language
    // without one gives null.
    std::unique_ptr<SpeechRecognizer> recognizer(const QString& language) override
    {
        auto files = modelFiles(language);
        if (!files)
            return nullptr;
        return std::make_unique<PocketSphinxRecognizer>(std::move(*files));
    }
};

// No speech recognition: never authorised, no recogniser for any language.
class InertSpeechRecognizerProvider final : public SpeechRecognizerProvider {
public:
    void requestAuthorization(std::function<void(bool)> answer) override { answer(false); }
    std::unique_ptr<SpeechRecognizer> recognizer(const QString&) override { return nullptr; }
};

} // namespace

std::unique_ptr<SpeechRecognizerProvider> SpeechRecognizerProvider::system()
{
    return std::make_unique<PocketSphinxProvider>();
}

std::unique_ptr<SpeechRecognizerProvider> SpeechRecognizerProvider::inert()
{
    return std::make_unique<InertSpeechRecognizerProvider>();
}

} // namespace halvex
