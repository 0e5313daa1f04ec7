// The whole program on a virtual desktop (Xvfb with openbox and a private
// session bus, started once): from starting `orvane` to the collapsed notch
// drawn on the screen (goal under 400 ms), the same with a document of 120,000
// tasks (goal under 400 ms as well) and, with it, the time until that
// document is in (an MCP tool that reads it answers), and the program left idle and
// collapsed after its start: wake-ups per second (goal at most 2) and the
// share of one core it uses (goal at most 0.2 %), over 60 s; the same while a
// player on the bus plays, so that the collapsed notch shows the music and its
// moving equaliser (goals at most 30 wake-ups a second and 0.3 % of a core).
//
// Run it from the build tree: build/bench/ProgramStartBench. HALVEX_IDLE_SECONDS
// shortens the idle window while looking for a cause; the figures are taken
// over the full 60 s. Wake-ups are the context switches of all the program's
// threads (/proc/<pid>/task/*/status); the CPU share is its user and system
// time (/proc/<pid>/stat). Threads that woke are listed on standard error.
#include "Halvex/Services/Media/FakeMprisPlayer.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "LargeDocument.h"
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace halvex;
using bench::desktop;
using bench::notchDrawn;
using bench::startToNotch;

namespace {

// A user who finished the welcome window, so the program starts at once.
void prepare(const test::ProgramHome& home)
{
    home.setPreferences(QJsonObject{ { QStringLiteral("onboardingDone"), true } });
}

// Starts the program in a fresh home as many times as the state asks, with
// `document` as its data.json when one is given.
void measureStarts(benchmark::State& state, const std::string* document)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    for (auto _ : state) {
        if (notchDrawn(*d)) {
            state.SkipWithError("a notch is already on the display");
            return;
        }
        test::ProgramHome home;
        prepare(home);
        if (document) {
            const std::filesystem::path folder = home.path() / "data" / "Orvane";
            std::filesystem::create_directories(folder);
            if (!FileIO::writeAtomically(folder / "data.json", *document)) {
                state.SkipWithError("the document could not be written");
                return;
            }
        }
        test::Child child;
        const double seconds = startToNotch(*d, home, child);
        if (seconds < 0) {
            state.SkipWithError(("the notch never showed: " + child.process.readAllStandardError()).constData());
            return;
        }
        state.SetIterationTime(seconds);
        child.stop();
    }
}

void startToCollapsedNotch(benchmark::State& state)
{
    measureStarts(state, nullptr);
}
BENCHMARK(startToCollapsedNotch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A user with a long history: 120,000 tasks in data.json, about 67 MB.
void startToCollapsedNotchWithLargeDocument(benchmark::State& state)
{
    static const std::string document = *encodeDocument(bench::largeDocument(120'000, bench::TaskDetail::LongHistory));
    measureStarts(state, &document);
    state.counters["fileMB"] = static_cast<double>(document.size()) / 1e6;
}
BENCHMARK(startToCollapsedNotchWithLargeDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same long history, timed twice in each start: the notch on screen, and
// the document in, seen from outside as the first answer of an MCP tool that
// reads it (get_today_note; the endpoint holds requests while the document is
// read). HALVEX_BASELINE_PROGRAM names a second orvane (another build), started
// in turns with this build's.
struct Ready {
    std::vector<double> notch;
    std::vector<double> tasks;
};

bool startUntilTasks(const test::ProgramDesktop& d, const QString& program, Ready& into)
{
    if (notchDrawn(d))
        return false;
    test::ProgramHome home;
    bench::prepareProgramHome(home, 120'000, true, bench::TaskDetail::LongHistory);
    const std::string note = bench::mcpRequest(bench::mcpPort,
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_today_note","arguments":{}}})");
    test::Child child;
    QElapsedTimer clock;
    clock.start();
    const double notch = startToNotch(d, home, child, program);
    if (notch < 0)
        return false;
    while (!bench::oneMcpRequest(bench::mcpPort, note)) {
        if (clock.elapsed() > 20'000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    into.notch.push_back(notch * 1e3);
    into.tasks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    child.stop();
    return true;
}

void reportReady(benchmark::State& state, const std::string& prefix, Ready& r)
{
    for (auto* figures : { &r.notch, &r.tasks })
        std::sort(figures->begin(), figures->end());
    const auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
    state.counters[prefix + "notchMs"] = median(r.notch);
    state.counters[prefix + "notchMaxMs"] = r.notch.empty() ? 0.0 : r.notch.back();
    state.counters[prefix + "tasksMs"] = median(r.tasks);
    state.counters[prefix + "tasksMaxMs"] = r.tasks.empty() ? 0.0 : r.tasks.back();
}

void startToTasksWithLargeDocument(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    const auto start = [&](const QString& program, Ready& into) { return startUntilTasks(*d, program, into); };
    for (auto _ : state) {
        const auto own = bench::measureBesideBaseline<Ready>(state, 5, start, reportReady);
        if (!own) {
            state.SkipWithError("a start failed, or the MCP endpoint never answered (is port 47821 taken?)");
            return;
        }
        state.SetIterationTime(own->tasks.empty() ? 0 : own->tasks[own->tasks.size() / 2] / 1e3);
    }
}
BENCHMARK(startToTasksWithLargeDocument)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

struct ThreadTimes {
    QString name;
    long long switches = 0;
};

// Each thread's context switches, voluntary and not, by thread id.
std::map<QString, ThreadTimes> threadSwitches(qint64 pid)
{
    std::map<QString, ThreadTimes> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        ThreadTimes& t = result[tid];
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                t.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                t.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return result;
}

// User and system time of the whole process, in clock ticks.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces: state is the
    // first, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Keeps this process's event loop running for `ms` milliseconds (a player of
// ours answers on it).
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The equaliser to the right of the notch, as grabbed from the screen.
QImage equalizerOnScreen(const test::ProgramDesktop& d)
{
    return d.probe->grab(QRect(bench::collapsedOnScreen.right() + 4, 0, 56, bench::collapsedOnScreen.height()));
}

// Starts the program collapsed, lets its start settle, and measures its
// wake-ups and CPU share over the window; `player` plays meanwhile if given.
void measureCollapsed(benchmark::State& state, test::FakeMprisPlayer* player)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    const double window
        = qEnvironmentVariableIsSet("HALVEX_IDLE_SECONDS") ? qEnvironmentVariableIntValue("HALVEX_IDLE_SECONDS") : 60.0;
    for (auto _ : state) {
        test::ProgramHome home;
        prepare(home);
        test::Child child;
        if (startToNotch(*d, home, child) < 0) {
            state.SkipWithError("the notch never showed");
            return;
        }
        const qint64 pid = child.process.processId();
        // The start's own work (the first save, the services' first look
        // around) is over well within five seconds.
        runFor(5000);
        if (player) {
            const QImage before = equalizerOnScreen(*d);
            runFor(200);
            if (before.isNull() || before == equalizerOnScreen(*d)) {
                state.SkipWithError("the equaliser does not move beside the notch");
                return;
            }
        }
        const auto before = threadSwitches(pid);
        const long long ticksBefore = cpuTicks(pid);
        QElapsedTimer clock;
        clock.start();
        runFor(static_cast<int>(window * 1000));
        const auto after = threadSwitches(pid);
        const long long ticksAfter = cpuTicks(pid);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);

        long long wakeups = 0;
        for (const auto& [tid, t] : after) {
            const auto was = before.find(tid);
            const long long n = t.switches - (was == before.end() ? 0 : was->second.switches);
            wakeups += n;
            if (n > 0)
                std::fprintf(stderr, "thread %s (%s): %lld wake-ups\n", qPrintable(tid), qPrintable(t.name), n);
        }
        state.counters["wakeups_per_s"] = static_cast<double>(wakeups) / seconds;
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(ticksAfter - ticksBefore)
            / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
        child.stop();
    }
}

void idleCollapsed(benchmark::State& state)
{
    measureCollapsed(state, nullptr);
}
BENCHMARK(idleCollapsed)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A player on the program's bus that plays a long track all along.
void playingCollapsed(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    test::FakeMprisPlayer player(
        d->env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("org.mpris.MediaPlayer2.spotify"));
    player.properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
    player.properties.insert(
        QStringLiteral("Metadata"), test::FakeMprisPlayer::track(QStringLiteral("Song"), 3'600'000'000LL));
    if (!player.start())
        return state.SkipWithError("the player could not take its name");
    measureCollapsed(state, &player);
}
BENCHMARK(playingCollapsed)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
