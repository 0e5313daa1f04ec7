// Speed of the coding-agent wire: the hook client `orvane --agent-hook` from
// exec to exit (goals: under 10 ms with no app running, under 15 ms with the
// app answering at once), and socket round trips with 50 concurrent clients
// while 10 permission questions are held (goal: p99 under 5 ms, threads bounded).
//
// With the whole program running (on a virtual desktop of its own, as the
// end-to-end test starts it): hook requests sent back to back, each as soon as
// the last was answered, as an agent runs its hooks one after another (goal:
// p50 at most 1.5 ms, p99 at most 5 ms), by a minimal C client on the
// program's socket; beside it the same client with the requests spaced out,
// and the real hook client back to back.
//
// The hub with many sessions (the whole program again): 500 agent sessions
// start one after another, then send events back to back, and all end; once
// with the panel collapsed and once with it open on the Agents tab (a held
// permission question opens it), each in a program of its own, in the same
// run. Goals with the tab open: p99 at most 5 ms for events of sessions the
// hub knows and at most 10 ms for an event that starts a session; the memory
// taken by the sessions given back once they all ended (`anon_*`: what the
// program allocated; with the panel collapsed, the first sessions also set up
// what the notch keeps for good, about 3 MiB, which a second round does not add to).
//
// The executable is found through $ORVANE_BINARY, else at ../src/Halvex/orvane
// from this benchmark's folder in the build tree.

#include "BenchApplication.h"
#include "BenchTempFolder.h"
#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "HalvexCore/Agents/AgentSocketClient.h"
#include "support/ProgramDesktop.h"

#include <QDeadlineTimer>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace halvex;
using Clock = std::chrono::steady_clock;

const std::string payload = R"({"session_id":"bench","hook_event_name":"PreToolUse","cwd":"/home/user/project",)"
                            R"("tool_name":"Bash","tool_input":{"command":"npm run test"}})";

std::string orvaneBinary()
{
    if (const char* given = std::getenv("ORVANE_BINARY"); given && *given)
        return given;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::filesystem::path self(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
    return (self.parent_path() / ".." / "src" / "Halvex" / "orvane").lexically_normal().string();
}

using bench::TempFolder;

struct Timing {
    double wall = 0; // seconds from spawn to exit
    double cpu = 0; // seconds of CPU the child used (user + system)
};

// Runs the executable with `input` on standard input and XDG_DATA_HOME set.
Timing runOnce(const std::string& program, const std::vector<std::string>& args, const std::string& input,
    const std::filesystem::path& dataHome)
{
    std::signal(SIGPIPE, SIG_IGN); // a program may exit before reading its input
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).starts_with("XDG_DATA_HOME="))
            continue;
        envStrings.emplace_back(*e);
    }
    envStrings.push_back("XDG_DATA_HOME=" + dataHome.string());
    std::vector<char*> env;
    for (auto& s : envStrings)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argStrings{ program };
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0)
        std::abort();
    ::close(in[0]);
    ::close(out[1]);
    [[maybe_unused]] ssize_t written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    char buffer[4096];
    while (::read(out[0], buffer, sizeof buffer) > 0) { }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return { std::chrono::duration<double>(end - start).count(), seconds(usage.ru_utime) + seconds(usage.ru_stime) };
}

void reportPercentiles(benchmark::State& state, std::vector<double> seconds, const char* prefix = "")
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const auto at
        = [&](double q) { return seconds[std::min(seconds.size() - 1, static_cast<size_t>(q * seconds.size()))]; };
    state.counters[std::string(prefix) + "p50_ms"] = at(0.50) * 1000;
    state.counters[std::string(prefix) + "p90_ms"] = at(0.90) * 1000;
    state.counters[std::string(prefix) + "p99_ms"] = at(0.99) * 1000;
}

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

void runSpawns(benchmark::State& state, const std::string& program, const std::vector<std::string>& args,
    const std::filesystem::path& dataHome)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Timing t = runOnce(program, args, payload, dataHome);
        state.SetIterationTime(t.wall);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    reportPercentiles(state, wall);
    reportPercentiles(state, cpu, "cpu_");
}

// For comparison: spawning a program that does nothing.
void BM_SpawnTrue(benchmark::State& state)
{
    TempFolder home;
    runSpawns(state, "/bin/true", {}, home.path());
}
BENCHMARK(BM_SpawnTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_HookClientNoApp(benchmark::State& state)
{
    TempFolder home;
    const std::string binary = orvaneBinary();
    runSpawns(state, binary, { "--agent-hook", "claude" }, home.path());
}
BENCHMARK(BM_HookClientNoApp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_HookClientAppAnswers(benchmark::State& state)
{
    TempFolder home;
    std::filesystem::create_directories(home.path() / "Orvane");
    AgentSocketServer server(home.path() / "Orvane" / "agents.sock",
        [](std::string, AgentSocketServer::Reply reply) { reply(R"({"stdout":""})"); });
    server.start();
    const std::string binary = orvaneBinary();
    runSpawns(state, binary, { "--agent-hook", "claude" }, home.path());
}
BENCHMARK(BM_HookClientAppAnswers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// For comparison: one client at a time.
void BM_SocketRoundTripOneClient(benchmark::State& state)
{
    TempFolder home;
    const auto path = home.path() / "agents.sock";
    AgentSocketServer server(path, [](std::string, AgentSocketServer::Reply reply) { reply(R"({"stdout":""})"); });
    server.start();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!AgentSocketClient::send(payload, path.native(), std::chrono::seconds(3)))
            std::abort();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    reportPercentiles(state, times);
}
BENCHMARK(BM_SocketRoundTripOneClient)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// 10 clients wait on held permission questions while 50 clients make round
// trips as fast as they can; each iteration is one round of 50.
void BM_SocketRoundTrip50Clients10Held(benchmark::State& state)
{
    TempFolder home;
    const auto path = home.path() / "agents.sock";
    std::mutex heldMutex;
    std::condition_variable heldChanged;
    std::vector<AgentSocketServer::Reply> held;
    const int threadsBefore = threadCount();
    AgentSocketServer server(path, [&](std::string request, AgentSocketServer::Reply reply) {
        if (request.find("PermissionRequest") != std::string::npos) {
            std::lock_guard lock(heldMutex);
            held.push_back(std::move(reply));
            heldChanged.notify_all();
            return;
        }
        reply(R"({"stdout":""})");
    });
    server.start();
    const int serverThreads = threadCount() - threadsBefore;

    std::vector<std::thread> askers;
    for (int i = 0; i < 10; ++i) {
        askers.emplace_back([&] {
            AgentSocketClient::send(
                R"({"hook_event_name":"PermissionRequest"})", path.native(), std::chrono::seconds(60));
        });
    }
    {
        std::unique_lock lock(heldMutex);
        heldChanged.wait(lock, [&] { return held.size() == 10; });
    }

    // 50 client threads, each making one round trip per round, all at once.
    constexpr int clientCount = 50;
    std::barrier roundStart(clientCount + 1);
    std::barrier roundEnd(clientCount + 1);
    std::atomic<bool> finished{ false };
    std::vector<std::vector<double>> perClient(clientCount);
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.emplace_back([&, i] {
            for (;;) {
                roundStart.arrive_and_wait();
                if (finished)
                    return;
                const auto start = Clock::now();
                const auto reply = AgentSocketClient::send(payload, path.native(), std::chrono::seconds(3));
                perClient[i].push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (!reply)
                    std::abort();
                roundEnd.arrive_and_wait();
            }
        });
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        roundStart.arrive_and_wait();
        roundEnd.arrive_and_wait();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    finished = true;
    roundStart.arrive_and_wait();
    for (auto& client : clients)
        client.join();
    std::vector<double> times;
    for (const auto& one : perClient)
        times.insert(times.end(), one.begin(), one.end());
    state.counters["server_threads"] = serverThreads;
    reportPercentiles(state, times);

    {
        std::lock_guard lock(heldMutex);
        for (auto& reply : held)
            reply(R"({"stdout":""})");
        held.clear();
    }
    for (auto& asker : askers)
        asker.join();
}
BENCHMARK(BM_SocketRoundTrip50Clients10Held)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// ---- The running program ----

// A hook request as the hook client sends it: one line.
std::string envelopeLine()
{
    return R"({"agent":"claude","terminal":"","termProgram":"","payload":)" + payload + "}\n";
}

// A minimal client in plain C calls: connect, write the line, read up to the
// reply's line feed, close. Answers whether a reply came.
bool cRoundTrip(const char* path, const char* line, size_t length)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    int ok = connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
    size_t sent = 0;
    while (ok && sent < length) {
        const ssize_t n = write(fd, line + sent, length - sent);
        ok = n > 0;
        sent += ok ? static_cast<size_t>(n) : 0;
    }
    int replied = 0;
    char buffer[512];
    while (ok && !replied) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        ok = n > 0;
        replied = ok && memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr;
    }
    close(fd);
    return replied;
}

// The program on a virtual desktop of its own, with a fresh home, started
// once for this benchmark program and ended (by its id) when it ends.
struct RunningProgram {
    test::ProgramDesktop desktop;
    test::ProgramHome home;
    test::Child child;
    std::filesystem::path dataHome;
    std::filesystem::path socket;
};

RunningProgram* runningProgram(benchmark::State& state)
{
    bench::application();
    static std::unique_ptr<RunningProgram> shared;
    static std::string missing;
    if (!shared && missing.empty()) {
        shared = std::make_unique<RunningProgram>();
        const QString program = QString::fromStdString(orvaneBinary());
        missing = shared->desktop.start(program).toStdString();
        if (missing.empty()) {
            // A user who finished the welcome window, so the program starts at once.
            shared->home.setPreferences(QJsonObject{ { QStringLiteral("onboardingDone"), true } });
            shared->dataHome = shared->home.path() / "data";
            shared->socket = shared->dataHome / "Orvane" / "agents.sock";
            if (!shared->child.start(program, {}, shared->home.environment(shared->desktop.env)))
                missing = "the program did not start";
        }
        const std::string line = envelopeLine();
        const QDeadlineTimer deadline(20'000);
        while (missing.empty() && !cRoundTrip(shared->socket.c_str(), line.data(), line.size())) {
            if (deadline.hasExpired() || shared->child.process.state() == QProcess::NotRunning)
                missing = "the program's agent socket did not answer";
            else
                shared->child.process.waitForFinished(20);
        }
    }
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return nullptr;
    }
    return shared.get();
}

void runCRoundTrips(benchmark::State& state, std::chrono::milliseconds spacing)
{
    RunningProgram* program = runningProgram(state);
    if (!program)
        return;
    const std::string line = envelopeLine();
    std::vector<double> times;
    for (auto _ : state) {
        if (spacing.count() > 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(spacing);
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        if (!cRoundTrip(program->socket.c_str(), line.data(), line.size()))
            std::abort();
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    reportPercentiles(state, times);
}

// Each request goes out as soon as the last was answered.
void BM_ProgramRoundTripBackToBack(benchmark::State& state)
{
    runCRoundTrips(state, std::chrono::milliseconds(0));
}
BENCHMARK(BM_ProgramRoundTripBackToBack)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// For comparison: the same requests 20 ms apart, when nothing else is going on.
void BM_ProgramRoundTripSpaced(benchmark::State& state)
{
    runCRoundTrips(state, std::chrono::milliseconds(20));
}
BENCHMARK(BM_ProgramRoundTripSpaced)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// The real hook client, run back to back against the running program.
void BM_HookClientBackToBackProgram(benchmark::State& state)
{
    RunningProgram* program = runningProgram(state);
    if (!program)
        return;
    runSpawns(state, orvaneBinary(), { "--agent-hook", "claude" }, program->dataHome);
}
BENCHMARK(BM_HookClientBackToBackProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// Resident memory of a process in MiB, from /proc: all of it (VmRSS), or
// only what it allocated (RssAnon), without the pages of its program and
// libraries that were read in as they were first used.
double residentMiB(qint64 pid, std::string_view field = "VmRSS:")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stod(line.substr(field.size())) / 1024.0;
    }
    return -1;
}

std::string sessionLine(int session, const char* event)
{
    return R"({"agent":"claude","terminal":"","termProgram":"","payload":{"session_id":"s)" + std::to_string(session)
        + R"(","hook_event_name":")" + event + R"(","cwd":"/home/user/project)" + std::to_string(session)
        + R"(","tool_name":"Bash","tool_input":{"command":"npm run test"}}})" + "\n";
}

// Times one round trip of `line`, in seconds; aborts when no reply comes.
double timedRoundTrip(const std::filesystem::path& socket, const std::string& line)
{
    const auto start = Clock::now();
    if (!cRoundTrip(socket.c_str(), line.data(), line.size()))
        std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Arg 0: the panel collapsed; 1: the panel open on the Agents tab.
void BM_ProgramFiveHundredSessions(benchmark::State& state)
{
    bench::application();
    const bool tabOpen = state.range(0) == 1;
    test::ProgramDesktop desktop;
    test::ProgramHome home;
    test::Child child;
    const QString program = QString::fromStdString(orvaneBinary());
    if (const QString missing = desktop.start(program); !missing.isEmpty()) {
        state.SkipWithError(missing.toStdString().c_str());
        return;
    }
    home.setPreferences(
        QJsonObject{ { QStringLiteral("onboardingDone"), true }, { QStringLiteral("agentsAskInNotch"), tabOpen } });
    const std::filesystem::path socket = home.path() / "data" / "Orvane" / "agents.sock";
    if (!child.start(program, {}, home.environment(desktop.env))) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string ping = envelopeLine();
    const QDeadlineTimer deadline(20'000);
    while (!cRoundTrip(socket.c_str(), ping.data(), ping.size())) {
        if (deadline.hasExpired() || child.process.state() == QProcess::NotRunning) {
            state.SkipWithError("the program's agent socket did not answer");
            return;
        }
        child.process.waitForFinished(20);
    }
    // The question that keeps the panel open on the Agents tab; its client
    // waits for an answer that never comes, and leaves when the program ends.
    std::thread asker;
    if (tabOpen) {
        asker = std::thread([socket] {
            const std::string line = sessionLine(-1, "PermissionRequest");
            cRoundTrip(socket.c_str(), line.data(), line.size());
        });
        child.process.waitForFinished(1000); // the panel opens and lays out the tab
    }
    const qint64 pid = child.process.processId();
    constexpr int sessions = 500;
    constexpr int rounds = 6;
    std::vector<double> starting;
    std::vector<double> known;
    double before = 0;
    double peak = 0;
    double after = 0;
    double anonBefore = 0;
    double anonPeak = 0;
    double anonAfter = 0;
    for (auto _ : state) {
        before = residentMiB(pid);
        anonBefore = residentMiB(pid, "RssAnon:");
        for (int i = 0; i < sessions; ++i)
            starting.push_back(timedRoundTrip(socket, sessionLine(i, "SessionStart")));
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < sessions; ++i)
                known.push_back(timedRoundTrip(socket, sessionLine(i, round % 2 ? "PostToolUse" : "PreToolUse")));
        }
        peak = residentMiB(pid);
        anonPeak = residentMiB(pid, "RssAnon:");
        for (int i = 0; i < sessions; ++i)
            known.push_back(timedRoundTrip(socket, sessionLine(i, "SessionEnd")));
        child.process.waitForFinished(2000); // the views let go of what the sessions held
        after = residentMiB(pid);
        anonAfter = residentMiB(pid, "RssAnon:");
    }
    reportPercentiles(state, starting, "new_");
    reportPercentiles(state, known, "known_");
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["rss_after_MiB"] = after;
    state.counters["anon_before_MiB"] = anonBefore;
    state.counters["anon_peak_MiB"] = anonPeak;
    state.counters["anon_after_MiB"] = anonAfter;
    child.stop();
    if (asker.joinable())
        asker.join();
}
BENCHMARK(BM_ProgramFiveHundredSessions)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
