#pragma once

// A private PulseAudio server with one null sink for audio tests: what is
// played into the sink can be recorded from the source "orvane_mic", which
// passes on the sink's monitor and is the server's only input (Qt lists no
// monitor sources as inputs). An idle null sink renders nothing, so a stream
// of silence plays into it all along, as a microphone hears room tone. The test starts it and it is ended by its
// process id when the object goes.

#include "Halvex/Platform/DesktopSession.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace halvex::test {

class SoundServer {
public:
    static constexpr const char* sinkName = "orvane_test";

    ~SoundServer()
    {
        m_roomTone.stop();
        m_server.stop();
    }

    // Starts the server and points this process's sound clients at it. False
    // when PulseAudio is missing or does not come up within ten seconds.
    bool start()
    {
        if (!haveProgram("pulseaudio") || !haveProgram("pactl") || !m_dir.isValid())
            return false;
        const QDir dir(m_dir.path());
        for (const char* sub : { "runtime", "home", "state" })
            dir.mkpath(QString::fromUtf8(sub));
        m_socket = dir.filePath(QStringLiteral("native"));
        // No client of this process may start a server of its own.
        const QString clientConfig = dir.filePath(QStringLiteral("client.conf"));
        QFile conf(clientConfig);
        if (!conf.open(QIODevice::WriteOnly) || conf.write("autospawn = no\n") < 0)
            return false;
        conf.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConfig);
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        const QStringList args{ QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disable-shm=yes"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
            QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
            QStringLiteral("--load=module-null-sink sink_name=%1 rate=44100 channels=2")
                .arg(QString::fromUtf8(sinkName)),
            QStringLiteral("--load=module-remap-source master=%1.monitor source_name=orvane_mic")
                .arg(QString::fromUtf8(sinkName)),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(m_socket) };
        if (!m_server.start(QStringLiteral("pulseaudio"), args, env))
            return false;
        m_env = env;
        if (!waitUntil([this] { return m_server.process.state() != QProcess::Running || answers(); }, 10'000)
            || m_server.process.state() != QProcess::Running)
            return false;

        if (!haveProgram("pacat"))
            return false;
        m_roomTone.process.setStandardInputFile(QStringLiteral("/dev/zero"));
        if (!m_roomTone.start(QStringLiteral("pacat"),
                { QStringLiteral("--server=") + address(), QStringLiteral("--device=") + QString::fromUtf8(sinkName),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20") },
                m_env))
            return false;

        if (!inputFlows())
            return false;

        m_environment.set("PULSE_SERVER", address().toLocal8Bit().constData());
        m_environment.set("PULSE_CLIENTCONFIG", clientConfig.toLocal8Bit().constData());
        return true;
    }

    QString address() const { return QStringLiteral("unix:") + m_socket; }
    qint64 pid() const { return m_server.process.processId(); }

    // Starts playing a sound file into the sink; the child ends by its id.
    bool startPlaying(Child& player, const QString& file) const
    {
        if (!haveProgram("paplay"))
            return false;
        return player.start(QStringLiteral("paplay"),
            { QStringLiteral("--server=") + address(), QStringLiteral("--device=") + QString::fromUtf8(sinkName),
                file },
            m_env);
    }

private:
    // The server takes a moment before its input delivers audio: wait until a
    // recording of it gets a tenth of a second.
    bool inputFlows() const
    {
        Child recorder;
        if (!haveProgram("parec")
            || !recorder.start(QStringLiteral("parec"),
                { QStringLiteral("--server=") + address(), QStringLiteral("--device=orvane_mic"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20") },
                m_env))
            return false;
        qint64 received = 0;
        return waitUntil(
            [&] {
                received += recorder.process.readAllStandardOutput().size();
                return received >= 44100 / 10 * 4;
            },
            10'000);
    }

    bool answers() const
    {
        return test::run(
            QStringLiteral("pactl"), { QStringLiteral("--server=") + address(), QStringLiteral("info") }, m_env, 3'000)
            .succeeded();
    }

    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_env;
    Child m_server;
    Child m_roomTone;
    ScopedEnvironment m_environment; // points this process's sound clients at the server
};

// The test program's one sound server: started at its first use, ended by its
// process id after the last test; none when it cannot start. Qt's audio engine
// connects to a sound server once per process and never to another, so every
// test that plays or records through Qt uses this one.
SoundServer* sharedSoundServer();

} // namespace halvex::test
