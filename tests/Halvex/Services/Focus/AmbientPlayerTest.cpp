/*
 * Drives an AmbientPlayer through fakes for its output, file player and picker, and checks what it
 * plays, stores and drops. A chosen sound is heard only while a session or a preview runs, and
 * comes either from the generator through an output or from a looped file. Nothing moves by
 * itself: the generator's gain and kind advance when a test pulls frames, and delayed stops happen
 * when it advances the scheduler. The last test stands apart, using the system's file player
 * factory, a real named pipe and the global thread pool.
 */
#include "Halvex/Services/Focus/AmbientPlayer.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "support/PipeWatchdog.h"
#include "support/fakes/FakeAudioFilePicker.h"
#include "support/fakes/FakeAudioOutput.h"
#include "support/fakes/FakeLoopPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include <sys/stat.h>

using namespace halvex;
using namespace std::chrono_literals;

namespace {

// Member order matters here: members are built from top to bottom, and the player, which uses
// nearly all the others, is torn down before them.
class AmbientPlayerTest : public testing::Test {
protected:
    AmbientPlayerTest()
    {
        // Connected in the constructor's body, when every member including the counter exists, so
        // signals sent while the player is being built are not counted.
        QObject::connect(&player, &AmbientPlayer::changed, [this] { ++changes; });
    }

    // Null unless an output is alive, so a test that expects nullptr here checks that the player
    // has let go of its output.
    FakeAudioOutput* output() const { return outputs.live > 0 ? outputs.last : nullptr; }
    FakeLoopPlayer* file() const { return files.live.isEmpty() ? nullptr : files.live.last(); }

    // The render thread asks for a second of sound.
    void render(std::size_t frames = 48000)
    {
        // A fatal assertion leaves only this helper, not the test that called it; the test runs on
        // with the failure recorded.
        ASSERT_NE(output(), nullptr);
        output()->pull(frames);
    }

    // Declared first because the preferences and the song take their paths from it, and so that
    // the directory is removed after everything that uses it.
    QTemporaryDir dir;
    Preferences preferences{ dir.path().toStdString() + "/preferences.json" };
    ManualScheduler scheduler;
    // A player on fakes of its own, reading the preferences as they stand.
    AmbientPlayer another()
    {
        // Returned as a temporary and so built directly in the caller's variable, with no move. It
        // shares the fixture's preferences and scheduler but none of its fakes.
        return AmbientPlayer(preferences, std::make_unique<FakeAudioOutputProvider>(),
            std::make_unique<FakeLoopPlayerFactory>(), std::make_unique<FakeAudioFilePicker>(), scheduler);
    }

    std::unique_ptr<FakeAudioOutputProvider> ownedOutputs = std::make_unique<FakeAudioOutputProvider>();
    std::unique_ptr<FakeLoopPlayerFactory> ownedFiles = std::make_unique<FakeLoopPlayerFactory>();
    std::unique_ptr<FakeAudioFilePicker> ownedPicker = std::make_unique<FakeAudioFilePicker>();
    // These references must be bound before the player's initializer moves the pointers away.
    // Afterwards the owned pointers are null, and the references are the way tests reach the
    // fakes.
    FakeAudioOutputProvider& outputs = *ownedOutputs;
    FakeLoopPlayerFactory& files = *ownedFiles;
    FakeAudioFilePicker& picker = *ownedPicker;
    AmbientPlayer player{ preferences, std::move(ownedOutputs), std::move(ownedFiles), std::move(ownedPicker),
        scheduler };
    int changes = 0;
    // No test writes a file here. Whether the fake can open it depends on its URL being put in
    // files.playable.
    const QString song = dir.path() + QStringLiteral("/song.ogg");
};

} // namespace

TEST_F(AmbientPlayerTest, StartsSilentWithOffAndHalfVolume)
{
    EXPECT_EQ(player.sound(), AmbientSound::off);
    EXPECT_EQ(player.volume(), 0.5f);
    EXPECT_EQ(player.customFileName(), std::nullopt);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.generator().targetGain(), 0.5f);
    // No output is built until something has to sound, though the generator already has its target
    // gain.
    EXPECT_EQ(outputs.made, 0);
}

TEST_F(AmbientPlayerTest, ReadsItsPreferencesAndHoldsAStrangeVolumeAtTheDefault)
{
    struct Case {
        nlohmann::json stored;
        float volume;
    };
    // Both ends, 0 and 1, are accepted. 7, -0.1 and 1e300 are numbers out of range, and the string
    // and the null are no numbers at all; each of these five gives 0.5.
    for (const Case& c : { Case{ 0.25, 0.25f }, Case{ 0, 0.0f }, Case{ 1, 1.0f }, Case{ 7, 0.5f }, Case{ -0.1, 0.5f },
             Case{ 1e300, 0.5f }, Case{ "loud", 0.5f }, Case{ nullptr, 0.5f } }) {
        preferences.setValue(AmbientPlayer::volumeKey, c.stored);
        preferences.setString(AmbientPlayer::soundKey, QStringLiteral("Fireplace"));
        preferences.setString(AmbientPlayer::customPathKey, QStringLiteral("/music/waves.flac"));
        // A new player for each case, because the stored values are taken up at construction.
        AmbientPlayer read = another();
        EXPECT_EQ(read.volume(), c.volume) << c.stored.dump();
        EXPECT_EQ(read.generator().targetGain(), c.volume);
        EXPECT_EQ(read.sound(), AmbientSound::fire);
        EXPECT_EQ(read.customFileName(), QStringLiteral("waves.flac"));
    }
    // The stored name has to match exactly: "Fireplace" was read as fire above, while "fire" is
    // unknown and falls back to off.
    preferences.setString(AmbientPlayer::soundKey, QStringLiteral("fire"));
    EXPECT_EQ(another().sound(), AmbientSound::off);
}

TEST_F(AmbientPlayerTest, ASessionFadesRainInAndAPauseFadesItOutAndStopsTheOutput)
{
    player.setSound(AmbientSound::rain);
    EXPECT_EQ(preferences.stringValue(AmbientPlayer::soundKey), QStringLiteral("Rain"));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(outputs.made, 0);

    player.setSessionRunning(true);
    ASSERT_NE(output(), nullptr);
    EXPECT_TRUE(output()->isRunning());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(output()->sampleRate(), 48000);
    EXPECT_EQ(player.generator().sampleRate(), 48000);
    EXPECT_EQ(player.generator().kind(), AmbientSound::rain);
    // Still zero although the output runs: the gain climbs only as frames are pulled.
    EXPECT_EQ(player.generator().gain(), 0.0f);
    render(6000); // 0.125 s
    // 6000 frames at 48000 a second are 0.125 s. The expected 0.316 is 0.5 × (1 − 1/e), about 63%
    // of the way to the target.
    EXPECT_NEAR(player.generator().gain(), 0.316f, 0.002f);

    player.setSessionRunning(false);
    EXPECT_EQ(player.generator().targetGain(), 0.0f);
    EXPECT_TRUE(player.isPlaying());
    // The output outlives the pause by 700 ms so the fade can be heard: at 699 ms it is still
    // there, one more millisecond drops it.
    scheduler.advance(699ms);
    EXPECT_NE(output(), nullptr);
    scheduler.advance(1ms);
    EXPECT_EQ(output(), nullptr);
    EXPECT_FALSE(player.isPlaying());
    // No frame was pulled after the pause, so this zero comes from the stop itself and not from a
    // finished glide. The next start fades in from silence.
    EXPECT_EQ(player.generator().gain(), 0.0f);
}

TEST_F(AmbientPlayerTest, ResumingWithinTheFadeTurnsTheSoundBackUpWithoutANewOutput)
{
    player.setSound(AmbientSound::rain);
    player.setSessionRunning(true);
    render();
    player.setSessionRunning(false);
    scheduler.advance(400ms);
    player.setSessionRunning(true);
    EXPECT_EQ(player.generator().targetGain(), 0.5f);
    // The pause's stop was due 300 ms after the resume. Going 2 s on passes that moment and shows
    // that it no longer ends the sound.
    scheduler.advance(2s);
    EXPECT_EQ(outputs.made, 1);
    ASSERT_NE(output(), nullptr);
    EXPECT_TRUE(output()->isRunning());
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(AmbientPlayerTest, OffPlaysNothingAndBuildsNoOutput)
{
    player.setSessionRunning(true);
    player.setPreviewing(true);
    EXPECT_EQ(outputs.made, 0);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(AmbientPlayerTest, AnotherGeneratedSoundIsTakenAtTheNextBlockOfTheRunningOutput)
{
    player.setSound(AmbientSound::rain);
    player.setPreviewing(true);
    render();
    const float gain = player.generator().gain();
    player.setSound(AmbientSound::forest);
    // Choosing a sound only posts it; the generator keeps its kind until the output next asks for
    // frames, and a single frame is enough.
    EXPECT_EQ(player.generator().kind(), AmbientSound::rain);
    render(1);
    EXPECT_EQ(player.generator().kind(), AmbientSound::forest);
    // The gain carries over to the new sound, which does not fade in from zero again.
    EXPECT_NEAR(player.generator().gain(), gain, 0.001f);
    EXPECT_EQ(outputs.made, 1);
}

TEST_F(AmbientPlayerTest, VolumeGlidesForTheGeneratorAndJumpsForAFile)
{
    player.setSound(AmbientSound::pink);
    player.setPreviewing(true);
    player.setVolume(0.8f);
    // 0.8f widened to double is not the double 0.8, so the expected value takes the same path
    // through float.
    EXPECT_EQ(preferences.doubleValue(AmbientPlayer::volumeKey), static_cast<double>(0.8f));
    EXPECT_EQ(player.generator().targetGain(), 0.8f);
    EXPECT_EQ(player.generator().gain(), 0.0f);

    files.playable << QUrl::fromLocalFile(song);
    picker.answer = song;
    player.chooseCustomFile();
    ASSERT_NE(file(), nullptr);
    player.setVolume(0.3f);
    // The last entry is a plain volume and not a fade, so a playing file takes the new level at
    // once.
    EXPECT_EQ(file()->log.last(), QStringLiteral("volume 0.3"));
}

TEST_F(AmbientPlayerTest, ChoosingAFileSwitchesToItAndFadesItIn)
{
    // The fake opens only the URLs listed here, so this has to come before the file is chosen.
    files.playable << QUrl::fromLocalFile(song);
    picker.answer = song;
    player.setSound(AmbientSound::rain);
    player.setPreviewing(true);
    ASSERT_NE(output(), nullptr);

    player.chooseCustomFile();
    EXPECT_EQ(picker.asked, QStringList{ QStringLiteral("Pick an audio file to loop while you focus") });
    EXPECT_EQ(player.sound(), AmbientSound::custom);
    EXPECT_EQ(player.customFileName(), QStringLiteral("song.ogg"));
    EXPECT_EQ(preferences.stringValue(AmbientPlayer::customPathKey), song);
    EXPECT_EQ(output(), nullptr); // the generated sound stops at once
    ASSERT_NE(file(), nullptr);
    EXPECT_TRUE(file()->isPlaying());
    // The volume goes to 0 before the fade begins; in the other order the file would start at an
    // audible level.
    EXPECT_EQ(file()->log, (QStringList{ QStringLiteral("volume 0"), QStringLiteral("fade 0.5 800ms") }));
    EXPECT_TRUE(player.isPlaying());

    // A refresh while it plays keeps its place and fades it to the volume.
    player.setPreviewing(true);
    EXPECT_EQ(file()->plays, 1);
    EXPECT_EQ(file()->log.last(), QStringLiteral("fade 0.5 800ms"));
    EXPECT_EQ(files.opened.size(), 1);

    // The same file chosen again starts again from its beginning in a new player.
    player.chooseCustomFile();
    EXPECT_EQ(files.opened.size(), 2);
    // Two opened but one alive: the earlier player is gone, and the single play counted below
    // belongs to the new one.
    EXPECT_EQ(files.live.size(), 1);
    EXPECT_EQ(file()->plays, 1);

    // Back to a generated sound: the file stops at once.
    player.setSound(AmbientSound::ocean);
    EXPECT_EQ(file(), nullptr);
    EXPECT_NE(output(), nullptr);
}

TEST_F(AmbientPlayerTest, AFileFadesOutAndIsDroppedWhenTheSessionEnds)
{
    files.playable << QUrl::fromLocalFile(song);
    picker.answer = song;
    player.chooseCustomFile();
    player.setSessionRunning(true);
    ASSERT_NE(file(), nullptr);
    player.setSessionRunning(false);
    // The 600 ms fade fits inside the 700 ms before the stop, so the file is silent when it is
    // dropped.
    EXPECT_EQ(file()->log.last(), QStringLiteral("fade 0 600ms"));
    scheduler.advance(700ms);
    EXPECT_EQ(file(), nullptr);
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(AmbientPlayerTest, CancellingThePickerChangesNothing)
{
    player.setSound(AmbientSound::rain);
    picker.answer = std::nullopt;
    // Taken after setSound, which may itself signal a change, so that only the cancelled picker is
    // measured.
    const int before = changes;
    player.chooseCustomFile();
    EXPECT_EQ(player.sound(), AmbientSound::rain);
    EXPECT_EQ(player.customFileName(), std::nullopt);
    EXPECT_FALSE(preferences.contains(AmbientPlayer::customPathKey));
    EXPECT_EQ(changes, before);
}

TEST_F(AmbientPlayerTest, YourFileWithoutAFilePlaysNothing)
{
    player.setSound(AmbientSound::custom);
    player.setSessionRunning(true);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(outputs.made, 0);
    EXPECT_TRUE(files.opened.isEmpty());
}

TEST_F(AmbientPlayerTest, AFileThatCannotBeOpenedLeavesTheSoundChosenAndSilent)
{
    picker.answer = song; // not playable
    player.chooseCustomFile();
    player.setPreviewing(true);
    EXPECT_EQ(player.sound(), AmbientSound::custom);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(file(), nullptr);
}

TEST_F(AmbientPlayerTest, AnOutputThatCannotBeMadeOrStartedIsDroppedAndTriedAgain)
{
    player.setSound(AmbientSound::deep);
    // Each of the three tries meets another outcome: the output can't be configured, it is
    // configured but won't start, then both succeed. Repeating setPreviewing(true) is enough to
    // try again, although the flag is already set.
    outputs.settings.configures = false;
    player.setPreviewing(true);
    EXPECT_EQ(outputs.live, 0);
    EXPECT_FALSE(player.isPlaying());

    outputs.settings = { 0, true, false }; // no rate known, and no start
    player.setPreviewing(true);
    EXPECT_EQ(outputs.live, 0);
    EXPECT_FALSE(player.isPlaying());

    outputs.settings = { 0, true, true };
    player.setPreviewing(true);
    ASSERT_NE(output(), nullptr);
    // With a rate of 0, meaning unknown, the player falls back to 44100, and the generator has to
    // follow or its sound would be off in pitch and speed.
    EXPECT_EQ(output()->sampleRate(), 44100);
    EXPECT_EQ(player.generator().sampleRate(), 44100);
    EXPECT_TRUE(player.isPlaying());
    // One output per try, counting the two that were dropped.
    EXPECT_EQ(outputs.made, 3);
}

TEST_F(AmbientPlayerTest, TheOutputsSoundIsTheGeneratorsFrameForFrame)
{
    player.setSound(AmbientSound::fire);
    player.setPreviewing(true);
    ASSERT_NE(output(), nullptr);
    const std::vector<float> pulled = output()->pull(2000);

    // A second generator with the same rate and sound must give the same sequence. That holds only
    // if nothing was pulled from the player's output before, since each frame moves its generator
    // on.
    SoundscapeGenerator reference;
    reference.setSampleRate(48000);
    reference.select(AmbientSound::fire);
    for (std::size_t i = 0; i < 2000; ++i) {
        const SoundscapeGenerator::Frame frame = reference.next();
        // Samples are interleaved, left then right: frame 3 sits at indexes 6 and 7. The
        // comparison is exact, and the first mismatch ends the test.
        ASSERT_EQ(pulled[2 * i], frame.left);
        ASSERT_EQ(pulled[2 * i + 1], frame.right);
    }
}

TEST_F(AmbientPlayerTest, ASoundPostedJustBeforeTheOutputStopsIsNotTakenLater)
{
    player.setSound(AmbientSound::rain);
    player.setPreviewing(true);
    player.setSound(AmbientSound::forest); // posted, never rendered
    files.playable << QUrl::fromLocalFile(song);
    picker.answer = song;
    player.chooseCustomFile(); // stops the output at once
    player.setSound(AmbientSound::ocean);
    // The first block of the new output is where a leftover forest would be taken up and replace
    // ocean.
    render(1);
    EXPECT_EQ(player.generator().kind(), AmbientSound::ocean);
}

// The user's file is looked at off the main thread; what happens meanwhile
// (the session ends, a generated sound is chosen) wins over a late answer.
TEST_F(AmbientPlayerTest, WhatHappensWhileTheFileIsLookedAtWins)
{
    files.playable = { QUrl::fromLocalFile(song) };
    // Holds the answers back until answerOpens, so the test can act between the request and its
    // answer.
    files.opens.hold = true;
    picker.answer = song;
    player.chooseCustomFile();
    player.setSessionRunning(true);
    EXPECT_EQ(files.opens.count(), 1);
    player.setPreviewing(true); // a refresh while it is on its way asks no second time
    EXPECT_EQ(files.opens.count(), 1);
    EXPECT_EQ(file(), nullptr);
    files.answerOpens();
    ASSERT_NE(file(), nullptr);
    EXPECT_TRUE(file()->isPlaying());
    EXPECT_TRUE(player.isPlaying());

    // Chosen again: the session ends before the answer, which is dropped.
    player.setPreviewing(false);
    // The preview was switched off first because either flag alone keeps the sound going.
    player.setSessionRunning(false);
    scheduler.advance(AmbientPlayer::stopDelay);
    EXPECT_FALSE(player.isPlaying());
    player.setSessionRunning(true);
    // Rain is chosen before the answers are let through, so an answer for the file must neither
    // leave a file player alive nor displace the rain's output.
    player.setSound(AmbientSound::rain);
    files.answerOpens();
    EXPECT_EQ(files.live.size(), 0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NE(output(), nullptr);
}

// The user's file is a named pipe: starting the session returns at once
// while nobody opens the pipe's other end, and nothing plays.
TEST(AmbientPlayerFiles, ANamedPipeForTheFileNeitherWaitsNorPlays)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("loop.ogg"));
    // Opening a pipe for reading normally blocks until some process opens it for writing, which is
    // the wait this test looks for.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    Preferences preferences(dir.path().toStdString() + "/preferences.json");
    // Both values are stored before the player is built, since it reads them at construction.
    preferences.setString(AmbientPlayer::customPathKey, fifo);
    preferences.setString(AmbientPlayer::soundKey, AmbientSounds::rawValue(AmbientSound::custom));
    ManualScheduler scheduler;
    AmbientPlayer player(preferences, std::make_unique<FakeAudioOutputProvider>(), LoopPlayerFactory::system(),
        std::make_unique<FakeAudioFilePicker>(), scheduler);
    ASSERT_EQ(player.sound(), AmbientSound::custom);

    // Set up before the session starts, so that it already covers the first moment at which the
    // pipe could be opened.
    test::PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());
    player.setSessionRunning(true);
    EXPECT_FALSE(watchdog.rescued()); // the session's start did not wait for a writer
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
    // No event loop runs here, so whatever the worker posted to this thread has to be delivered by
    // hand before the player's state means anything.
    QCoreApplication::sendPostedEvents();
    watchdog.returned();
    EXPECT_FALSE(watchdog.rescued()); // nor did the worker
    EXPECT_EQ(player.filePlayer(), nullptr);
    EXPECT_FALSE(player.isPlaying());
}
