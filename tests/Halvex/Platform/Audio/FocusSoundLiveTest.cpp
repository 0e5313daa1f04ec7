// The focus subsystem's sound on a real sound server: the test program's
// private PulseAudio with a null sink, started once and ended by its id. What
// reaches the sink is recorded from its monitor.

#include "Halvex/Platform/Audio/AudioOutput.h"
#include "Halvex/Platform/Audio/EventSound.h"
#include "Halvex/Platform/Audio/LoopPlayer.h"
#include "Halvex/Platform/SoundServer.h"
#include "HalvexCore/Focus/SoundscapeGenerator.h"
#include "support/ToneFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace halvex {
namespace {

class FocusSoundLive : public testing::Test {
protected:
    static void SetUpTestSuite() { server = test::sharedSoundServer(); }
    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "PulseAudio could not be started here";
        ASSERT_TRUE(recorder.start(QStringLiteral("parec"),
            { QStringLiteral("--server=") + server->address(), QStringLiteral("--device=orvane_mic"),
                QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20") },
            QProcessEnvironment::systemEnvironment()));
    }

    // Reads what the monitor recorded since the last call; true when some of it is not silence.
    bool heardSound()
    {
        recorded.append(recorder.process.readAllStandardOutput());
        const auto count = static_cast<std::size_t>(recorded.size()) / 2;
        int loud = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, recorded.constData() + 2 * i, 2);
            loud += std::abs(sample) > 300;
        }
        recorded.clear();
        heard = heard || loud > 100;
        return heard;
    }

    static test::SoundServer* server;
    test::Child recorder;
    QByteArray recorded;
    bool heard = false;
};

test::SoundServer* FocusSoundLive::server = nullptr;

TEST_F(FocusSoundLive, TheGeneratorPlaysASecondIntoTheSinkAndStopsRenderingWhenStopped)
{
    SoundscapeGenerator generator;
    generator.select(AmbientSound::rain);
    std::atomic<std::int64_t> rendered{ 0 };
    std::atomic<bool> onMainThread{ false };
    const Qt::HANDLE mainThread = QThread::currentThreadId();

    auto output = AudioOutputProvider::system()->makeOutput();
    const int rate = output->deviceSampleRate() > 0 ? output->deviceSampleRate() : 44100;
    generator.setSampleRate(static_cast<float>(rate));
    generator.select(AmbientSound::rain);
    generator.setGain(0.5f);
    ASSERT_TRUE(
        output->configure(rate, [&](void* samples, std::size_t frames, int channels, OutputSampleFormat format) {
            if (QThread::currentThreadId() == mainThread)
                onMainThread = true;
            if (format == OutputSampleFormat::float32)
                generator.render(static_cast<float*>(samples), frames, channels);
            else
                generator.render(static_cast<std::int16_t*>(samples), frames, channels);
            rendered += static_cast<std::int64_t>(frames);
        }));
    ASSERT_TRUE(output->start());
    EXPECT_TRUE(output->isRunning());
    EXPECT_TRUE(test::waitUntil([&] { return rendered.load() >= rate && heardSound(); }, 20'000))
        << rendered.load() << " frames rendered";
    EXPECT_FALSE(onMainThread.load());

    output->stop();
    EXPECT_FALSE(output->isRunning());
    const std::int64_t atStop = rendered.load();
    // The server goes on mixing; nothing of ours renders any more.
    recorder.process.readAllStandardOutput();
    ASSERT_TRUE(test::waitUntil([&] { return recorder.process.bytesAvailable() >= 44100; }, 10'000));
    EXPECT_EQ(rendered.load(), atStop);
}

// The user's own sound goes round without a pause: recorded from the sink over
// several rounds, a continuous tone never drops to silence for more than a
// few milliseconds once it has begun.
TEST_F(FocusSoundLive, TheUsersOwnSoundLoopsWithoutAGap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeTone(path, 44100, 0.25));
    QObject context;
    std::unique_ptr<LoopPlayer> player;
    bool answered = false;
    LoopPlayerFactory::system()->open(QUrl::fromLocalFile(path), &context, [&](std::unique_ptr<LoopPlayer> opened) {
        player = std::move(opened);
        answered = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 20'000));
    ASSERT_TRUE(player);
    player->setVolume(1);
    player->play();

    // From the first loud frame on, 1.5 s: six rounds of the sound.
    constexpr int rate = 44100;
    std::vector<std::int16_t> heard; // the louder channel of each frame, once the sound began
    ASSERT_TRUE(test::waitUntil(
        [&] {
            recorded.append(recorder.process.readAllStandardOutput());
            const auto frames = static_cast<std::size_t>(recorded.size()) / 4;
            for (std::size_t i = 0; i < frames; ++i) {
                std::int16_t lr[2];
                std::memcpy(lr, recorded.constData() + 4 * i, 4);
                const auto loudest = static_cast<std::int16_t>(std::max(std::abs(lr[0]), std::abs(lr[1])));
                if (!heard.empty() || loudest > 1000)
                    heard.push_back(loudest);
            }
            recorded.remove(0, static_cast<qsizetype>(frames * 4));
            return heard.size() >= static_cast<std::size_t>(rate * 3 / 2);
        },
        20'000));
    player->stop();

    std::size_t quiet = 0;
    std::size_t longestQuiet = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 3 / 2); ++i) {
        quiet = heard[i] < 300 ? quiet + 1 : 0;
        longestQuiet = std::max(longestQuiet, quiet);
    }
    EXPECT_LT(longestQuiet, static_cast<std::size_t>(rate / 200)) << longestQuiet << " silent frames in a row";
}

// The sound still plays when the test ends and its context is destroyed.
TEST_F(FocusSoundLive, TheCompleteSoundOfTheThemePlays)
{
    const auto sound = EventSound::system();
    sound->play(QStringLiteral("complete"));
    EXPECT_TRUE(test::waitUntil([&] { return heardSound(); }, 20'000));
}

TEST_F(FocusSoundLive, AnEventTheThemeLacksPlaysNothing)
{
    const auto sound = EventSound::system();
    sound->play(QStringLiteral("orvane-no-such-event"));
    // Wait for two seconds of recording: none of it may be sound.
    QByteArray all;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            all.append(recorder.process.readAllStandardOutput());
            return all.size() >= 2 * 44100 * 4;
        },
        20'000));
    recorded = all;
    EXPECT_FALSE(heardSound());
}

} // namespace
} // namespace halvex
