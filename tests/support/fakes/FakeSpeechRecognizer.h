#pragma once

#include "Halvex/Platform/Speech/SpeechRecognizer.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace halvex {

// A recognition task whose transcripts the test delivers by hand.
class FakeSpeechRecognitionTask final : public SpeechRecognitionTask {
public:
    explicit FakeSpeechRecognitionTask(TranscriptHandler handler) : m_handler(std::move(handler)) { }

    void append(const float*, int frames, int, int) override { m_framesAppended += frames; }
    void endAudio() override { m_audioEnded = true; }
    void finish() override { m_finished = true; }
    void cancel() override { m_cancelled = true; }

    // Calls the handler as the recogniser's thread would (call it from any
    // thread); it goes on working after finish or cancel, as a late delivery.
    void deliver(const QString& transcript) { m_handler(transcript); }

    long framesAppended() const { return m_framesAppended.load(); }
    bool audioEnded() const { return m_audioEnded; }
    bool finished() const { return m_finished; }
    bool cancelled() const { return m_cancelled; }

private:
    TranscriptHandler m_handler;
    std::atomic<long> m_framesAppended{ 0 };
    bool m_audioEnded = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool isAvailable() const override { return available; }
    std::shared_ptr<SpeechRecognitionTask> startTask(TranscriptHandler handler) override
    {
        auto task = std::make_shared<FakeSpeechRecognitionTask>(std::move(handler));
        tasks.push_back(task);
        return task;
    }

    bool available = true;
    std::vector<std::shared_ptr<FakeSpeechRecognitionTask>> tasks;
};

// Speech recognition for tests: the languages it has, its authorisation answer,
// and every recogniser it made.
class FakeSpeechRecognizerProvider final : public SpeechRecognizerProvider {
public:
    void requestAuthorization(std::function<void(bool)> answer) override
    {
        ++authorizationRequests;
        answer(authorized);
    }

    std::unique_ptr<SpeechRecognizer> recognizer(const QString& language) override
    {
        askedLanguages.append(language);
        if (!languages.contains(language))
            return nullptr;
        auto made = std::make_unique<FakeSpeechRecognizer>();
        made->available = available;
        last = made.get();
        return made;
    }

    QStringList languages{ QStringLiteral("en-US") };
    bool authorized = true;
    bool available = true;

    int authorizationRequests = 0;
    QStringList askedLanguages;
    FakeSpeechRecognizer* last = nullptr;
};

} // namespace halvex
