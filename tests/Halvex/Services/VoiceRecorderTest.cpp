/*
 * Takes VoiceRecorder through starting, recording, stopping and cancelling with fake audio,
 * speech, clock and scheduler, and at the end once with the real platform. Samples and texts go in
 * through the fakes, on the test's thread or another one; levels and texts become visible in the
 * recorder only after the posted calls have run. A stop gives its result only when the wait for
 * the last transcript is over, so the tests advance the scheduler to get it. Memo files are really
 * encoded, into a temporary home, and read back.
 */
#include "Halvex/Services/VoiceRecorder.h"

#include "Halvex/Platform/Audio/AudioCodecs.h"
#include "Halvex/Platform/Audio/AudioFileInfo.h"
#include "Halvex/Platform/SoundServer.h"
#include "Halvex/Platform/SpeechSamples.h"
#include "HalvexCore/Foundation/Paths.h"
#include "support/TempDir.h"
#include "support/fakes/FakeAudioInput.h"
#include "support/fakes/FakeSpeechRecognizer.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using Mode = VoiceRecorder::Mode;
using Recording = VoiceRecorder::Recording;

// The quarter second shows that a memo's name uses whole seconds: a start at 1700000000.25 gives
// memo-1700000000.m4a.
const Date startTime = dateFromUnixSeconds(1'700'000'000) + 250ms;

// `frames` frames of a sine of the given amplitude in every channel.
std::vector<float> sine(int frames, int channels, float amplitude)
{
    // The samples are interleaved: channel c of frame f is at f * channels + c, so frame 2 of
    // channel 1 in stereo is at index 5. The tone is 440 Hz at 48000 frames a second; in the 44100
    // tests it is only a little lower, which changes neither level nor length.
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f * channels + c)]
                = amplitude * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / 48000.0));
    return samples;
}

class VoiceRecorderTest : public ::testing::Test {
protected:
    // Each test starts with a recorder on default fakes. A test that needs other fakes sets
    // configure and calls makeRecorder again.
    void SetUp() override { makeRecorder(); }

    void makeRecorder()
    {
        // The old recorder goes first, while the clock and scheduler it was given are untouched
        // and before audio and speech are pointed at new fakes.
        recorder.reset();
        auto audioProvider = std::make_unique<FakeAudioInputProvider>();
        auto speechProvider = std::make_unique<FakeSpeechRecognizerProvider>();
        // The recorder takes over the providers below; these plain pointers are how the tests
        // still reach them. Do not use them once the recorder is destroyed.
        audio = audioProvider.get();
        speech = speechProvider.get();
        configure();
        recorder = std::make_unique<VoiceRecorder>(
            std::move(audioProvider), std::move(speechProvider), clock, scheduler, voiceFolder);
    }

    // Changes to the fakes before the recorder is made (it picks its recogniser then).
    std::function<void()> configure = [] {};

    // True only if the start finished before start() returned and the mode is the one asked for.
    // Do not use it while access answers are held: the callback would run later and write to a
    // local that is gone.
    bool startRecording(Mode mode)
    {
        bool done = false;
        recorder->start(mode, [&] { done = true; });
        return done && recorder->mode() == mode;
    }

    // Stops and runs the wait for the last transcript; the result, if one came.
    std::optional<std::optional<Recording>> stopAndWait()
    {
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // recording. An idle stop gives a set outer and an empty inner value.
        std::optional<std::optional<Recording>> result;
        recorder->stop([&](std::optional<Recording> r) { result = r; });
        scheduler.advance(VoiceRecorder::finalTranscriptWait);
        return result;
    }

    // Runs what other threads posted to the main thread.
    void deliverPosted() { scheduler.runPosted(); }

    // The task of the latest start, so there must have been one. After another start this is a
    // different task; a test that needs the earlier one keeps its own copy of the pointer.
    FakeSpeechRecognitionTask& task() { return *speech->last->tasks.back(); }
    std::filesystem::path path(const QUrl& url) const { return url.toLocalFile().toStdString(); }

    // Declared first because voiceFolder below is worked out while the temporary home is in place;
    // it is also the last member to be destroyed.
    test::TempHome home;
    ManualClock clock{ startTime };
    ManualScheduler scheduler{ &clock };
    std::filesystem::path voiceFolder = Paths::voiceFolder(); // inside the temporary home
    FakeAudioInputProvider* audio = nullptr;
    FakeSpeechRecognizerProvider* speech = nullptr;
    // Declared last and so destroyed first, before the scheduler and the clock it was given.
    std::unique_ptr<VoiceRecorder> recorder;
};

TEST_F(VoiceRecorderTest, StartsIdle)
{
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(recorder->liveText(), QString());
    EXPECT_EQ(recorder->level(), 0.0f);
    EXPECT_FALSE(recorder->startedAt());
    EXPECT_FALSE(recorder->error());
}

TEST_F(VoiceRecorderTest, AStartPublishesTheModeAndTheStartTime)
{
    int modeSignals = 0;
    QObject::connect(recorder.get(), &VoiceRecorder::modeChanged, [&] { ++modeSignals; });
    ASSERT_TRUE(startRecording(Mode::dictate));
    EXPECT_EQ(recorder->startedAt(), startTime);
    EXPECT_EQ(modeSignals, 1);
    // The fakes answer the access questions at once, so the microphone already runs here without
    // any posted call being delivered.
    ASSERT_TRUE(audio->current);
    EXPECT_TRUE(audio->current->isRunning());
    EXPECT_EQ(speech->last->tasks.size(), 1u);
    EXPECT_EQ(audio->accessRequests, 1);
    EXPECT_EQ(speech->authorizationRequests, 1);
    // Dictation writes no file.
    EXPECT_FALSE(std::filesystem::exists(Paths::voiceFolder()));
}

TEST_F(VoiceRecorderTest, AStartWhileRecordingChangesNothing)
{
    ASSERT_TRUE(startRecording(Mode::dictate));
    bool done = false;
    recorder->start(Mode::memo, [&] { done = true; });
    // The callback means that the start has been dealt with, not that it succeeded: it runs for a
    // refused start too.
    EXPECT_TRUE(done);
    EXPECT_EQ(recorder->mode(), Mode::dictate);
    EXPECT_EQ(audio->inputsMade, 1);
    EXPECT_EQ(audio->accessRequests, 1);
}

TEST_F(VoiceRecorderTest, TwoStartsWhileAccessIsAskedStartOneRecording)
{
    // Held answers keep the first start halfway, with access asked but no mode set.
    audio->holdAccessAnswers = true;
    int done = 0;
    recorder->start(Mode::memo, [&] { ++done; });
    recorder->start(Mode::dictate, [&] { ++done; });
    EXPECT_EQ(done, 1); // the second returned at once
    EXPECT_FALSE(recorder->mode()); // starting: no mode yet
    audio->answerPendingAccess();
    EXPECT_EQ(done, 2);
    // The first start wins; the second is dropped, not queued, so access is asked once and one
    // input is made.
    EXPECT_EQ(recorder->mode(), Mode::memo);
    EXPECT_EQ(audio->accessRequests, 1);
    EXPECT_EQ(audio->inputsMade, 1);
}

struct StartFailure {
    const char* name;
    std::function<void(FakeAudioInputProvider&, FakeSpeechRecognizerProvider&)> setUp;
    QString message;
    // Tells how far the start got: refused access or a missing recogniser ends it before an audio
    // input is made, a bad format or a failing engine only afterwards.
    bool inputMade;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of StartFailure. A
// failure then shows the case's name instead of the raw bytes.
void PrintTo(const StartFailure& c, std::ostream* os)
{
    *os << c.name;
}

// VoiceRecorderTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class VoiceRecorderStartFailureTest : public VoiceRecorderTest, public ::testing::WithParamInterface<StartFailure> { };

TEST_P(VoiceRecorderStartFailureTest, LeavesTheRecorderIdleWithTheMessage)
{
    // SetUp has already made a recorder with default fakes. It is made again because the
    // recogniser is picked in the constructor, so changing the languages afterwards would come too
    // late.
    configure = [this] { GetParam().setUp(*audio, *speech); };
    makeRecorder();
    // Both modes go through the same recorder, which also shows that a failed start does not block
    // the next one.
    for (Mode mode : { Mode::dictate, Mode::memo }) {
        bool done = false;
        recorder->start(mode, [&] { done = true; });
        EXPECT_TRUE(done);
        EXPECT_FALSE(recorder->mode());
        EXPECT_FALSE(recorder->startedAt());
        EXPECT_EQ(recorder->error(), GetParam().message);
        EXPECT_EQ(audio->inputsMade > 0, GetParam().inputMade);
        // current is null when the start failed before an input was made, hence the check before
        // isRunning().
        EXPECT_FALSE(audio->current && audio->current->isRunning());
        // Nothing is left in the memo folder.
        EXPECT_TRUE(!std::filesystem::exists(Paths::voiceFolder()) || std::filesystem::is_empty(Paths::voiceFolder()));
    }
}

// The last argument turns each name into part of the test's name, so names must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Failures, VoiceRecorderStartFailureTest,
    ::testing::Values(
        StartFailure{ "MicrophoneRefused", [](auto& a, auto&) { a.accessGranted = false; },
            QStringLiteral("Microphone access is off. Turn it on in your desktop’s privacy settings."), false },
        StartFailure{ "SpeechNotAuthorized", [](auto&, auto& s) { s.authorized = false; },
            QStringLiteral("Speech recognition is off. Turn it on in your desktop’s privacy settings."), false },
        StartFailure{ "NoRecognizer", [](auto&, auto& s) { s.languages.clear(); },
            QStringLiteral("Speech recognition isn’t available right now."), false },
        StartFailure{ "RecognizerUnavailable", [](auto&, auto& s) { s.available = false; },
            QStringLiteral("Speech recognition isn’t available right now."), false },
        StartFailure{ "NoSampleRate",
            [](auto& a, auto&) {
                // The format is the sample rate, then the channel count. A zero in either place
                // counts as having no microphone, even though an input could be made.
                a.format = { 0, 1 };
            },
            QStringLiteral("No microphone found."), true },
        StartFailure{ "NoChannels",
            [](auto& a, auto&) {
                a.format = { 48000, 0 };
            },
            QStringLiteral("No microphone found."), true },
        StartFailure{ "EngineFails", [](auto& a, auto&) { a.failStart = true; },
            QStringLiteral("Couldn’t start the microphone."), true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceRecorderTest, AFailedEngineStartCancelsTheTaskAndLeavesNoMemoFile)
{
    audio->failStart = true;
    recorder->start(Mode::memo);
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(recorder->error(), VoiceRecorder::microphoneFailedMessage());
    // The recognition task is created before the engine starts, so a failing engine has to cancel
    // it again.
    ASSERT_EQ(speech->last->tasks.size(), 1u);
    EXPECT_TRUE(task().cancelled());
    // The folder made for the memo stays; only the file in it has to be gone.
    ASSERT_TRUE(std::filesystem::is_directory(Paths::voiceFolder()));
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
}

TEST_F(VoiceRecorderTest, AMemoFileThatCannotBeCreatedFailsTheStart)
{
    // The Voice folder's place is taken by a file.
    std::filesystem::create_directories(Paths::dataFolder());
    // The unnamed stream is closed at the end of this statement, so the file is on disk before the
    // start tries to use its path as a folder.
    std::ofstream(Paths::voiceFolder()) << "in the way";
    recorder->start(Mode::memo);
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(recorder->error(), QStringLiteral("Couldn’t create the recording file."));
    EXPECT_FALSE(audio->current && audio->current->isRunning());
    // Dictation needs no file and still works.
    EXPECT_TRUE(startRecording(Mode::dictate));
    EXPECT_FALSE(recorder->error());
}

TEST_F(VoiceRecorderTest, AMissingAudioModuleFailsAMemoWithItsOwnMessageAndLeavesDictationWorking)
{
    AudioCodecs::useModuleAt(home.path() / AudioCodecs::moduleName); // no module there
    recorder->start(Mode::memo);
    // The module path is a global setting. It is put back before the first check, so a failing
    // check cannot leave later tests without the module.
    AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(recorder->error(), VoiceRecorder::audioModuleMissingMessage());
    EXPECT_FALSE(audio->current && audio->current->isRunning());
    // is_empty throws for a path that does not exist, so this also needs the folder to have been
    // made.
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
    EXPECT_TRUE(startRecording(Mode::dictate));
    EXPECT_FALSE(recorder->error());
}

TEST_F(VoiceRecorderTest, TheNextStartClearsTheErrorAndStopAndCancelKeepIt)
{
    audio->accessGranted = false;
    recorder->start(Mode::dictate);
    ASSERT_TRUE(recorder->error());
    // Nothing is being recorded, so the callback ran with nothing; the error of the failed start
    // has to survive that.
    EXPECT_FALSE(stopAndWait()->has_value());
    recorder->cancel();
    EXPECT_TRUE(recorder->error());

    audio->accessGranted = true;
    // Holding the answer makes the moment between clearing the error and getting access visible.
    audio->holdAccessAnswers = true;
    recorder->start(Mode::dictate);
    EXPECT_FALSE(recorder->error()); // cleared before access is asked
    // Back to immediate answers, which the startRecording call further down depends on.
    audio->holdAccessAnswers = false;
    audio->answerPendingAccess();
    EXPECT_EQ(recorder->mode(), Mode::dictate);

    // An error can also be set from outside while a recording runs. It does not end the recording,
    // and neither stop nor cancel clears it; the next start does.
    recorder->setError(QStringLiteral("shown"));
    stopAndWait();
    EXPECT_EQ(recorder->error(), QStringLiteral("shown"));
    ASSERT_TRUE(startRecording(Mode::dictate));
    EXPECT_FALSE(recorder->error());
    recorder->setError(QStringLiteral("shown"));
    recorder->cancel();
    EXPECT_EQ(recorder->error(), QStringLiteral("shown"));
}

TEST_F(VoiceRecorderTest, StopWaitsForTheLastTranscriptAndReturnsTheRecording)
{
    ASSERT_TRUE(startRecording(Mode::dictate));
    ASSERT_TRUE(audio->current->deliver(sine(2048, 1, 0.1f)));
    task().deliver(QStringLiteral("buy"));
    // Texts reach the recorder as posted calls, so liveText stays unchanged until these have run.
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QStringLiteral("buy"));
    EXPECT_EQ(task().framesAppended(), 2048);

    // The length is taken when stop is called: 3500 ms give 3.5. Counting the 700 ms of waiting
    // would give 4.2.
    clock.advance(3500ms);
    std::optional<std::optional<Recording>> result;
    recorder->stop([&](std::optional<Recording> r) { result = r; });
    // Stopping: the mode stays, the microphone is off, the request's audio ended.
    EXPECT_EQ(recorder->mode(), Mode::dictate);
    EXPECT_FALSE(audio->current->isRunning());
    EXPECT_TRUE(task().audioEnded());
    // The task is told that the audio has ended but is not finished yet, so it can still deliver
    // its last transcript.
    EXPECT_FALSE(task().finished());

    // The final transcript arrives during the wait, from the recogniser's thread.
    std::thread([t = speech->last->tasks.back()] { t->deliver(QStringLiteral(" buy milk ")); }).join();
    // The thread was joined, so its text has been posted by now and the test does not depend on
    // timing.
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QStringLiteral(" buy milk "));

    // The wait is 700 ms: nothing after 699, the result with one more.
    scheduler.advance(699ms);
    EXPECT_FALSE(result);
    scheduler.advance(1ms);
    ASSERT_TRUE(result && *result);
    const Recording& recording = **result;
    EXPECT_EQ(recording.mode, Mode::dictate);
    EXPECT_EQ(recording.transcript, QStringLiteral(" buy milk ")); // as delivered
    EXPECT_FALSE(recording.fileURL);
    EXPECT_DOUBLE_EQ(recording.duration, 3.5); // the wait is not counted
    // A normal stop finishes the task; cancelling it is left to cancel(), failed starts and the
    // recorder's destruction.
    EXPECT_TRUE(task().finished());
    EXPECT_FALSE(task().cancelled());

    EXPECT_FALSE(recorder->mode());
    EXPECT_FALSE(recorder->startedAt());
    EXPECT_EQ(recorder->level(), 0.0f);
    EXPECT_EQ(recorder->liveText(), QString());
}

TEST_F(VoiceRecorderTest, DonePressedTwiceWithinTheWaitGivesOneRecording)
{
    ASSERT_TRUE(startRecording(Mode::memo));
    audio->current->deliver(sine(4800, 1, 0.5f));
    int recordings = 0;
    int nones = 0;
    // Counts real recordings and empty answers apart, since both presses use the same callback.
    auto count = [&](std::optional<Recording> r) { r ? ++recordings : ++nones; };
    recorder->stop(count);
    scheduler.advance(300ms);
    recorder->stop(count); // the second Done
    // The second stop is answered at once with nothing, and the first one's wait goes on.
    EXPECT_EQ(nones, 1);
    // Cancel and a new start during the wait change nothing either.
    recorder->cancel();
    bool startDone = false;
    recorder->start(Mode::dictate, [&] { startDone = true; });
    EXPECT_TRUE(startDone);
    EXPECT_EQ(recorder->mode(), Mode::memo);
    EXPECT_EQ(audio->inputsMade, 1);

    // 300 + 400 ms make up the 700 counted from the first press. Had the second press restarted
    // the wait, the recording would come only after 1000.
    scheduler.advance(400ms);
    EXPECT_EQ(recordings, 1);
    EXPECT_EQ(nones, 1);
    EXPECT_FALSE(recorder->mode());
    scheduler.advance(5s);
    EXPECT_EQ(recordings, 1);
}

TEST_F(VoiceRecorderTest, StopWhileIdleReturnsNothing)
{
    auto result = stopAndWait();
    ASSERT_TRUE(result);
    // The callback still runs, so a caller waiting for it is not left hanging; it just brings no
    // recording.
    EXPECT_FALSE(*result);
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(VoiceRecorderTest, LateLevelsAndTextsOfAnEndedRecordingAreDropped)
{
    ASSERT_TRUE(startRecording(Mode::dictate));
    // Kept because task() will mean the next recording's task after the second start.
    auto oldTask = speech->last->tasks.back();
    // A level and a text are on their way to the main thread when the recording ends.
    audio->current->deliver(sine(2048, 1, 1.0f));
    oldTask->deliver(QStringLiteral("first"));
    const auto result = stopAndWait();
    ASSERT_TRUE(result && *result);
    // The posted level and text run only now, after the recording has ended, and must not bring
    // back the values that were reset.
    deliverPosted();
    EXPECT_EQ(recorder->level(), 0.0f);
    EXPECT_EQ(recorder->liveText(), QString());

    // The next recording never sees the old one's texts.
    ASSERT_TRUE(startRecording(Mode::dictate));
    std::thread([oldTask] { oldTask->deliver(QStringLiteral("late words")); }).join();
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QString());
    task().deliver(QStringLiteral("new words"));
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QStringLiteral("new words"));
    // The old task speaks again after the new one has set a text, so it is the origin of a text
    // that counts, not its order.
    oldTask->deliver(QStringLiteral("later still"));
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QStringLiteral("new words"));

    const auto second = stopAndWait();
    ASSERT_TRUE(second && *second);
    EXPECT_EQ((*second)->transcript, QStringLiteral("new words"));
}

TEST_F(VoiceRecorderTest, ATextPostedBeforeCancelIsDropped)
{
    ASSERT_TRUE(startRecording(Mode::dictate));
    task().deliver(QStringLiteral("half a thought"));
    audio->current->deliver(sine(2048, 1, 1.0f));
    recorder->cancel();
    deliverPosted();
    EXPECT_EQ(recorder->liveText(), QString());
    EXPECT_EQ(recorder->level(), 0.0f);
    EXPECT_TRUE(task().cancelled());
    // Cancelling drops the task without ending its audio, unlike stop, which ends the audio to get
    // a last transcript.
    EXPECT_FALSE(task().audioEnded());
}

TEST_F(VoiceRecorderTest, LevelsComeFromTheAudioThread)
{
    audio->format = { 48000, 2 };
    ASSERT_TRUE(startRecording(Mode::dictate));
    // The input is captured by copy, and the join makes sure the level has been posted before the
    // posted calls run.
    std::thread([input = audio->current] { input->deliver(sine(2048, 2, 0.1f)); }).join();
    deliverPosted();
    // A sine of amplitude 0.1 has an RMS of 0.0707, and the level is six times that, about 0.42.
    // The 2048 frames do not hold a whole number of periods, hence the wider tolerance.
    EXPECT_NEAR(recorder->level(), 0.42f, 0.01f);
}

struct LevelCase {
    const char* name;
    std::vector<float> samples;
    int channels;
    float level;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceRecorderLevelTest : public ::testing::TestWithParam<LevelCase> { };

TEST_P(VoiceRecorderLevelTest, RmsOfChannelZero)
{
    const auto& c = GetParam();
    // The function takes frames, not samples, so the sample count is divided by the channels: 4096
    // stereo samples are 2048 frames. The empty case passes 0 frames and must give 0, not a
    // division by zero.
    EXPECT_NEAR(VoiceRecorder::rms(c.samples.data(), static_cast<int>(c.samples.size()) / c.channels, c.channels),
        c.level, 0.005f);
}

std::vector<float> loudRightChannel()
{
    // Starts from silence in both channels and fills the odd indices, which are channel 1 in
    // interleaved stereo. Any level above 0 would mean that channel 1 was counted.
    auto samples = sine(2048, 2, 0.0f);
    for (size_t i = 1; i < samples.size(); i += 2)
        samples[i] = 1.0f;
    return samples;
}

// 4800 frames hold exactly 44 periods, so the RMS of the sines is the amplitude divided by the
// square root of 2. The quiet one gives 0.0707 * 6 = 0.4243; the full one would give 4.24 and is
// limited to 1.
INSTANTIATE_TEST_SUITE_P(Buffers, VoiceRecorderLevelTest,
    ::testing::Values(LevelCase{ "Silence", std::vector<float>(2048, 0.0f), 1, 0.0f },
        LevelCase{ "Empty", {}, 1, 0.0f }, LevelCase{ "FullScaleSine", sine(4800, 1, 1.0f), 1, 1.0f },
        LevelCase{ "QuietSine", sine(4800, 1, 0.1f), 1, 0.4243f },
        LevelCase{ "OnlyChannelZeroCounts", loudRightChannel(), 2, 0.0f }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceRecorderTest, AMemoIsWrittenToANewFileInTheVoiceFolder)
{
    audio->format = { 44100, 2 };
    ASSERT_TRUE(startRecording(Mode::memo));
    // 22 * 2048 = 45056 frames, which is 1.02 s at 44100.
    for (int i = 0; i < 22; ++i) // about a second
        audio->current->deliver(sine(2048, 2, 0.3f));
    clock.advance(1s);
    const auto result = stopAndWait();
    ASSERT_TRUE(result && *result);
    const Recording& recording = **result;
    EXPECT_EQ(recording.mode, Mode::memo);
    EXPECT_EQ(recording.transcript, QString()); // no result came
    ASSERT_TRUE(recording.fileURL);
    const auto file = path(*recording.fileURL);
    // The name comes from the start time in whole seconds, not from the moment of stopping a
    // second later.
    EXPECT_EQ(file, Paths::voiceFolder() / "memo-1700000000.m4a");

    const auto info = AudioFileInfo::read(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "aac");
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 44100);
    // The length follows from the frames delivered, not from the clock. The tolerance leaves room
    // for AAC, which works in blocks of frames.
    EXPECT_NEAR(info->duration, 22 * 2048 / 44100.0, 0.05);

    struct stat st { };
    ASSERT_EQ(::stat(Paths::voiceFolder().c_str(), &st), 0);
    // Only the owner may enter the folder or read the memos; the mask leaves the permission bits
    // and drops the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(VoiceRecorderTest, AMicrophoneWithManyChannelsGivesATwoChannelMemo)
{
    audio->format = { 48000, 6 };
    ASSERT_TRUE(startRecording(Mode::memo));
    for (int i = 0; i < 10; ++i)
        audio->current->deliver(sine(2048, 6, 0.3f));
    const auto result = stopAndWait();
    ASSERT_TRUE(result && *result && (*result)->fileURL);
    const auto info = AudioFileInfo::read(path(*(*result)->fileURL));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    // 20480 frames at 48000 are 0.43 s. Reading the six-channel buffers as stereo would make the
    // memo three times as long, 1.28 s.
    EXPECT_NEAR(info->duration, 10 * 2048 / 48000.0, 0.05);
}

TEST_F(VoiceRecorderTest, TwoMemosInOneSecondGetTwoFiles)
{
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(startRecording(Mode::memo));
        audio->current->deliver(sine(4096, 1, 0.2f + 0.2f * static_cast<float>(i)));
        const auto result = stopAndWait();
        ASSERT_TRUE(result && *result && (*result)->fileURL);
        files.push_back(path(*(*result)->fileURL));
        // Puts the clock back to the first start, so both memos would get the same name.
        clock.set(startTime); // the same second again
    }
    EXPECT_EQ(files[0], Paths::voiceFolder() / "memo-1700000000.m4a");
    // Only the difference matters here, so the second name's form is left open. The first file
    // must also remain readable, which shows that it was not overwritten.
    EXPECT_NE(files[1], files[0]);
    EXPECT_TRUE(std::filesystem::exists(files[0]));
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    EXPECT_TRUE(AudioFileInfo::read(files[0]));
}

TEST_F(VoiceRecorderTest, AMemoWithoutAnyAudioIsNotReportedAsSaved)
{
    ASSERT_TRUE(startRecording(Mode::memo));
    const auto result = stopAndWait();
    ASSERT_TRUE(result && *result);
    // A recording still comes back, but without a file: a memo that got no samples leaves nothing
    // on disk to point to.
    EXPECT_FALSE((*result)->fileURL);
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
}

TEST_F(VoiceRecorderTest, CancelDeletesTheMemoFileAndDropsTheTranscript)
{
    ASSERT_TRUE(startRecording(Mode::memo));
    audio->current->deliver(sine(4096, 1, 0.2f));
    task().deliver(QStringLiteral("never mind"));
    deliverPosted();
    // The file exists while the recording runs, so its absence below is the work of cancel.
    ASSERT_FALSE(std::filesystem::is_empty(Paths::voiceFolder()));
    recorder->cancel();
    EXPECT_FALSE(recorder->mode());
    EXPECT_EQ(recorder->liveText(), QString());
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
    EXPECT_TRUE(task().cancelled());
    // Cancel lets go of the input altogether, not just stops it.
    EXPECT_FALSE(audio->current);

    // Dictation has no file to delete.
    ASSERT_TRUE(startRecording(Mode::dictate));
    recorder->cancel();
    EXPECT_FALSE(recorder->mode());
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
}

TEST_F(VoiceRecorderTest, FallsBackToUsEnglishWhenTheUsersLanguageHasNoRecognizer)
{
    // A default-constructed QLocale is the current default. That default is shared by the whole
    // process, so it is put back as soon as the recorder has been made and has read it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    makeRecorder();
    QLocale::setDefault(previous);
    // The order matters: the user's own language is asked for first, US English only after that
    // has failed.
    EXPECT_EQ(speech->askedLanguages, QStringList({ QStringLiteral("de-DE"), QStringLiteral("en-US") }));
    EXPECT_TRUE(startRecording(Mode::dictate));
}

TEST_F(VoiceRecorderTest, UsesTheUsersLanguageWhenThereIsARecognizer)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    configure = [this] { speech->languages = { QStringLiteral("de-DE") }; };
    makeRecorder();
    QLocale::setDefault(previous);
    // A match ends the search, so US English is not asked for at all.
    EXPECT_EQ(speech->askedLanguages, QStringList({ QStringLiteral("de-DE") }));
    EXPECT_TRUE(startRecording(Mode::dictate));
}

TEST_F(VoiceRecorderTest, GoingAwayWhileRecordingStopsTheMicrophoneAndLeavesNoFile)
{
    ASSERT_TRUE(startRecording(Mode::memo));
    audio->current->deliver(sine(4096, 1, 0.2f));
    // Copied before the reset, because the speech pointer must not be used after the recorder is
    // gone.
    auto oldTask = speech->last->tasks.back();
    recorder.reset();
    EXPECT_TRUE(oldTask->cancelled());
    // A recogniser may still deliver when the recorder no longer exists; neither the delivery nor
    // the posted calls may reach it.
    oldTask->deliver(QStringLiteral("after the end"));
    deliverPosted();
    EXPECT_TRUE(std::filesystem::is_empty(Paths::voiceFolder()));
}

TEST_F(VoiceRecorderTest, GoingAwayDuringTheWaitRunsNoCallback)
{
    ASSERT_TRUE(startRecording(Mode::memo));
    audio->current->deliver(sine(4096, 1, 0.2f));
    bool called = false;
    recorder->stop([&](std::optional<Recording>) { called = true; });
    recorder.reset();
    // One second is longer than the 700 ms wait, so a wait left behind in the scheduler would come
    // due here.
    scheduler.advance(1s);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// The whole way with the real platform: flite speaks into a PulseAudio null
// sink, the recorder hears it through QAudioSource on the sink's monitor,
// pocketsphinx transcribes it and the memo is encoded to a file.
TEST(VoiceRecorderLive, RecordsAndTranscribesASpokenSentence)
{
    test::TempHome home;
    test::SoundServer* sound = test::sharedSoundServer();
    if (!sound)
        GTEST_SKIP() << "PulseAudio could not be started here";
    const auto wav = test::speakToWav(QStringLiteral("please call the bank tomorrow morning"),
        QString::fromStdString(home.path().string()), QStringLiteral("sentence"));
    if (!wav)
        GTEST_SKIP() << "flite is not installed";

    // With the system's clock and scheduler nothing can be advanced by hand, so the steps below
    // wait for conditions in real time.
    VoiceRecorder recorder(AudioInputProvider::system(), SpeechRecognizerProvider::system(), Clock::system(),
        Scheduler::main(), Paths::voiceFolder());
    QStringList liveTexts;
    float loudest = 0;
    QObject::connect(&recorder, &VoiceRecorder::liveTextChanged, [&] { liveTexts.append(recorder.liveText()); });
    // The level goes up and down and returns to 0 at the end, so the peak is gathered from the
    // signals.
    QObject::connect(&recorder, &VoiceRecorder::levelChanged, [&] { loudest = std::max(loudest, recorder.level()); });

    bool started = false;
    recorder.start(VoiceRecorder::Mode::memo, [&] { started = true; });
    // Unlike with the fakes, the start may finish later, so the mode is checked only once the
    // callback has run.
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    ASSERT_EQ(recorder.mode(), VoiceRecorder::Mode::memo) << recorder.error().value_or(QString()).toStdString();

    test::Child player;
    // The sentence is played only after the recording has begun, otherwise its first words could
    // be missed.
    ASSERT_TRUE(sound->startPlaying(player, *wav));
    ASSERT_TRUE(test::waitUntil([&] { return player.process.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(player.process.exitCode(), 0);
    // The words show while the recording still runs.
    EXPECT_TRUE(test::waitUntil([&] { return recorder.liveText().contains(QStringLiteral("tomorrow")); }, 30'000))
        << recorder.liveText().toStdString();
    // The text was found before stop was called, so it came from live recognition and not from the
    // final transcript.
    EXPECT_EQ(recorder.mode(), VoiceRecorder::Mode::memo);
    EXPECT_GT(loudest, 0.05f);

    std::optional<std::optional<VoiceRecorder::Recording>> result;
    recorder.stop([&](std::optional<VoiceRecorder::Recording> r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    const auto& recording = **result;
    // Most of the sentence is heard (a loaded machine may blur a word).
    const QStringList heard = recording.transcript.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Counts whole words of the sentence in any order; four of the six are enough.
    int known = 0;
    for (const char* word : { "please", "call", "the", "bank", "tomorrow", "morning" })
        known += heard.contains(QString::fromUtf8(word)) ? 1 : 0;
    EXPECT_GE(known, 4) << recording.transcript.toStdString();
    EXPECT_FALSE(liveTexts.isEmpty());
    EXPECT_GT(recording.duration, 1.5);

    ASSERT_TRUE(recording.fileURL);
    const auto info = AudioFileInfo::read(recording.fileURL->toLocalFile().toStdString());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "aac");
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->sampleRate, 44100);
    // The file holds the recording. A busy machine can lose some of the sound
    // that reached the recorder late, so the file may fall short of the time
    // the recording ran, but never by most of it.
    EXPECT_LE(info->duration, recording.duration + 0.5);
    // With a recording of 4 s, the file may be between 3 and 4.5 s long.
    EXPECT_GE(info->duration, recording.duration - 1.0);
}

} // namespace
} // namespace halvex
