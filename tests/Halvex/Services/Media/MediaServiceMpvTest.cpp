// The media service with a real player: mpv with its MPRIS plug-in on a
// private session bus, playing a generated tone into a PulseAudio null sink.
// Skipped when mpv, the plug-in, the bus or the sound server cannot start.
#include "Halvex/Platform/Media/DBusMprisBus.h"
#include "Halvex/Services/Media/MediaService.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/NetworkArtworkLoader.h"
#include "Halvex/Platform/SoundServer.h"
#include "support/fakes/FakePlayerApps.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace halvex {
namespace {

using test::waitUntil;

// A fixed path: where the plug-in is not installed there, World::start fails and the suite is
// skipped.
const QString mpvPlugin = QStringLiteral("/usr/lib/mpv-mpris/mpris.so");

// Three seconds of a 440 Hz tone, 16-bit mono PCM in a WAV file.
bool writeTone(const QString& path)
{
    constexpr int rate = 22050;
    // 22050 × 3 = 66150 samples of two bytes each, 132300 bytes of sound.
    constexpr int samples = rate * 3;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData puts down just the four letters; the stream operator for a C string would add a
    // length and a terminating zero.
    const auto tag = [&](const char* text) { out.writeRawData(text, 4); };
    tag("RIFF");
    // The size of all that follows this field: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the
    // data header and then the samples, 132336 in all.
    out << quint32(36 + samples * 2);
    tag("WAVE");
    tag("fmt ");
    // In order: chunk length 16, format 1 (PCM), one channel, sample rate, bytes per second
    // (44100), bytes per frame (2) and bits per sample (16). The casts fix the width of each
    // field.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    tag("data");
    out << quint32(samples * 2);
    // An amplitude of 8000 stays well inside the range of qint16.
    for (int i = 0; i < samples; ++i)
        out << qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * i / rate)));
    return out.status() == QDataStream::Ok;
}

// The tests of this suite share one running mpv, so a test should leave it playing, as it found
// it.
class MediaServiceWithMpv : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_world = std::make_unique<World>();
        // A failed start drops the whole World, together with whatever parts had already come up.
        if (!s_world->start())
            s_world.reset();
    }
    static void TearDownTestSuite() { s_world.reset(); }

    void SetUp() override
    {
        if (!s_world)
            GTEST_SKIP() << "mpv with mpv-mpris, a session bus or PulseAudio could not be started here";
    }

    // What the player itself says its status is.
    static QString playerStatus(DBusMprisBus& bus, const QString& name)
    {
        // The optional tells "no answer yet" from an answer with an empty status.
        std::optional<QString> status;
        bus.query(name, [&](MprisResult, const QVariantMap& properties) {
            status = properties.value(QStringLiteral("PlaybackStatus")).toString();
        });
        waitUntil([&] { return status.has_value(); });
        // Without an answer in time, or without a status in it, this is an empty string, which
        // matches neither status the test waits for.
        return status.value_or(QString());
    }

    // Members are destroyed in reverse order, so mpv goes first, while the bus, the sound server
    // and the directory with its file are still there.
    struct World {
        QTemporaryDir dir;
        test::SoundServer sound;
        test::SessionBus bus;
        test::Child mpv;

        bool start()
        {
            // The cheap checks come first, so nothing is started on a machine that lacks one of
            // the parts.
            if (!test::haveProgram("mpv") || !QFile::exists(mpvPlugin) || !test::haveProgram("dbus-daemon"))
                return false;
            const QString tone = dir.filePath(QStringLiteral("tone.wav"));
            if (!dir.isValid() || !writeTone(tone) || !sound.start() || !bus.start())
                return false;
            // Built on the bus's own environment, so that mpv registers on the private bus. HOME
            // points into the temporary directory to keep the user's files out of it.
            QProcessEnvironment env = bus.environment();
            env.insert(QStringLiteral("PULSE_SERVER"), sound.address());
            env.insert(QStringLiteral("HOME"), dir.path());
            // The tone is looped without end, because three seconds would be over before the test
            // is. The plug-in is named by its path, as --no-config leaves the user's configuration
            // out.
            return mpv.start(QStringLiteral("mpv"),
                { QStringLiteral("--no-config"), QStringLiteral("--script=") + mpvPlugin, QStringLiteral("--no-video"),
                    QStringLiteral("--no-terminal"), QStringLiteral("--ao=pulse"),
                    QStringLiteral("--audio-device=pulse/") + QString::fromUtf8(test::SoundServer::sinkName),
                    QStringLiteral("--loop-file=inf"), QStringLiteral("--title=Test tone"), tone },
                env);
        }
    };
    static inline std::unique_ptr<World> s_world;
};

TEST_F(MediaServiceWithMpv, IsSeenAsMusicAndIsPausedAndResumedFromTheService)
{
    // Asks mpv itself what it does.
    DBusMprisBus mpris(s_world->bus.connection());
    // Nobody advances this clock, so queries that wait for a delay do not run. What the service
    // learns during the test comes from mpv's announcements and the queries sent right after them.
    ManualClock clock{ dateFromUnixSeconds(1'700'000'000) };
    ManualScheduler scheduler{ &clock };
    MediaService service(std::make_unique<DBusMprisBus>(s_world->bus.connection()),
        std::make_unique<NetworkArtworkLoader>(), std::make_unique<FakePlayerApps>(), clock, scheduler);
    // A process has to start, load its plug-in and open the sound output first, hence the long
    // limit of 15 s.
    ASSERT_TRUE(waitUntil([&] { return service.isLive(); }, 15'000)) << "mpv did not show up as a playing player";
    EXPECT_EQ(service.source(), MediaSource::music);
    const QString name = service.busName(MediaSource::music);
    // Just the beginning is compared, so the plug-in may add something after it.
    EXPECT_TRUE(name.startsWith(QStringLiteral("org.mpris.MediaPlayer2.mpv"))) << name.toStdString();
    EXPECT_FALSE(service.track()->title.isEmpty());
    // mpv names the length once the file is open, and announces it.
    ASSERT_TRUE(waitUntil([&] { return service.track() && service.track()->duration > 0; }));
    EXPECT_NEAR(service.track()->duration, 3.0, 0.1);

    service.playPause();
    // The service changes its own state at once when told to pause, so isPlaying() would prove
    // nothing about mpv. The status is therefore asked over the separate connection first.
    ASSERT_TRUE(waitUntil([&] { return playerStatus(mpris, name) == QStringLiteral("Paused"); }));
    ASSERT_TRUE(waitUntil([&] { return !service.isPlaying(); }));
    const double paused = service.currentPosition();
    // How far mpv got depends on real time, so there is no exact value to expect.
    EXPECT_GE(paused, 0);

    service.playPause();
    ASSERT_TRUE(waitUntil([&] { return playerStatus(mpris, name) == QStringLiteral("Playing"); }));
    ASSERT_TRUE(waitUntil([&] { return service.isPlaying(); }));
}

} // namespace
} // namespace halvex
