// The loopback MCP endpoint under load, a fresh connection per request, beside
// the minimal server of MinimalHttpServer.h on a thread of its own: on this
// machine that server is the most any single-threaded endpoint can reach.
// The service runs as in the program, on the Qt main thread; the benchmarks run
// on another thread and their clients on threads of their own.
//
// Counters: rps (requests per second, all clients together), p50/p90/p99_ms
// (latency of one whole request: connect, send, read to the close).
#include "MinimalHttpServer.h"

#include "Halvex/Platform/Secrets/SecretFileStore.h"
#include "Halvex/Platform/Secrets/SecretStore.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Focus/FocusTimer.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

using namespace halvex;
using Steady = std::chrono::steady_clock;

namespace {

const std::string token = "00112233445566778899aabbccddeeff0011223344556677";

std::uint16_t freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

std::string request(std::uint16_t port, const std::string& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string addTaskBody
    = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"add_task","arguments":{"text":"Call mom tomorrow at 5pm"}}})";
const std::string toolsListBody = R"({"jsonrpc":"2.0","id":8,"method":"tools/list"})";

// ---- The service as the program runs it ----

struct NoFocusEffects final : FocusEffects {
    void launchShortcut(const QString&) override { }
    void playCompletionSound() override { }
    void postNotification(const QString&, const QString&) override { }
};

// No secret service; the token in a private file of the benchmark's folder.
class FileOnlySecrets final : public SecretStoreProvider {
public:
    explicit FileOnlySecrets(std::filesystem::path folder) : m_folder(std::move(folder)) { }

    std::unique_ptr<SecretStore> secretService(const QString&, const QString&) override
    {
        return std::make_unique<NoService>();
    }
    std::unique_ptr<SecretStore> privateFile(const QString& name) override
    {
        return std::make_unique<SecretFileStore>(m_folder / name.toStdString());
    }

private:
    struct NoService final : SecretStore {
        void read(Prompting, std::function<void(ReadResult)> done) override { done({ ReadStatus::noService, {}, {} }); }
        void write(const QString&, Prompting, std::function<void(WriteResult)> done) override { done({ false, {} }); }
        void remove(std::function<void(WriteResult)> done) override { done({ false, {} }); }
    };
    std::filesystem::path m_folder;
};

// A calendar the user has not been asked about: list_events answers at once.
class NoCalendar final : public MCPCalendar {
public:
    CalendarAccess status() const override { return CalendarAccess::notDetermined; }
    void reload(std::function<void()> done) override { done(); }
    const std::vector<CalendarEvent>& events() const override { return m_events; }
    std::optional<QString> readError() const override { return std::nullopt; }

private:
    std::vector<CalendarEvent> m_events;
};

struct Service {
    QTemporaryDir folder;
    std::filesystem::path path{ folder.path().toStdString() };
    Preferences preferences{ path / "preferences.json" };
    AppStore store{ halvex::Clock::system(), Scheduler::main(), &Calendar::current, path / "data" };
    NoFocusEffects effects;
    FocusTimer focus{ preferences, effects, halvex::Clock::system(), Scheduler::main() };
    std::unique_ptr<MCPService> mcp;
    std::uint16_t port = freePort();

    Service()
    {
        SecretFileStore(path / "mcp-token")
            .write(QString::fromStdString(token), SecretStore::Prompting::never, [](SecretStore::WriteResult) {});
        preferences.setBool(MCPService::enabledKey, true);
        mcp = std::make_unique<MCPService>(store, focus, std::make_unique<NoCalendar>(),
            MCPService::Environment{ preferences, halvex::Clock::system(), Scheduler::main(), &Calendar::current,
                LoopbackListenerFactory::system(port), std::make_unique<FileOnlySecrets>(path) });
        mcp->startServing();
        if (!mcp->running())
            std::abort();
    }
};

Service* service = nullptr;
bench::MinimalHttpServer* minimal = nullptr;
std::atomic<long> mainThreadWakeups{ 0 };
pthread_t mainThread;

// CPU time a thread has used so far, in seconds.
double cpuSeconds(pthread_t thread)
{
    clockid_t clock;
    pthread_getcpuclockid(thread, &clock);
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One request on a fresh connection; the whole reply, read to the close.
std::size_t oneRequest(std::uint16_t port, const std::string& bytes)
{
    const int fd = bench::connectToLoopback(port);
    if (fd < 0)
        std::abort();
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    char buffer[65536];
    std::size_t total = 0;
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        total += static_cast<std::size_t>(got);
    ::close(fd);
    return total;
}

// What the client threads of one run measured, put together by the last one.
struct Run {
    std::mutex mutex;
    std::condition_variable merged;
    int threadsMerged = 0;
    std::vector<double> latencies;
    Steady::time_point first = Steady::time_point::max();
    Steady::time_point last = Steady::time_point::min();
};

// `server` is the thread that serves: its CPU time per request is reported.
void load(benchmark::State& state, std::uint16_t port, const std::string& bytes, pthread_t server)
{
    // Thread 0 makes the run's record before the timing loop; the loop starts
    // and ends with every thread at a barrier, so the others see it after.
    static Run* run = nullptr;
    pthread_setname_np(pthread_self(), "mcp-client");
    static double serverCpuBefore = 0;
    if (state.thread_index() == 0) {
        run = new Run; // one per run, kept to the end of the process
        serverCpuBefore = cpuSeconds(server);
    }
    std::vector<double> latencies;
    Steady::time_point first{};
    Steady::time_point last{};
    std::size_t replied = 0;
    for (auto _ : state) {
        const auto start = Steady::now();
        if (latencies.empty())
            first = start;
        replied = oneRequest(port, bytes);
        last = Steady::now();
        latencies.push_back(std::chrono::duration<double>(last - start).count());
    }
    if (replied == 0)
        state.SkipWithError("no reply");
    Run* mine = run;
    std::unique_lock lock(mine->mutex);
    mine->latencies.insert(mine->latencies.end(), latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        mine->first = std::min(mine->first, first);
        mine->last = std::max(mine->last, last);
    }
    ++mine->threadsMerged;
    mine->merged.notify_all();
    if (state.thread_index() != 0)
        return;
    mine->merged.wait(lock, [&] { return mine->threadsMerged == state.threads(); });
    const double serverCpu = cpuSeconds(server) - serverCpuBefore;
    std::vector<double>& all = mine->latencies;
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
    state.counters["rps"]
        = static_cast<double>(all.size()) / std::chrono::duration<double>(mine->last - mine->first).count();
    state.counters["p50_ms"] = at(0.50) * 1000;
    state.counters["p90_ms"] = at(0.90) * 1000;
    state.counters["p99_ms"] = at(0.99) * 1000;
    state.counters["reply_bytes"] = static_cast<double>(replied);
    state.counters["server_cpu_us"] = serverCpu * 1e6 / static_cast<double>(all.size());
}

void BM_Minimal(benchmark::State& state)
{
    load(state, minimal->port, request(minimal->port, addTaskBody), minimal->thread());
}

// Starts each run of add_task on an empty document, so the runs measure the
// same work and not a document that grew by every earlier run's tasks.
void emptyDocument()
{
    std::promise<void> done;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            service->store.setData(AppData{});
            done.set_value();
        },
        Qt::QueuedConnection);
    done.get_future().wait();
}

void BM_AddTask(benchmark::State& state)
{
    if (state.thread_index() == 0)
        emptyDocument();
    load(state, service->port, request(service->port, addTaskBody), mainThread);
}

void BM_ToolsList(benchmark::State& state)
{
    load(state, service->port, request(service->port, toolsListBody), mainThread);
}

// The listener alone, no client for a second: wake-ups and CPU time of the main thread.
void BM_IdleListener(benchmark::State& state)
{
    const auto cpu = [] { return cpuSeconds(mainThread); };
    double cpuSeconds = 0;
    long wakeups = 0;
    for (auto _ : state) {
        const long wakeupsBefore = mainThreadWakeups;
        const double cpuBefore = cpu();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wakeups += mainThreadWakeups - wakeupsBefore;
        cpuSeconds += cpu() - cpuBefore;
    }
    state.counters["main_wakeups_per_s"] = static_cast<double>(wakeups) / static_cast<double>(state.iterations());
    state.counters["main_cpu_ms_per_s"] = cpuSeconds * 1000 / static_cast<double>(state.iterations());
}

// Idle first, before any request has left work behind.
BENCHMARK(BM_IdleListener)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimal)->Threads(1)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddTask)->Threads(1)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolsList)->Threads(1)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Minimal)->Threads(16)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddTask)->Threads(16)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolsList)->Threads(16)->UseRealTime()->MinTime(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    mainThread = pthread_self();
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [] { ++mainThreadWakeups; });
    bench::MinimalHttpServer minimalServer;
    Service mcpService;
    minimal = &minimalServer;
    service = &mcpService;
    std::thread runner([&] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    benchmark::Shutdown();
    return 0;
}
