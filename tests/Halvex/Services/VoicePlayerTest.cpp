#include "Halvex/Services/VoicePlayer.h"

#include "Halvex/Platform/Audio/AudioMemoWriter.h"
#include "Halvex/Platform/SoundServer.h"
#include "support/PipeWatchdog.h"
#include "support/fakes/FakeMediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <sys/stat.h>

namespace halvex {
namespace {

// Lets the workers finish and runs what they handed to the event loop.
void settle()
{
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
    QCoreApplication::sendPostedEvents();
}

VoiceMemoRef memoRef(const char* name)
{
    return VoiceMemoRef{ QUuid::createUuid(),
        QUrl::fromLocalFile(QStringLiteral("/memos/") + QString::fromUtf8(name)) };
}

class VoicePlayerTest : public ::testing::Test {
protected:
    VoicePlayerTest()
    {
        auto made = std::make_unique<FakeMediaPlayerFactory>();
        players = made.get();
        players->playable = { a.url, b.url };
        player = std::make_unique<VoicePlayer>(std::move(made));
        QObject::connect(player.get(), &VoicePlayer::playingIDChanged, [this] { ++changes; });
    }

    // Runs what was handed to the event loop.
    static void runPosted() { QCoreApplication::sendPostedEvents(); }

    VoiceMemoRef a = memoRef("memo-1.m4a");
    VoiceMemoRef b = memoRef("memo-2.m4a");
    FakeMediaPlayerFactory* players = nullptr;
    std::unique_ptr<VoicePlayer> player;
    int changes = 0;
};

TEST_F(VoicePlayerTest, NothingPlaysAtFirst)
{
    EXPECT_FALSE(player->playingID());
    player->stop();
    EXPECT_FALSE(player->playingID());
    EXPECT_EQ(changes, 0);
}

TEST_F(VoicePlayerTest, PressingPlayTwicePlaysThenStops)
{
    player->toggle(a);
    EXPECT_EQ(player->playingID(), a.id);
    ASSERT_TRUE(players->playerFor(a.url));
    EXPECT_TRUE(players->playerFor(a.url)->isPlaying());

    player->toggle(a);
    EXPECT_FALSE(player->playingID());
    EXPECT_TRUE(players->live.isEmpty());
    EXPECT_EQ(changes, 2);
}

TEST_F(VoicePlayerTest, PlayingAnotherMemoStopsTheFirst)
{
    player->toggle(a);
    player->toggle(b);
    EXPECT_EQ(player->playingID(), b.id);
    EXPECT_FALSE(players->playerFor(a.url));
    ASSERT_TRUE(players->playerFor(b.url));
    EXPECT_TRUE(players->playerFor(b.url)->isPlaying());
    EXPECT_EQ(players->opened, QList<QUrl>({ a.url, b.url }));
}

TEST_F(VoicePlayerTest, AMissingFileStopsWhatPlayedAndPlaysNothing)
{
    player->toggle(a);
    player->toggle(memoRef("gone.m4a"));
    EXPECT_FALSE(player->playingID());
    EXPECT_TRUE(players->live.isEmpty());
}

TEST_F(VoicePlayerTest, TheEndOfTheFileClearsThePlayingMemo)
{
    player->toggle(a);
    players->playerFor(a.url)->reachEnd();
    // The end is handed over through the event loop.
    EXPECT_EQ(player->playingID(), a.id);
    runPosted();
    EXPECT_FALSE(player->playingID());
    EXPECT_TRUE(players->live.isEmpty());
}

TEST_F(VoicePlayerTest, TheLateEndOfAnEarlierPlaybackStopsNothing)
{
    player->toggle(a);
    players->playerFor(a.url)->reachEnd(); // handed over, not yet run
    player->toggle(b);
    player->toggle(a); // a again, a new playback
    runPosted();
    EXPECT_EQ(player->playingID(), a.id);
    ASSERT_TRUE(players->playerFor(a.url));
    EXPECT_TRUE(players->playerFor(a.url)->isPlaying());
}

// Counts the queued calls the event loop hands to any object while it lives.
class QueuedCallsSeen final : public QObject {
public:
    QueuedCallsSeen() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallsSeen() override { QCoreApplication::instance()->removeEventFilter(this); }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

TEST_F(VoicePlayerTest, AnEndOnItsWayWhenThePlayerGoesIsDropped)
{
    QueuedCallsSeen calls;
    player->toggle(a);
    players->playerFor(a.url)->reachEnd();
    runPosted();
    ASSERT_EQ(calls.count, 1) << "the end reaches a living player as one queued call";

    player->toggle(a);
    players->playerFor(a.url)->reachEnd(); // handed over, not yet run
    player.reset(); // takes its players with it
    runPosted();
    EXPECT_EQ(calls.count, 1) << "the end was handed to the destroyed player";
}

TEST(VoiceMemoRefTest, ResolvesOnlyPlainFileNamesInTheVoiceFolder)
{
    VoiceMemo memo;
    memo.id = QUuid::createUuid();
    memo.fileName = QStringLiteral("memo-1700000000.m4a");
    const auto ref = VoiceMemoRef::forMemo(memo, "/home/u/.local/share/Orvane");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->id, memo.id);
    EXPECT_EQ(ref->url, QUrl::fromLocalFile(QStringLiteral("/home/u/.local/share/Orvane/Voice/memo-1700000000.m4a")));

    for (const char* name : { "", ".", "..", "../data.json", "a/b.m4a", "/etc/passwd" }) {
        memo.fileName = QString::fromUtf8(name);
        EXPECT_FALSE(VoiceMemoRef::forMemo(memo, "/home/u/.local/share/Orvane")) << name;
    }
}

// The real player over the sound server: a memo written by the recorder's
// encoder plays to its end.
TEST(VoicePlayerLive, PlaysAMemoToItsEnd)
{
    test::SoundServer* sound = test::sharedSoundServer();
    if (!sound)
        GTEST_SKIP() << "PulseAudio could not be started here";
    QTemporaryDir dir;
    auto writer = AudioMemoWriter::create(dir.path().toStdString(), 1, 44100, 1);
    ASSERT_TRUE(writer);
    std::vector<float> tone(44100 / 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    ASSERT_TRUE(writer->write(tone.data(), static_cast<int>(tone.size())));
    ASSERT_TRUE(writer->finish());

    VoicePlayer player(MediaPlayerFactory::system());
    const VoiceMemoRef memo{ QUuid::createUuid(),
        QUrl::fromLocalFile(QString::fromStdString(writer->path().string())) };
    QElapsedTimer playing;
    playing.start();
    player.toggle(memo);
    ASSERT_TRUE(test::waitUntil([&] { return player.playingID() == memo.id; }, 20'000));
    EXPECT_TRUE(test::waitUntil([&] { return !player.playingID(); }, 20'000));
    // It really played: half a second of sound takes its time (a failure would end at once).
    EXPECT_GE(playing.elapsed(), 400);

    // A file that is not audio never plays.
    const auto text = std::filesystem::path(dir.path().toStdString()) / "text.m4a";
    std::ofstream(text) << "not audio";
    player.toggle(VoiceMemoRef{ QUuid::createUuid(), QUrl::fromLocalFile(QString::fromStdString(text.string())) });
    settle();
    EXPECT_FALSE(player.playingID());
}

// A memo whose file is a named pipe: pressing play returns at once while
// nobody opens the pipe's other end, nothing plays, and the next memo plays.
TEST(VoicePlayerFiles, AMemoThatIsANamedPipeNeitherWaitsNorPlays)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("memo-1.m4a"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    test::PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());

    VoicePlayer player(MediaPlayerFactory::system());
    player.toggle(VoiceMemoRef{ QUuid::createUuid(), QUrl::fromLocalFile(fifo) });
    EXPECT_FALSE(watchdog.rescued()); // the press did not wait for a writer
    settle();
    watchdog.returned();
    EXPECT_FALSE(watchdog.rescued()); // nor did the worker
    EXPECT_FALSE(player.playingID());
}

// The file is looked at off the main thread; whatever is pressed meanwhile
// wins over a late answer.
TEST_F(VoicePlayerTest, WhatIsPressedWhileAFileIsLookedAtWins)
{
    players->opens.hold = true;
    player->toggle(a);
    EXPECT_FALSE(player->playingID()); // not yet
    EXPECT_EQ(player->openingID(), a.id);
    player->toggle(a); // already on its way
    EXPECT_EQ(players->opens.count(), 1);
    player->toggle(b); // b instead
    players->answerOpens();
    EXPECT_EQ(player->playingID(), b.id);
    EXPECT_FALSE(player->openingID());
    EXPECT_EQ(players->live.size(), 1); // a's late answer was dropped
    EXPECT_FALSE(players->playerFor(a.url));

    player->toggle(a);
    EXPECT_FALSE(player->playingID()); // b stopped at the press
    player->stop();
    players->answerOpens();
    EXPECT_FALSE(player->playingID());
    EXPECT_TRUE(players->live.isEmpty());

    // A file that cannot be opened answers with nothing: the next press plays.
    const VoiceMemoRef gone = memoRef("gone.m4a");
    player->toggle(gone);
    players->answerOpens();
    EXPECT_FALSE(player->playingID());
    EXPECT_FALSE(player->openingID());
    player->toggle(b);
    players->answerOpens();
    EXPECT_EQ(player->playingID(), b.id);
}

} // namespace
} // namespace halvex
