// The program users run, measured from outside as bench/ProgramLoadBench does: `orvane` on a virtual desktop
// (Xvfb, openbox, a private bus) with a private home, the MCP endpoint on and the Clips tab turned on, watching a
// screenshot folder of its own. HALVEX_BASELINE_PROGRAM names a second orvane (another build), measured in turns
// with this build's in the same run, its figures prefixed "baseline_".
//
// - burstOfScreenshots: 5,000 screenshots moved into the watched folder at once (renamed in from a folder beside
//   it, the newest last, a red picture), while one client sends MCP `ping` back to back, each on a fresh
//   connection; and in a second burst (peeks off) while, beside the pings, a click on the collapsed notch (sent
//   through XTEST) opens the panel and Escape closes it, again and again. Counters: the longest answer and the
//   median of each, the 99th percentile of the pings (goal: every answer under 100 ms; a click is answered when
//   the panel begins to open on the screen), beside the clicks answered while the program was idle before the
//   burst (`click_idle_*`), and the time from the first move until the newest file's peek, red, is on the screen
//   (goal: within 2 s).
// - oneNewScreenshot: 20,000 screenshots in the folder, then one more saved, three times per start. Counters: the
//   main thread's CPU time from the save until the program is quiet again, less what it spends idle in as long
//   (goal: at most 5 ms), with its peek drawn (peek:1, the time until the peek is on the screen too) and with
//   peeks turned off in Settings (peek:0); and the same with 20 files, which should cost as much.
//
// Run it from the build tree: build/bench/ProgramClipsBench. The MCP endpoint's port (47821) must be free. Main-
// thread time is read from /proc/<pid>/task/<pid>/schedstat (nanoseconds on a processor). A baseline that freezes
// for good is given up on after two minutes: its listing time then reads 120 s.
#include "ProgramCpu.h"
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"
#include "support/FakeInput.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace halvex;
using bench::desktop;
using bench::mcpPort;
using bench::onCpuNs;
using bench::secondsSince;
using bench::Steady;
using bench::waitQuiet;

namespace {

constexpr int burstFiles = 5'000;
constexpr double giveUpSeconds = 120;

const std::string pingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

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

// Where the click probe clicks: the collapsed notch. Below it, a point the panel covers from its first frames
// of opening on, and that the collapsed notch leaves grey.
const QPoint clickAt = bench::collapsedOnScreen.center();
constexpr std::uint32_t escapeKey = 0xff1b;
const QPoint belowNotch(bench::collapsedOnScreen.center().x(), bench::collapsedOnScreen.bottom() + 8);

bool panelOpening(const test::X11Probe& probe)
{
    const QImage image = probe.grab(QRect(belowNotch, QSize(1, 1)));
    return !image.isNull() && QColor(image.pixel(0, 0)).lightness() < 60;
}

bool waitForPanel(const test::X11Probe& probe, bool opening, double limit)
{
    const auto start = Steady::now();
    while (panelOpening(probe) != opening) {
        if (secondsSince(start) > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One click on the collapsed notch, which opens the panel; Escape closes it again. Answers the milliseconds from
// sending the click until the panel began to open on the screen, or a negative value.
double clickOnce(test::FakeInput& input, const test::X11Probe& probe)
{
    input.moveTo(clickAt.x(), clickAt.y());
    input.flush();
    const auto start = Steady::now();
    input.click(1);
    if (!waitForPanel(probe, true, 10))
        return -1;
    const double ms = secondsSince(start) * 1e3;
    input.keys({ escapeKey });
    return waitForPanel(probe, false, 10) ? ms : -1;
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

    explicit ClipsHome(bool peek, bool clicked = false)
    {
        bench::prepareProgramHome(home, 100, true);
        const QString root = QString::fromStdString(home.path().string());
        shots = QDir(root + QStringLiteral("/shots"));
        staging = QDir(root + QStringLiteral("/staging"));
        QDir().mkpath(shots.path());
        QDir().mkpath(staging.path());
        home.setPreferences(QJsonObject{ { QStringLiteral("onboardingDone"), true },
            { QStringLiteral("mcpEnabled"), true }, { QStringLiteral("clipsEnabled"), true },
            // The click probe's pointer rests on the notch, which opens only for its clicks.
            { QStringLiteral("hoverToExpand"), !clicked }, { QStringLiteral("screenshotPeek"), peek },
            { QStringLiteral("screenshotFolder"), shots.path() } });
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
    std::vector<double> clicks;
    std::vector<double> idleClicks;
    std::vector<double> listed;
    long failed = 0;
    long clicksFailed = 0;
};

// Two bursts: in the first, MCP pings and the time until the newest file's peek shows; in the second, with peeks
// off (a peek would become a toast under the opened panel), clicks that open and close the panel, and pings.
bool burstTurn(const test::ProgramDesktop& d, const QString& program, Burst& into, bool clicking)
{
    ClipsHome home(!clicking, clicking);
    makeEmptyFiles(home.staging, burstFiles);
    test::Child child;
    if (!startQuiet(d, home, child, program))
        return false;
    // Made now, well after the others: the newest of all.
    const QString last = QStringLiteral("Screenshot last.png");
    saveRedPicture(home.staging.filePath(last));
    // Its own connections to the display, for the thread that clicks.
    const test::X11Probe clickProbe(d.env.value(QStringLiteral("DISPLAY")));
    test::FakeInput input(d.env.value(QStringLiteral("DISPLAY")));
    if (clicking) {
        if (!input.usable())
            return false;
        for (int i = 0; i < 5; ++i) {
            const double ms = clickOnce(input, clickProbe);
            if (ms < 0)
                return false;
            into.idleClicks.push_back(ms);
        }
        if (!waitQuiet(child.process.processId()))
            return false;
    }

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
    std::thread clicker([&] {
        while (clicking && !stop) {
            const double ms = clickOnce(input, clickProbe);
            if (ms < 0)
                ++into.clicksFailed;
            else
                into.clicks.push_back(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Steady::now();
    const auto move
        = [&](const QString& name) { QFile::rename(home.staging.filePath(name), home.shots.filePath(name)); };
    for (int i = 0; i < burstFiles; ++i)
        move(QStringLiteral("Screenshot %1.png").arg(i));
    move(last);
    double shown = 0;
    if (clicking) {
        // Clicks go on while the burst is taken in (within 2 s, as the first burst measures) and a little after.
        std::this_thread::sleep_for(std::chrono::seconds(4));
    } else {
        shown = waitForPeek(d, true, giveUpSeconds);
        into.listed.push_back(shown < 0 ? giveUpSeconds : secondsSince(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stop = true;
    // A program given up on may still hold the last request: ending it answers that request's wait.
    if (shown < 0)
        child.stop();
    client.join();
    clicker.join();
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
            for (auto* v : { &b.latencies, &b.clicks, &b.idleClicks, &b.listed })
                std::sort(v->begin(), v->end());
            const auto at = [&](const std::vector<double>& v, double q) {
                return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
            };
            s.counters[prefix + "ping_max_ms"] = b.latencies.empty() ? 0.0 : b.latencies.back();
            s.counters[prefix + "ping_p99_ms"] = at(b.latencies, 0.99);
            s.counters[prefix + "ping_p50_ms"] = at(b.latencies, 0.5);
            s.counters[prefix + "pings"] = static_cast<double>(b.latencies.size());
            s.counters[prefix + "failed"] = static_cast<double>(b.failed);
            s.counters[prefix + "click_max_ms"] = b.clicks.empty() ? 0.0 : b.clicks.back();
            s.counters[prefix + "click_p50_ms"] = at(b.clicks, 0.5);
            s.counters[prefix + "clicks"] = static_cast<double>(b.clicks.size());
            s.counters[prefix + "clicks_failed"] = static_cast<double>(b.clicksFailed);
            s.counters[prefix + "click_idle_max_ms"] = b.idleClicks.empty() ? 0.0 : b.idleClicks.back();
            s.counters[prefix + "click_idle_p50_ms"] = at(b.idleClicks, 0.5);
            s.counters[prefix + "listed_s"] = b.listed.empty() ? 0.0 : b.listed[b.listed.size() / 2];
            s.counters[prefix + "listed_max_s"] = b.listed.empty() ? 0.0 : b.listed.back();
        };
        const auto turn = [d](const QString& program, Burst& into) {
            return burstTurn(*d, program, into, false) && burstTurn(*d, program, into, true);
        };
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
        const double idleNsPerSecond = bench::idleMainNsPerSecond(pid);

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
