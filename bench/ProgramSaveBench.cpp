// How long the running program's main thread stops answering while the store saves, measured from outside:
// `orvane` on a virtual desktop (Xvfb, openbox, a private bus) with every service on, the MCP endpoint
// included, and the large document (bench/LargeDocument.h): a busy year of 10,000 tasks and a long history of 120,000
// (about 67 MB).
//
// A probe client sends an MCP ping, which the main thread answers, on a fresh connection every 2 ms and keeps
// each one's latency. After a quiet phase (probes only: the program's answer time without saves), an
// assistant adds a task through MCP add_task every 600 ms, so the store saves 0.5 s after each (about 1.6
// saves a second). A probe sent from 400 to 580 ms after an add_task meets that add's save; its latency less
// the quiet phase's median is the main thread's wait for the save. Probes meeting the add itself (the parse,
// the views and the reminders that follow a change) are kept apart.
//
// Counters, per program: save_longest_ms (the longest wait of any save), save_p99_ms (the 99th percentile of
// the probes meeting a save, less the quiet median), save_median_ms (the median of the saves' longest waits),
// save_2nd_ms (the second longest: whether the longest stands alone),
// add_longest_ms, quiet_p50_ms and quiet_max_ms, saves (data.json replaced that often while adding) and
// failed requests. Goal: save_longest_ms at most 16 at 10,000 and at 120,000 tasks.
//
// HALVEX_BASELINE_PROGRAM names a second orvane (another build) measured in turns with this build's in the same
// run; its counters are prefixed "baseline_". HALVEX_SAVE_SECONDS sets each turn's adding phase (default 15 s,
// two turns per program). The MCP endpoint's port (47821) must be free.
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace halvex;
using Steady = std::chrono::steady_clock;

namespace {

const std::string pingBody = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string addTaskBody
    = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"add_task","arguments":{"text":"Call mom tomorrow at 5pm"}}})";

constexpr auto probeEvery = std::chrono::milliseconds(2);
constexpr auto addEvery = std::chrono::milliseconds(600);
// Where, after an add_task is sent, the probes meet its save (the store saves 500 ms after a change).
constexpr auto saveFrom = std::chrono::milliseconds(400);
constexpr auto saveTo = std::chrono::milliseconds(580);

double milliseconds(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

struct Probe {
    Steady::time_point sent;
    double ms = 0;
};

// What the turns of one program showed.
struct Figures {
    std::vector<double> quiet; // probe latencies with nothing changing
    std::vector<double> meetingSave; // probe latencies in the windows of the saves
    std::vector<double> saveLongest; // each save window's longest probe
    std::vector<double> meetingAdd;
    int saves = 0;
    long failed = 0;
};

// Probes every 2 ms until `stop`, noting each replacement of `file` (a save) in `saves`.
std::vector<Probe> probe(const std::atomic<bool>& stop, const std::string& file, int& saves, long& failed)
{
    const std::string ping = bench::mcpRequest(bench::mcpPort, pingBody);
    std::vector<Probe> probes;
    ino_t lastFile = 0;
    for (auto next = Steady::now(); !stop; next += probeEvery) {
        std::this_thread::sleep_until(next);
        const auto sent = Steady::now();
        if (!bench::oneMcpRequest(bench::mcpPort, ping))
            ++failed;
        probes.push_back({ sent, milliseconds(Steady::now() - sent) });
        struct stat status { };
        if (::stat(file.c_str(), &status) == 0 && status.st_ino != lastFile) {
            saves += lastFile != 0;
            lastFile = status.st_ino;
        }
        next = std::max(next, Steady::now() - probeEvery);
    }
    return probes;
}

// One turn: the program started with a fresh home, its quiet phase and its adding phase.
bool turn(benchmark::State& state, const test::ProgramDesktop& d, const QString& program, Figures& into)
{
    const int tasks = static_cast<int>(state.range(0));
    const double seconds
        = qEnvironmentVariableIsSet("HALVEX_SAVE_SECONDS") ? qEnvironmentVariableIntValue("HALVEX_SAVE_SECONDS") : 15;
    test::ProgramHome home;
    // The long history is the size users reach after years (120,000 tasks, about 67 MB).
    bench::prepareProgramHome(
        home, tasks, true, tasks > 100'000 ? bench::TaskDetail::LongHistory : bench::TaskDetail::Year);
    test::Child child;
    const std::string ping = bench::mcpRequest(bench::mcpPort, pingBody);
    if (bench::startToNotch(d, home, child, program) < 0
        || !test::waitUntil([&] { return bench::oneMcpRequest(bench::mcpPort, ping); }, 20'000)) {
        state.SkipWithError("the program did not start, or its MCP endpoint never answered (is port 47821 taken?)");
        return false;
    }
    const std::string file = (home.path() / "data" / "Orvane" / "data.json").string();

    std::atomic<bool> stop{ false };
    int ignoredSaves = 0;
    std::thread quietProbe([&] {
        for (const Probe& p : probe(stop, file, ignoredSaves, into.failed))
            into.quiet.push_back(p.ms);
    });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    quietProbe.join();

    stop = false;
    std::vector<Probe> probes;
    long probesFailed = 0;
    std::thread probing([&] { probes = probe(stop, file, into.saves, probesFailed); });
    std::vector<Steady::time_point> adds;
    const std::string add = bench::mcpRequest(bench::mcpPort, addTaskBody);
    const auto end
        = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    for (auto next = Steady::now(); next < end; next += addEvery) {
        std::this_thread::sleep_until(next);
        adds.push_back(Steady::now());
        if (!bench::oneMcpRequest(bench::mcpPort, add))
            ++into.failed;
    }
    // The last add's save, and a little more.
    std::this_thread::sleep_for(addEvery);
    stop = true;
    probing.join();
    into.failed += probesFailed;

    std::map<std::size_t, double> longestOfSave;
    for (const Probe& p : probes) {
        const auto after = std::upper_bound(adds.begin(), adds.end(), p.sent);
        if (after == adds.begin())
            continue;
        const auto since = p.sent - *(after - 1);
        if (since >= saveFrom && since < saveTo) {
            into.meetingSave.push_back(p.ms);
            double& longest = longestOfSave[static_cast<std::size_t>(after - adds.begin())];
            longest = std::max(longest, p.ms);
        } else {
            into.meetingAdd.push_back(p.ms);
        }
    }
    for (const auto& [save, longest] : longestOfSave)
        into.saveLongest.push_back(longest);
    return true;
}

void report(benchmark::State& state, const std::string& prefix, const Figures& f)
{
    const double quiet = percentile(f.quiet, 0.5);
    const double longestSave
        = f.saveLongest.empty() ? 0 : *std::max_element(f.saveLongest.begin(), f.saveLongest.end());
    const double longestAdd = f.meetingAdd.empty() ? 0 : *std::max_element(f.meetingAdd.begin(), f.meetingAdd.end());
    state.counters[prefix + "save_longest_ms"] = longestSave - quiet;
    state.counters[prefix + "save_p99_ms"] = percentile(f.meetingSave, 0.99) - quiet;
    state.counters[prefix + "save_median_ms"] = percentile(f.saveLongest, 0.5) - quiet;
    std::vector<double> longestFirst = f.saveLongest;
    std::sort(longestFirst.rbegin(), longestFirst.rend());
    state.counters[prefix + "save_2nd_ms"] = longestFirst.size() > 1 ? longestFirst[1] - quiet : 0;
    state.counters[prefix + "add_longest_ms"] = longestAdd - quiet;
    state.counters[prefix + "quiet_p50_ms"] = quiet;
    state.counters[prefix + "quiet_max_ms"] = f.quiet.empty() ? 0 : *std::max_element(f.quiet.begin(), f.quiet.end());
    state.counters[prefix + "saves"] = f.saves;
    state.counters[prefix + "failed"] = static_cast<double>(f.failed);
}

void programSave(benchmark::State& state)
{
    test::ProgramDesktop* d = bench::desktop(state);
    if (!d)
        return;
    const auto oneTurn = [&](const QString& program, Figures& into) { return turn(state, *d, program, into); };
    for (auto _ : state) {
        if (!bench::measureBesideBaseline<Figures>(state, 2, oneTurn, report))
            return;
        state.SetIterationTime(1);
    }
}
BENCHMARK(programSave)->Arg(10'000)->Arg(120'000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
