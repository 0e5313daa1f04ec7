// The program users run with a long task list, measured from outside as bench/ProgramClipsBench does: `orvane` on
// a virtual desktop (Xvfb, openbox, a private bus) with a private home and 10,000 open tasks, its panel opened with
// Alt+N and driven with keys and the wheel sent through XTEST. HALVEX_BASELINE_PROGRAM names a second orvane
// (another build), measured in turns with this build's in the same run, its figures prefixed "baseline_".
//
// Counters:
// - open_ms: from Ctrl+1 (the Tasks tab, from Home) until the panel shows it (goal: at most 100 ms), and
//   open_main_ms, the main thread's CPU time it costs; three times, the median (open_first_ms: the first time,
//   which also draws the rows' symbols for the first time).
// - step_row0_main_ms and step_row9000_main_ms: the main thread's CPU time per step of the wheel (down and up in
//   turns, 40 ms apart, so that each is taken by itself) at the top of the list and at about row 9,000 (goal: at
//   most 4 ms at both), less what the thread spends idle in as long.
// - rss_start_mb, rss_max_mb, rss_end_mb: the program's resident memory before, during and after scrolling the
//   whole list with the wheel, 100 steps at a time (goal: flat), and scroll_steps, the steps it took.
//
// Run it from the build tree: build/bench/ProgramTasksBench. Main-thread time is read from
// /proc/<pid>/task/<pid>/schedstat (nanoseconds on a processor).
#include "ProgramCpu.h"
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"
#include "support/FakeInput.h"

#include "HalvexCore/Model/DocumentCoding.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

using namespace halvex;
using bench::desktop;
using bench::onCpuNs;
using bench::secondsSince;
using bench::Steady;
using bench::waitQuiet;
using test::FakeInput;

namespace {

constexpr int taskCount = 10'000;
// The panel on the 1280 x 800 display, and inside it the part below the header that each tab fills.
const QRect expandedOnScreen(290, 0, 700, 420);
const QRect tabArea = expandedOnScreen.adjusted(24, 70, -24, -40);
const QPoint overList(expandedOnScreen.center().x(), 250);

constexpr std::uint32_t altKey = 0xffe9;
constexpr std::uint32_t controlKey = 0xffe3;
constexpr std::uint32_t nKey = 0x6e;
constexpr std::uint32_t zeroKey = 0x30;
constexpr std::uint32_t oneKey = 0x31;

struct Figures {
    std::vector<double> openMs;
    std::vector<double> openMainMs;
    std::vector<double> stepTopMs;
    std::vector<double> stepDeepMs;
    std::vector<double> rssStart;
    std::vector<double> rssMax;
    std::vector<double> rssEnd;
    std::vector<double> scrollSteps;
};

// A home whose user has 10,000 open tasks and opens the panel only with the hot key.
void prepare(const test::ProgramHome& home)
{
    bench::prepareProgramHome(home, 0, false);
    home.setPreferences(
        QJsonObject{ { QStringLiteral("onboardingDone"), true }, { QStringLiteral("hoverToExpand"), false } });
    AppData data = bench::largeDocument(taskCount);
    for (TaskItem& task : data.tasks) {
        task.done = false;
        task.completedAt.reset();
    }
    std::ofstream(home.path() / "data" / "Orvane" / "data.json") << *encodeDocument(data);
}

bool waitForChange(const test::ProgramDesktop& d, const QRect& area, const QImage& from, double limit)
{
    const auto start = Steady::now();
    while (d.probe->grab(area) == from) {
        if (secondsSince(start) > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The main thread's CPU time per step of the wheel, `steps` steps down and up in turns.
double stepCost(qint64 pid, FakeInput& input, int steps)
{
    const double idle = bench::idleMainNsPerSecond(pid);
    const long long before = onCpuNs(pid, pid);
    const auto start = Steady::now();
    for (int i = 0; i < steps; ++i) {
        input.click(i % 2 == 0 ? 5 : 4);
        input.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    waitQuiet(pid);
    const double spent = static_cast<double>(onCpuNs(pid, pid) - before) - idle * secondsSince(start);
    return spent / steps / 1e6;
}

bool turn(const test::ProgramDesktop& d, const QString& program, Figures& into)
{
    test::ProgramHome home;
    prepare(home);
    test::Child child;
    if (bench::notchDrawn(d) || bench::startToNotch(d, home, child, program) < 0)
        return false;
    const qint64 pid = child.process.processId();
    FakeInput input(d.env.value(QStringLiteral("DISPLAY")));
    if (!input.usable() || !waitQuiet(pid))
        return false;

    // Alt+N opens the panel on Home.
    input.moveTo(overList.x(), overList.y());
    input.keys({ altKey, nKey });
    input.flush();
    if (!test::waitUntil([&] { return !bench::notchDrawn(d); }, 10'000) || !waitQuiet(pid))
        return false;

    for (int round = 0; round < 3; ++round) {
        const QImage home = d.probe->grab(tabArea);
        const double idle = bench::idleMainNsPerSecond(pid);
        const long long before = onCpuNs(pid, pid);
        const auto start = Steady::now();
        input.keys({ controlKey, oneKey });
        input.flush();
        if (!waitForChange(d, tabArea, home, 10))
            return false;
        into.openMs.push_back(secondsSince(start) * 1e3);
        if (!waitQuiet(pid))
            return false;
        into.openMainMs.push_back((static_cast<double>(onCpuNs(pid, pid) - before) - idle * secondsSince(start)) / 1e6);
        if (round < 2) {
            input.keys({ controlKey, zeroKey });
            input.flush();
            if (!waitQuiet(pid))
                return false;
        }
    }

    into.stepTopMs.push_back(stepCost(pid, input, 40));

    // The whole list, 100 steps at a time, until a hundred more move nothing.
    const double rssStart = bench::residentMegabytes(pid);
    double rssMax = rssStart;
    QImage shown = d.probe->grab(tabArea);
    int steps = 0;
    for (int burst = 0; burst < 400; ++burst) {
        for (int i = 0; i < 100; ++i)
            input.click(5);
        input.flush();
        if (!waitQuiet(pid))
            return false;
        rssMax = std::max(rssMax, bench::residentMegabytes(pid));
        const QImage now = d.probe->grab(tabArea);
        if (now == shown)
            break;
        steps += 100;
        shown = now;
    }
    into.rssStart.push_back(rssStart);
    into.rssMax.push_back(rssMax);
    into.rssEnd.push_back(bench::residentMegabytes(pid));
    into.scrollSteps.push_back(steps);

    // Back up a tenth of the way: about row 9,000.
    for (int i = 0; i < steps / 10; ++i)
        input.click(4);
    input.flush();
    if (!waitQuiet(pid))
        return false;
    into.stepDeepMs.push_back(stepCost(pid, input, 40));
    child.stop();
    return true;
}

void tasksTabAndWheel(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return;
    for (auto _ : state) {
        const auto run = [d](const QString& program, Figures& into) { return turn(*d, program, into); };
        const auto report = [](benchmark::State& s, const std::string& prefix, Figures& f) {
            const auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v.empty() ? 0.0 : v[v.size() / 2];
            };
            const auto most
                = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
            s.counters[prefix + "open_ms"] = median(f.openMs);
            s.counters[prefix + "open_max_ms"] = most(f.openMs);
            s.counters[prefix + "open_first_ms"] = f.openMs.empty() ? 0.0 : f.openMs.front();
            s.counters[prefix + "open_main_ms"] = median(f.openMainMs);
            s.counters[prefix + "step_row0_main_ms"] = median(f.stepTopMs);
            s.counters[prefix + "step_row9000_main_ms"] = median(f.stepDeepMs);
            s.counters[prefix + "rss_start_mb"] = median(f.rssStart);
            s.counters[prefix + "rss_max_mb"] = median(f.rssMax);
            s.counters[prefix + "rss_end_mb"] = median(f.rssEnd);
            s.counters[prefix + "scroll_steps"] = median(f.scrollSteps);
        };
        if (!bench::measureBesideBaseline<Figures>(state, 1, run, report))
            state.SkipWithError("the program did not start, or its panel or Tasks tab never showed");
    }
}
BENCHMARK(tasksTabAndWheel)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
