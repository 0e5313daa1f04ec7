#pragma once

// Running programs from tests: to their end with a time limit (run), or as
// children that live as long as their object and are ended by their id then
// (Child), and waiting on the event loop for something to happen (waitUntil).

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace halvex::test {

// Runs the event loop until `done` answers true or `ms` milliseconds pass.
inline bool waitUntil(const std::function<bool()>& done, int ms = 10'000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A child process ended (SIGTERM, then SIGKILL) by its id on destruction.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    QProcess process;

    bool start(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        process.setProcessEnvironment(env);
        process.start(program, args);
        return process.waitForStarted(10'000);
    }

    // The first line the child writes on its standard output (at most 10 s).
    QString firstLine()
    {
        QDeadlineTimer deadline(10'000);
        while (!process.canReadLine() && !deadline.hasExpired()) {
            if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                break;
        }
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3'000)) {
            process.kill();
            process.waitForFinished(3'000);
        }
    }
};

inline bool haveProgram(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromUtf8(name)).isEmpty();
}

// The orvane executable of this build, beside the test programs in the build
// tree (build/src/Halvex/orvane).
inline QString orvaneProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../src/Halvex/orvane"));
}

// How a program that was run to its end went.
struct RunResult {
    bool finished = false; // it ended by itself within the time given (else it was killed)
    bool crashed = false;
    int exitCode = -1;
    QByteArray output; // everything it wrote to its standard output
    QByteArray errors; // and to its standard error

    bool succeeded() const { return finished && !crashed && exitCode == 0; }
};

// Runs a program with the environment given to its end, for at most `ms`
// milliseconds (one that takes longer is killed); `input` is all it reads on
// its standard input.
inline RunResult run(const QString& program, const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int ms = 10'000,
    const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    RunResult result;
    if (!p.waitForStarted(ms))
        return result;
    p.write(input);
    p.closeWriteChannel();
    result.finished = p.waitForFinished(ms);
    if (!result.finished) {
        p.kill();
        p.waitForFinished(3'000);
        return result;
    }
    result.crashed = p.exitStatus() != QProcess::NormalExit;
    result.exitCode = p.exitCode();
    result.output = p.readAllStandardOutput();
    result.errors = p.readAllStandardError();
    return result;
}

} // namespace halvex::test
