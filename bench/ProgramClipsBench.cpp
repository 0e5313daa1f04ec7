// The program users run, measured from outside as bench/ProgramLoadBench does: `orvane` on a virtual desktop
// (Xvfb, openbox, a private bus) with a private home, the MCP endpoint on and the Clips tab turned on, watching a
// screenshot folder of its own. HALVEX_BASELINE_PROGRAM names a second orvane (another build), measured in turns
// with this build's in the same run, its figures prefixed "baseline_".
//
// - burstOfScreenshots: 5,000 screenshots moved into the watched folder at once (renamed in from a folder beside
//   it, the newest last, a red picture), while one client sends MCP `ping` back to back, each on a fresh
//   connection. Counters: the longest answer and the 99th percentile (goal: every answer under 100 ms), and the
//   time from the first move until the newest file's peek, red, is on the screen (goal: within 2 s).
// - oneNewScreenshot: 20,000 screenshots in the folder, then one more saved, three times per start. Counters: the
//   main thread's CPU time from the save until the program is quiet again, less what it spends idle in as long
//   (goal: at most 5 ms), with its peek drawn (peek:1, the time until the peek is on the screen too) and with
//   peeks turned off in Settings (peek:0); and the same with 20 files, which should cost as much.
//
// Run it from the build tree: build/bench/ProgramClipsBench. The MCP endpoint's port (47821) must be free. Main-
// thread time is read from /proc/<pid>/task/<pid>/schedstat (nanoseconds on a processor). A baseline that freezes
// for good is given up on after two minutes: its listing time then reads 120 s.
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace halvex;
using Steady = std::chrono::steady_clock;
using bench::desktop;
using bench::mcpPort;

namespace {

constexpr int burstFiles = 5'000;
constexpr double giveUpSeconds = 120;

const std::string pingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The nanoseconds the thread `tid` of the process `pid` has spent on a processor.
long long onCpuNs(qint64 pid, qint64 tid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    file >> ns;
    return ns;
}

// The same for every thread of the process.
long long processOnCpuNs(qint64 pid)
{
    long long ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ns += onCpuNs(pid, tid.toLongLong());
    return ns;
}

// Waits until the whole program spends less than 2 ms of processor time in 500 ms (at most 60 s).
bool waitQuiet(qint64 pid)
{
    const auto deadline = Steady::now() + std::chrono::seconds(60);
    long long before = processOnCpuNs(pid);
    while (Steady::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long long now = processOnCpuNs(pid);
        if (now - before < 2'000'000)
            return true;
        before = now;
    }
    return false;
}

// Whether a red picture shows at the top of the screen, where the peek strip hangs under the notch.
bool redPeekShown(const test::ProgramDesktop& d)
{
    const QRect around(bench::collapsedOnScreen.center().x() - 260, 0, 520, 140);
    const QImage image = d.probe->grab(around);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

// Polls the screen every 2 ms until `shown` answers `wanted`; answers the seconds it took, or a negative value.
double waitForPeek(const test::ProgramDesktop& d, bool wanted, double limit)
{
    const auto start = Steady::now();
    while (redPeekShown(d) != wanted) {
        if (secondsSince(start) > limit)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return secondsSince(start);
}

void saveRedPicture(const QString& path)
{
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path, "PNG");
}

void makeEmptyFiles(const QDir& folder, int count)
{
    for (int i = 0; i < count; ++i)
        QFile(folder.filePath(QStringLiteral("Screenshot %1.png").arg(i))).open(QIODevice::WriteOnly);
}

// A home whose user turned the Clips tab on, watching `shots` beside a folder `staging`.
struct ClipsHome {
    test::ProgramHome home;
    QDir shots;
    QDir staging;

    explicit ClipsHome(bool peek)
    {
        bench::prepareProgramHome(home, 100, true);
        const QString root = QString::fromStdString(home.path().string());
        shots = QDir(root + QStringLiteral("/shots"));
        staging = QDir(root + QStringLiteral("/staging"));
        QDir().mkpath(shots.path());
        QDir().mkpath(staging.path());
        home.setPreferences(QJsonObject{ { QStringLiteral("onboardingDone"), true },
            { QStringLiteral("mcpEnabled"), true }, { QStringLiteral("clipsEnabled"), true },
            { QStringLiteral("screenshotPeek"), peek }, { QStringLiteral("screenshotFolder"), shots.path() } });
    }
};

// Starts `program` and waits for its notch, its MCP endpoint and a quiet moment.
bool startQuiet(const test::ProgramDesktop& d, const ClipsHome& home, test::Child& child, const QString& program)
{
    if (bench::notchDrawn(d) || bench::startToNotch(d, home.home, child, program) < 0)
        return false;
    const std::string ping = bench::mcpRequest(mcpPort, pingBody);
    return test::waitUntil([&] { return bench::oneMcpRequest(mcpPort, ping); }, 20'000)
        && waitQuiet(child.process.processId());
}

struct Burst {
    std::vector<double> latencies;
    std::vector<double> listed;
    long failed = 0;
};

bool burstTurn(const test::ProgramDesktop& d, const QString& program, Burst& into)
{
    ClipsHome home(true);
    makeEmptyFiles(home.staging, burstFiles);
    test::Child child;
    if (!startQuiet(d, home, child, program))
        return false;
    // Made now, well after the others: the newest of all.
    const QString last = QStringLiteral("Screenshot last.png");
    saveRedPicture(home.staging.filePath(last));

    std::atomic<bool> stop{ false };
    std::thread client([&] {
        const std::string ping = bench::mcpRequest(mcpPort, pingBody);
        while (!stop) {
            const auto start = Steady::now();
            const bool ok = bench::oneMcpRequest(mcpPort, ping);
            into.latencies.push_back(secondsSince(start) * 1e3);
            if (!ok)
                ++into.failed;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Steady::now();
    const auto move
        = [&](const QString& name) { QFile::rename(home.staging.filePath(name), home.shots.filePath(name)); };
    for (int i = 0; i < burstFiles; ++i)
        move(QStringLiteral("Screenshot %1.png").arg(i));
    move(last);
    const double shown = waitForPeek(d, true, giveUpSeconds);
    into.listed.push_back(shown < 0 ? giveUpSeconds : secondsSince(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    // A program given up on may still hold the last request: ending it answers that request's wait.
    if (shown < 0)
        child.stop();
    client.join();
    child.stop();
    return true;
}

void burstOfScreenshots(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    for (auto _ : state) {
        const auto report = [](benchmark::State& s, const std::string& prefix, Burst& b) {
            std::sort(b.latencies.begin(), b.latencies.end());
            std::sort(b.listed.begin(), b.listed.end());
            const auto at = [&](double q) {
                return b.latencies.empty()
                    ? 0.0
                    : b.latencies[std::min(b.latencies.size() - 1, static_cast<std::size_t>(q * b.latencies.size()))];
            };
            s.counters[prefix + "ping_max_ms"] = b.latencies.empty() ? 0.0 : b.latencies.back();
            s.counters[prefix + "ping_p99_ms"] = at(0.99);
            s.counters[prefix + "ping_p50_ms"] = at(0.5);
            s.counters[prefix + "pings"] = static_cast<double>(b.latencies.size());
            s.counters[prefix + "failed"] = static_cast<double>(b.failed);
            s.counters[prefix + "listed_s"] = b.listed.empty() ? 0.0 : b.listed[b.listed.size() / 2];
            s.counters[prefix + "listed_max_s"] = b.listed.empty() ? 0.0 : b.listed.back();
        };
        const auto turn = [d](const QString& program, Burst& into) { return burstTurn(*d, program, into); };
        if (!bench::measureBesideBaseline<Burst>(state, 2, turn, report))
            state.SkipWithError("the program did not start, or its endpoint never answered (is port 47821 taken?)");
    }
}
BENCHMARK(burstOfScreenshots)->Iterations(1)->Unit(benchmark::kSecond);

struct OneNew {
    bool peek = true;
    int present = 20'000;
    std::vector<double> mainMs;
    std::vector<double> peekShownMs;
};

bool oneNewTurn(const test::ProgramDesktop& d, const QString& program, OneNew& into)
{
    ClipsHome home(into.peek);
    makeEmptyFiles(home.shots, into.present);
    test::Child child;
    if (!startQuiet(d, home, child, program))
        return false;
    const qint64 pid = child.process.processId();
    for (int round = 0; round < 3; ++round) {
        // What the main thread spends idle, in as long as the measurement below takes.
        const auto idleStart = Steady::now();
        const long long idleBefore = onCpuNs(pid, pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(1'000));
        const double idleNsPerSecond = static_cast<double>(onCpuNs(pid, pid) - idleBefore) / secondsSince(idleStart);

        const QString name = QStringLiteral("Screenshot new %1.png").arg(round);
        saveRedPicture(home.staging.filePath(name));
        const long long before = onCpuNs(pid, pid);
        const auto start = Steady::now();
        QFile::rename(home.staging.filePath(name), home.shots.filePath(name));
        if (into.peek) {
            const double shown = waitForPeek(d, true, 30);
            if (shown < 0)
                return false;
            into.peekShownMs.push_back(shown * 1e3);
        } else {
            // The rescan comes 0.4 s after the change: give the listing time to be taken in.
            std::this_thread::sleep_for(std::chrono::milliseconds(1'500));
        }
        if (!waitQuiet(pid))
            return false;
        const double spent = static_cast<double>(onCpuNs(pid, pid) - before);
        into.mainMs.push_back((spent - idleNsPerSecond * secondsSince(start)) / 1e6);
        // The peek goes 5 s after it came; the next screenshot starts from the collapsed notch.
        if (into.peek && waitForPeek(d, false, 30) < 0)
            return false;
        if (!waitQuiet(pid))
            return false;
    }
    child.stop();
    return true;
}

void oneNewScreenshot(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    const bool peek = state.range(0) != 0;
    const int present = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const auto turn = [d, peek, present](const QString& program, OneNew& into) {
            into.peek = peek;
            into.present = present;
            return oneNewTurn(*d, program, into);
        };
        const auto report = [](benchmark::State& s, const std::string& prefix, OneNew& n) {
            std::sort(n.mainMs.begin(), n.mainMs.end());
            std::sort(n.peekShownMs.begin(), n.peekShownMs.end());
            const auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
            s.counters[prefix + "main_ms"] = median(n.mainMs);
            s.counters[prefix + "main_max_ms"] = n.mainMs.empty() ? 0.0 : n.mainMs.back();
            if (!n.peekShownMs.empty())
                s.counters[prefix + "peek_shown_ms"] = median(n.peekShownMs);
        };
        if (!bench::measureBesideBaseline<OneNew>(state, 1, turn, report))
            state.SkipWithError("the program did not start, or a screenshot never showed");
    }
}
BENCHMARK(oneNewScreenshot)
    ->ArgNames({ "peek", "files" })
    ->Args({ 1, 20'000 })
    ->Args({ 0, 20'000 })
    ->Args({ 1, 20 })
    ->Args({ 0, 20 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
