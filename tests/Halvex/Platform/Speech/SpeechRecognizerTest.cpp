// The real recogniser: pocketsphinx with the installed US English model hears
// a sentence that flite speaks, in the formats a microphone delivers.
#include "Halvex/Platform/Speech/SpeechRecognizer.h"
#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/SpeechSamples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace halvex {
namespace {

// Both tests compare the last transcript with this whole string, so case, spacing and the lack of
// punctuation count; the first also waits for the word "tomorrow" in it.
const QString sentence = QStringLiteral("please call the bank tomorrow morning");

// Collects what a task delivers, from the recogniser's thread.
struct Transcripts {
    // Guards the list, which the handler appends to on the recogniser's thread while the test
    // thread polls it.
    std::mutex mutex;
    QStringList all;

    // The handler keeps a pointer to this object, which must therefore outlive the task that calls
    // it. The tests declare it before the task, so it is destroyed after.
    TranscriptHandler handler()
    {
        return [this](const QString& text) {
            std::lock_guard lock(mutex);
            all.append(text);
        };
    }
    // Gives a copy made under the lock, and an empty string before the first delivery, so polling
    // can begin at once.
    QString last()
    {
        std::lock_guard lock(mutex);
        return all.isEmpty() ? QString() : all.last();
    }
    qsizetype count()
    {
        std::lock_guard lock(mutex);
        return all.size();
    }
};

// Passes blocks of at most 2048 frames, a frame being one sample per channel: 5000 frames go as
// 2048, 2048 and 904. The length is given in frames, while the pointer moves by frames times
// channels.
void feed(SpeechRecognitionTask& task, const std::vector<float>& samples, int rate, int channels)
{
    const int frames = static_cast<int>(samples.size()) / channels;
    for (int at = 0; at < frames; at += 2048)
        task.append(samples.data() + static_cast<size_t>(at) * static_cast<size_t>(channels),
            std::min(2048, frames - at), channels, rate);
}

struct FormatCase {
    int sampleRate;
    int channels;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.channels << " channels";
}

class PocketSphinxTest : public ::testing::TestWithParam<FormatCase> { };

TEST_P(PocketSphinxTest, HearsASpokenSentence)
{
    QTemporaryDir dir;
    const auto wav = test::speakToWav(sentence, dir.path(), QStringLiteral("sentence"));
    if (!wav)
        GTEST_SKIP() << "flite is not installed";
    const auto spoken = test::readWav(*wav);
    ASSERT_TRUE(spoken);
    // convertMono takes every sample for a frame of its own, so interleaved stereo would come out
    // twice as long.
    ASSERT_EQ(spoken->channels, 1);

    auto provider = SpeechRecognizerProvider::system();
    auto recognizer = provider->recognizer(QStringLiteral("en-US"));
    ASSERT_TRUE(recognizer) << "the US English model is not installed";
    ASSERT_TRUE(recognizer->isAvailable());

    const auto& format = GetParam();
    // Half a second of quiet around the sentence, as a microphone would hear it.
    std::vector<float> mono(static_cast<size_t>(spoken->sampleRate / 2), 0.0f);
    mono.insert(mono.end(), spoken->samples.begin(), spoken->samples.end());
    mono.insert(mono.end(), static_cast<size_t>(spoken->sampleRate / 2), 0.0f);
    const auto audio = test::convertMono(mono, spoken->sampleRate, format.sampleRate, format.channels);

    Transcripts transcripts;
    auto task = recognizer->startTask(transcripts.handler());
    feed(*task, audio, format.sampleRate, format.channels);
    // The words arrive while the task still listens: partial results.
    EXPECT_TRUE(test::waitUntil([&] { return transcripts.last().contains(QStringLiteral("tomorrow")); }, 60'000))
        << transcripts.last().toStdString();
    task->endAudio();
    EXPECT_TRUE(test::waitUntil([&] { return transcripts.last() == sentence; }, 30'000))
        << transcripts.last().toStdString();
    task->finish();
}

// With flite's 16 kHz voice the first format passes through convertMono unchanged, while 48000 Hz
// with 4 channels makes three times the frames, with four equal samples in each.
INSTANTIATE_TEST_SUITE_P(Formats, PocketSphinxTest,
    ::testing::Values(FormatCase{ 16000, 1 }, FormatCase{ 44100, 2 }, FormatCase{ 48000, 4 }));

TEST(PocketSphinxRecognizer, OnlyInstalledLanguagesHaveARecognizer)
{
    auto provider = SpeechRecognizerProvider::system();
    EXPECT_TRUE(provider->recognizer(QStringLiteral("en-US")));
    EXPECT_TRUE(provider->recognizer(QStringLiteral("en_US")));
    // Empty names, names with a space and names with path parts are refused, even where the path
    // would lead back to en-us.
    for (const char* name : { "xx-YY", "", "../en-us", "en-us/../en-us", "en us" })
        EXPECT_FALSE(provider->recognizer(QString::fromUtf8(name))) << name;
    // The answer has to come before requestAuthorization returns, as it is checked without any
    // wait.
    bool authorized = false;
    provider->requestAuthorization([&](bool answer) { authorized = answer; });
    EXPECT_TRUE(authorized);
}

TEST(PocketSphinxRecognizer, ACancelledTaskDeliversNothingMore)
{
    QTemporaryDir dir;
    const auto wav = test::speakToWav(sentence, dir.path(), QStringLiteral("sentence"));
    if (!wav)
        GTEST_SKIP() << "flite is not installed";
    const auto spoken = test::readWav(*wav);
    ASSERT_TRUE(spoken);
    auto recognizer = SpeechRecognizerProvider::system()->recognizer(QStringLiteral("en-US"));
    ASSERT_TRUE(recognizer);

    Transcripts first;
    auto cancelled = recognizer->startTask(first.handler());
    cancelled->cancel();
    // Audio and its end may still arrive after cancel(), and must then deliver nothing.
    feed(*cancelled, spoken->samples, spoken->sampleRate, 1);
    cancelled->endAudio();

    // A later task on the same recogniser works, and the cancelled one stays silent.
    Transcripts second;
    auto task = recognizer->startTask(second.handler());
    feed(*task, spoken->samples, spoken->sampleRate, 1);
    task->endAudio();
    EXPECT_TRUE(test::waitUntil([&] { return second.last() == sentence; }, 60'000)) << second.last().toStdString();
    // Checked last, so that the second task's whole run leaves time for a stray delivery to show.
    EXPECT_EQ(first.count(), 0);
}

} // namespace
} // namespace halvex
