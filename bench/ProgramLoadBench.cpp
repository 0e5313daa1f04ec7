// The program users run, measured from outside: `orvane` started on a virtual desktop (Xvfb, openbox, a
// private bus) with a private home, every service on (the MCP endpoint included) and a document of 10,000
// tasks, 365 notes, 2,000 focus sessions and 500 memos; beside it, in the same run, the baselines a piece cannot beat.
//
// - MCP add_task on a fresh connection per request, 1 and 16 clients, against the program and against a
//   do-nothing epoll server (MinimalHttpServer.h) for the same time, taken in turns of one second so that a
//   machine whose load changes meanwhile weighs on both alike; counters: rps of both and their ratio (goals: at
//   least 0.9 with one client, 0.8 with 16), p50/p99 latency, and the CPU time the program's main thread and
//   the whole program spent per request. Each case runs 30 s, so the document grows by tens of thousands of
//   tasks as it would under a busy assistant.
// - Agent hook round trips, back to back, on the program's agent socket beside a socket server in this
//   process that answers at once (PostToolUse, which the program answers without asking the user).
//
// Start-up with the same document is bench/ProgramStartBench's.
//
// Run from the build tree: build/bench/ProgramLoadBench. HALVEX_LOAD_SECONDS shortens each load case (the
// figures that count are taken over 30 s). The MCP endpoint's port (47821) must be free. HALVEX_SERVER_CPUS
// (a list such as "0,1") puts the program's threads and the do-nothing server's on those processors, so that
// the clients (on the processors the benchmark runs on otherwise) do not share them.
#include "MinimalHttpServer.h"
#include "ProgramMcp.h"
#include "ProgramOnDesktop.h"

#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "HalvexCore/Agents/AgentHookClient.h"
#include "HalvexCore/Agents/AgentSocketClient.h"
#include "HalvexCore/Model/DocumentCoding.h"

#include <QDir>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

using namespace halvex;
using Steady = std::chrono::steady_clock;
using bench::desktop;
using bench::mcpPort;
using bench::notchDrawn;
using bench::startToNotch;

namespace {

const std::string addTaskBody
    = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"add_task","arguments":{"text":"Call mom tomorrow at 5pm"}}})";
const std::string hookInput = R"({"session_id":"bench","hook_event_name":"PostToolUse","cwd":"/home/user/project",)"
                              R"("tool_name":"Bash","tool_input":{"command":"npm run test"},"tool_response":{}})";

double loadSeconds()
{
    return qEnvironmentVariableIsSet("HALVEX_LOAD_SECONDS") ? qEnvironmentVariableIntValue("HALVEX_LOAD_SECONDS")
                                                            : 30.0;
}

double percentile(std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
}

struct LoadResult {
    double rps = 0;
    double p50ms = 0;
    double p99ms = 0;
    long failed = 0;
};

// What a run of load took: its requests' latencies in seconds, its failures and its time.
struct LoadSlices {
    std::vector<double> latencies;
    long failed = 0;
    double seconds = 0;

    LoadResult result()
    {
        std::sort(latencies.begin(), latencies.end());
        return { static_cast<double>(latencies.size()) / seconds, percentile(latencies, 0.5) * 1000,
            percentile(latencies, 0.99) * 1000, failed };
    }
};

// `clients` threads each sending `once()` back to back for `seconds`, added to `into`.
void load(int clients, double seconds, const std::function<bool()>& once, LoadSlices& into)
{
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<long> failed{ 0 };
    const auto end
        = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    const auto start = Steady::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (auto now = Steady::now(); now < end; now = Steady::now()) {
                const bool ok = once();
                latencies[static_cast<std::size_t>(c)].push_back(
                    std::chrono::duration<double>(Steady::now() - now).count());
                if (!ok)
                    ++failed;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    into.seconds += std::chrono::duration<double>(Steady::now() - start).count();
    for (auto& own : latencies)
        into.latencies.insert(into.latencies.end(), own.begin(), own.end());
    into.failed += failed.load();
}

LoadResult load(int clients, double seconds, const std::function<bool()>& once)
{
    LoadSlices slices;
    load(clients, seconds, once, slices);
    return slices.result();
}

// The CPU time a thread of this process has used so far.
double threadSeconds(pthread_t thread)
{
    clockid_t clock{};
    timespec now{};
    if (::pthread_getcpuclockid(thread, &clock) != 0 || ::clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// User and system time, in clock ticks, of the process `pid` (or of its thread `tid`).
long long cpuTicks(qint64 pid, qint64 tid = 0)
{
    std::ifstream file(tid ? "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat"
                           : "/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold spaces: state is the first, utime the 12th, stime the 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i >= 11)
            ticks += std::stoll(field);
    }
    return ticks;
}

// The processors HALVEX_SERVER_CPUS names; none when it is not set.
std::optional<cpu_set_t> serverCpus()
{
    if (!qEnvironmentVariableIsSet("HALVEX_SERVER_CPUS"))
        return std::nullopt;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& cpu : qEnvironmentVariable("HALVEX_SERVER_CPUS").split(u','))
        CPU_SET(cpu.toInt(), &set);
    return set;
}

// Puts every thread of the process `pid` on `cpus`.
void pinProcess(qint64 pid, const cpu_set_t& cpus)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(static_cast<pid_t>(tid.toLongLong()), sizeof cpus, &cpus);
}

// The running program with the sample document and its MCP endpoint answering, shared by the load cases.
struct RunningProgram {
    test::ProgramHome home;
    test::Child child;
    bool ready = false;
};

std::unique_ptr<RunningProgram> shared;

RunningProgram* running(benchmark::State& state)
{
    test::ProgramDesktop* d = desktop(state);
    if (!d)
        return nullptr;
    if (!shared) {
        shared = std::make_unique<RunningProgram>();
        bench::prepareProgramHome(shared->home, 10'000, true);
        if (startToNotch(*d, shared->home, shared->child) >= 0) {
            const std::string probe = bench::mcpRequest(mcpPort, addTaskBody);
            shared->ready = test::waitUntil([&] { return bench::oneMcpRequest(mcpPort, probe); }, 20'000);
        }
    }
    if (!shared->ready)
        state.SkipWithError("the program's MCP endpoint never answered (is port 47821 taken?)");
    return shared->ready ? shared.get() : nullptr;
}

void mcpAddTask(benchmark::State& state)
{
    RunningProgram* program = running(state);
    if (!program)
        return;
    const int clients = static_cast<int>(state.range(0));
    bench::MinimalHttpServer minimal;
    const qint64 pid = program->child.process.processId();
    if (const std::optional<cpu_set_t> cpus = serverCpus()) {
        pinProcess(pid, *cpus);
        ::pthread_setaffinity_np(minimal.thread(), sizeof *cpus, &*cpus);
    }
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        const std::string toMinimal = bench::mcpRequest(minimal.port, addTaskBody);
        const std::string toProgram = bench::mcpRequest(mcpPort, addTaskBody);
        LoadSlices baseSlices;
        LoadSlices realSlices;
        long long mainTicks = 0;
        long long allTicks = 0;
        double minimalSeconds = 0;
        for (double left = loadSeconds(); left > 0; left -= 1) {
            const double minimalBefore = threadSeconds(minimal.thread());
            load(
                clients, std::min(left, 1.0), [&] { return bench::oneMcpRequest(minimal.port, toMinimal); },
                baseSlices);
            minimalSeconds += threadSeconds(minimal.thread()) - minimalBefore;
            const long long mainBefore = cpuTicks(pid, pid);
            const long long allBefore = cpuTicks(pid);
            load(
                clients, std::min(left, 1.0), [&] { return bench::oneMcpRequest(mcpPort, toProgram); }, realSlices);
            mainTicks += cpuTicks(pid, pid) - mainBefore;
            allTicks += cpuTicks(pid) - allBefore;
        }
        const double requests = static_cast<double>(realSlices.latencies.size());
        const LoadResult base = baseSlices.result();
        const LoadResult real = realSlices.result();
        state.SetIterationTime(2 * loadSeconds());
        state.counters["program_main_us_per_request"] = static_cast<double>(mainTicks) * tick * 1e6 / requests;
        state.counters["program_cpu_us_per_request"] = static_cast<double>(allTicks) * tick * 1e6 / requests;
        state.counters["minimal_us_per_request"]
            = minimalSeconds * 1e6 / static_cast<double>(baseSlices.latencies.size());
        state.counters["program_rps"] = real.rps;
        state.counters["minimal_rps"] = base.rps;
        state.counters["ratio"] = real.rps / base.rps;
        state.counters["program_p50_ms"] = real.p50ms;
        state.counters["program_p99_ms"] = real.p99ms;
        state.counters["minimal_p99_ms"] = base.p99ms;
        state.counters["failed"] = static_cast<double>(real.failed + base.failed);
    }
}
BENCHMARK(mcpAddTask)->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void agentHookRoundTrip(benchmark::State& state)
{
    RunningProgram* program = running(state);
    if (!program)
        return;
    const auto request = AgentHookClient::envelope("claude", hookInput, AgentHookClient::Terminal{});
    const std::string programSocket = (program->home.path() / "data" / "Orvane" / "agents.sock").string();
    test::ProgramHome baselineHome;
    const std::string baselineSocket = (baselineHome.path() / "data" / "agents.sock").string();
    AgentSocketServer baseline(
        baselineSocket, [](std::string, AgentSocketServer::Reply reply) { reply(R"({"stdout":""})"); });
    baseline.start();
    const auto send = [&](const std::string& path) {
        return AgentSocketClient::send(*request, path, std::chrono::seconds(3)).has_value();
    };
    for (auto _ : state) {
        const LoadResult base = load(1, loadSeconds() / 3, [&] { return send(baselineSocket); });
        const LoadResult real = load(1, loadSeconds() / 3, [&] { return send(programSocket); });
        state.SetIterationTime(2 * loadSeconds() / 3);
        state.counters["program_p50_ms"] = real.p50ms;
        state.counters["program_p99_ms"] = real.p99ms;
        state.counters["baseline_p50_ms"] = base.p50ms;
        state.counters["baseline_p99_ms"] = base.p99ms;
        state.counters["failed"] = static_cast<double>(real.failed + base.failed);
    }
}
BENCHMARK(agentHookRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
