// Cost of the agent hub on the main thread.
//
// FoldAndAnswer: one hook event folded into a hub that knows 50 sessions, and
// its reply (goal: under 50 us).
// FiftySessionsAtTwentyPerSecond/<interval>: 50 agent sessions send events over
// the real socket at 20 per second each for a few seconds; the main thread runs
// the Qt event loop and the hub, which takes requests together within the
// interval in milliseconds (8 is the program's; 0 takes each one alone). Goal:
// the main thread under 5 % busy. Every event names a transcript, so reads are
// due all the time; `reads_on_main` must stay 0.

#include "BenchTempFolder.h"
#include "Halvex/Platform/Agents/AgentHubRuntime.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "HalvexCore/Agents/AgentSocketClient.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace halvex;
using nlohmann::json;

// Made on the first call and kept until the process ends. `argc` and `argv` are static because Qt
// holds on to both for as long as the application object exists.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "AgentHubBench";
    static char* argv[] = { name, nullptr };
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

using bench::TempFolder;

// Drops background work: only the main-thread cost counts.
class NoBackground final : public AgentBackground {
public:
    // The work is never called, so nothing a read would have found comes back to the hub during
    // the measurement.
    void run(std::function<void()>) override { }
};

// Builds one request as the hook client would send it, without a line feed. The session name also
// names the working folder, so "session-7" works in /home/user/projects/session-7 and no two
// sessions share one.
std::string envelope(const std::string& session, const char* event, const std::string& transcript)
{
    json payload{ { "hook_event_name", event }, { "session_id", session }, { "cwd", "/home/user/projects/" + session },
        { "transcript_path", transcript }, { "tool_name", "Bash" },
        { "tool_input", { { "command", "npm run test -- --watch=false" } } } };
    return json{ { "agent", "claude" }, { "payload", payload }, { "terminal", "kitty" }, { "termProgram", "" } }.dump();
}

// Processor time of the calling thread alone; time spent asleep in an event loop does not count.
// Two readings can be subtracted only if the same thread took both.
double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void FoldAndAnswer(benchmark::State& state)
{
    application();
    TempFolder folder;
    Preferences preferences(folder.path() / "preferences.json");
    ManualClock clock(dateFromUnixSeconds(1'800'000'000));
    ManualScheduler scheduler(&clock);
    NoBackground background;
    const auto noDesktop = AgentDesktop::inert();
    // No request source is given (the null argument), because the loop below passes its lines
    // straight to `handle`.
    AgentHub hub({ preferences, clock, scheduler, background, *noDesktop, "/usr/bin/orvane" }, nullptr);
    constexpr int sessions = 50;
    std::vector<std::string> pre;
    std::vector<std::string> post;
    for (int i = 0; i < sessions; ++i) {
        const std::string id = "session-" + std::to_string(i);
        // Each session is introduced before timing starts, so the loop measures events of sessions
        // the hub has already met. The lines are built here too, which keeps the JSON building out
        // of the timed part.
        hub.handle(envelope(id, "UserPromptSubmit", "/nonexistent/t.jsonl"), [](std::string_view) {});
        pre.push_back(envelope(id, "PreToolUse", "/nonexistent/t.jsonl"));
        post.push_back(envelope(id, "PostToolUse", "/nonexistent/t.jsonl"));
    }
    size_t replyBytes = 0;
    int i = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::milliseconds(1));
        // Walks the sessions in pairs of events: i = 0 sends the tool start of session 0, i = 1
        // its end, i = 2 the start of session 1, and i = 99 the end of session 49. At i = 100 it
        // begins again with session 0.
        const auto& line
            = (i & 1) ? post[static_cast<size_t>(i / 2 % sessions)] : pre[static_cast<size_t>(i / 2 % sessions)];
        hub.handle(line, [&](std::string_view bytes) { replyBytes += bytes.size(); });
        ++i;
    }
    // Keeps the optimizer from dropping the sum, and with it the use of the replies.
    benchmark::DoNotOptimize(replyBytes);
    state.counters["sessions"] = static_cast<double>(hub.sessions().size());
}
BENCHMARK(FoldAndAnswer)->Unit(benchmark::kMicrosecond);

// Background reads that note whether they ever run on the main thread.
class CountingBackground final : public AgentBackground {
public:
    CountingBackground() { m_pool.setThreadPriority(QThread::LowPriority); }
    // Queued work counts into this object's members, so the pool has to run dry before they go
    // away.
    ~CountingBackground() override { m_pool.waitForDone(); }
    void run(std::function<void()> work) override
    {
        m_pool.start([this, work = std::move(work)] {
            // Compares with the thread that owns the application object, so `application()` must
            // have been called before any work is queued.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++readsOnMain;
            ++reads;
            work();
        });
    }
    std::atomic<int> reads{ 0 };
    std::atomic<int> readsOnMain{ 0 };

private:
    QThreadPool m_pool;
};

void FiftySessionsAtTwentyPerSecond(benchmark::State& state)
{
    QCoreApplication& app = application();
    constexpr int sessions = 50;
    constexpr int perSecond = 20;
    const auto duration = std::chrono::seconds(3);
    TempFolder folder;
    // A transcript of some size, so that each read does real work.
    const std::filesystem::path transcript = folder.path() / "transcript.jsonl";
    {
        // The block closes the stream, so the whole transcript is on disk before the first read
        // can start.
        std::ofstream out(transcript);
        for (int i = 0; i < 2000; ++i)
            out << R"({"type":"assistant","message":{"content":[{"type":"text","text":"step )" << i
                << R"("}],"usage":{"input_tokens":1200,"output_tokens":300}}})" << '\n';
    }
    for (auto _ : state) {
        Preferences preferences(folder.path() / "preferences.json");
        CountingBackground background;
        const auto noDesktop = AgentDesktop::inert();
        const std::filesystem::path socket = folder.path() / "data" / "agents.sock";
        // Counts the hub's `changed` signals, reported below as announcements. With requests taken
        // together it can be lower than the number of requests.
        int requests = 0;
        double busy = 0;
        {
            // The hub is declared after the preferences and the background it refers to, and its
            // block ends before the read counters are taken. The benchmark's argument becomes the
            // gathering interval.
            AgentHub hub({ preferences, Clock::system(), Scheduler::main(), background, *noDesktop, "/usr/bin/orvane",
                             std::chrono::milliseconds(state.range(0)) },
                AgentHubRuntime::socketRequests(socket));
            QObject::connect(&hub, &AgentHub::changed, &hub, [&] { ++requests; });
            std::atomic<int> answered{ 0 };
            std::atomic<bool> stop{ false };
            std::vector<std::thread> agents;
            const auto start = std::chrono::steady_clock::now();
            for (int s = 0; s < sessions; ++s) {
                agents.emplace_back([&, s] {
                    const std::string id = "session-" + std::to_string(s);
                    // Spreads the first sends evenly over one period: s * 1000 / 50 / 20 is s
                    // milliseconds, so session 7 starts at 7 ms and session 49 at 49 ms. Without
                    // it, all 50 would arrive in one burst every 50 ms.
                    auto next = start + std::chrono::milliseconds(s * 1000 / sessions / perSecond);
                    for (int n = 0; !stop; ++n) {
                        // Waits for a fixed point in time rather than for a fixed pause, so a slow
                        // reply does not push back the sends after it and the rate stays at 20 per
                        // second.
                        std::this_thread::sleep_until(next);
                        next += std::chrono::milliseconds(1000 / perSecond);
                        const char* event = n % 2 ? "PostToolUse" : "PreToolUse";
                        if (AgentSocketClient::send(
                                envelope(id, event, transcript.string()), socket.native(), std::chrono::seconds(3)))
                            ++answered;
                    }
                });
            }
            // Both baselines are read after the threads were started, so starting them does not
            // count as main-thread work.
            const double cpuBefore = threadCpuSeconds();
            const auto wallBefore = std::chrono::steady_clock::now();
            QEventLoop loop;
            QTimer::singleShot(duration, &loop, &QEventLoop::quit);
            loop.exec();
            const double cpu = threadCpuSeconds() - cpuBefore;
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
            // The threads use locals of this block by reference, so they must be joined before it
            // ends.
            stop = true;
            for (auto& agent : agents)
                agent.join();
            // Handles what was queued for the main thread during the joins, while the hub still
            // exists.
            app.processEvents();
            busy = cpu / wall;
            state.counters["answered_per_s"] = answered / wall;
        }
        // For example, 0.15 s of processor time in a window of 3 s gives 5 percent.
        state.counters["main_busy_percent"] = busy * 100;
        state.counters["announcements"] = requests;
        state.counters["transcript_reads"] = background.reads.load();
        state.counters["reads_on_main"] = background.readsOnMain.load();
    }
}
// One iteration is already a full window of 3 s, and wall time is used because the main thread
// sleeps through much of it.
BENCHMARK(FiftySessionsAtTwentyPerSecond)->Arg(0)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
