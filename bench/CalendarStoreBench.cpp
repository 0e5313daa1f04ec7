// Against a private Evolution Data Server (started once, on a session bus of its
// own): reloading 1,000 events of two weeks through the calendar service, with
// the longest time the main thread was kept busy meanwhile, without and with
// the Calendar tab open (and the tab's own part of each reload); and pushing
// 1,000 changed tasks to the reminders list in one batch.
#include "BenchApplication.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/Calendar/CalendarApp.h"
#include "Halvex/Platform/Calendar/CalendarStoreEds.h"
#include "Halvex/Platform/Desktop/UrlOpener.h"
#include "Halvex/Platform/EdsSession.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Calendar/CalendarTabView.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Preferences.h"

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <thread>

#include <pthread.h>
#include <time.h>

using namespace halvex;

namespace {

// Returns the widget application, not a bare core one, because one of the benchmarks below shows a
// real tab.
QCoreApplication& application()
{
    return bench::application();
}

// A fixed zone and locale, so that days begin at the same moments on whatever machine runs this.
const Calendar berlin = Calendar::make("Europe/Berlin", "en_US");
// 8:00 in Berlin on 3 March 2025, which is 7:00 UTC. The two weeks from here end before summer
// time begins, so adding 86400 seconds keeps the local hour.
const Date monday = *berlin.date(2025, 3, 3, 8, 0);
constexpr int eventCount = 1000;

// The data server with 1,000 events in "Personal" over the two weeks from Monday.
struct Session {
    test::EdsSession eds;
    // Empty means that the server is running and filled. Each benchmark looks at it first and
    // skips itself with this text otherwise.
    QString problem;

    Session()
    {
        // Every benchmark here starts by asking for the session, so this call also ensures that
        // the application exists before they use event loops, timers or widgets.
        application();
        if (!eds.start()) {
            problem = eds.problem;
            return;
        }
        GError* error = nullptr;
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
        if (!registry) {
            problem = QString::fromUtf8(error->message);
            g_clear_error(&error);
            return;
        }
        ESource* source = e_source_registry_ref_builtin_calendar(registry);
        // The -1 asks not to wait for the backend to reach its connected state. The client holds
        // what it needs of the source, so the reference to the source is released right after,
        // whether or not the connection succeeded.
        EClient* client
            = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error);
        g_object_unref(source);
        if (!client) {
            problem = QString::fromUtf8(error->message);
            g_clear_error(&error);
            g_object_unref(registry);
            return;
        }
        GSList* components = nullptr;
        // The remainder picks the day and the quotient the slot, 7 minutes apart. Event 15 falls
        // on day 1, slot 1: Tuesday at 9:07. The last slot, 71, starts at 17:17.
        for (int i = 0; i < eventCount; ++i) {
            // 14 days, 9:00 to 18:00, about 71 a day, every tenth with a meeting link.
            const qint64 start = unixSeconds(monday) + (i % 14) * 86400 + 3600 + (i / 14) * 420;
            // The times are written in UTC, marked by the Z, so no time zone component is needed:
            // event 15 runs from 20250304T080700Z to 20250304T083700Z. The number in the UID keeps
            // the events distinct within the calendar.
            const QByteArray text
                = QStringLiteral("BEGIN:VEVENT\r\nUID:bench-%1\r\nDTSTAMP:20250301T000000Z\r\n"
                                 "DTSTART:%2\r\nDTEND:%3\r\nSUMMARY:Meeting number %1\r\n%4"
                                 "END:VEVENT\r\n")
                      .arg(i)
                      .arg(QDateTime::fromSecsSinceEpoch(start, QTimeZone::utc())
                               .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                      .arg(QDateTime::fromSecsSinceEpoch(start + 1800, QTimeZone::utc())
                               .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                      .arg(i % 10 == 0 ? QStringLiteral("LOCATION:https://zoom.us/j/%1\r\n").arg(i) : QString())
                      .toUtf8();
            components = g_slist_append(components, i_cal_component_new_from_string(text.constData()));
        }
        // All events go over in one call. A failure is only noted, without returning, so that the
        // list, the client and the registry below are released either way.
        if (!e_cal_client_create_objects_sync(
                E_CAL_CLIENT(client), components, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error)) {
            problem = QString::fromUtf8(error->message);
            g_clear_error(&error);
        }
        g_slist_free_full(components, g_object_unref);
        g_object_unref(client);
        g_object_unref(registry);
    }
};

// Built by the first benchmark that asks and shared by the later ones. A failed start is kept as
// well: it is not tried again, and each benchmark reports the same problem.
Session& session()
{
    static Session s;
    return s;
}

// How long the main thread keeps work handed to it waiting, while the probe
// lives: a thread of its own hands it a no-op every 0.2 ms and waits until it
// ran. The wall time of that wait counts the machine's load too; the main
// thread's own processor time during it is the time it was kept busy.
class BlockProbe {
public:
    // Must run on the main thread: it takes that thread's processor clock, which the probe thread
    // can then read, and `m_target` belongs to the thread that creates it, so the no-ops run
    // there.
    BlockProbe()
    {
        pthread_getcpuclockid(pthread_self(), &m_mainClock);
        m_thread = std::thread([this] { run(); });
    }
    // By now the main thread is here and not in its event loop, so a no-op may still be queued,
    // pointing at a promise that is gone once the probe thread ends. It never runs, because
    // nothing handles events between the join and the destruction of `m_target`, which discards
    // it.
    ~BlockProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    void measure(bool on) { m_measuring = on; }
    // The longest single probe since the probe was made, not a sum or a mean: 2,500,000 ns reads
    // as 2.5.
    double longestBusyMs() const { return static_cast<double>(m_longestBusy) / 1e6; }
    double longestWaitMs() const { return static_cast<double>(m_longestWait) / 1e6; }

private:
    std::int64_t mainCpu() const
    {
        timespec t{};
        clock_gettime(m_mainClock, &t);
        return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    void run()
    {
        while (!m_stop) {
            std::promise<void> ran;
            std::future<void> done = ran.get_future();
            const bool counted = m_measuring; // only probes handed over while measuring
            const auto start = std::chrono::steady_clock::now();
            // Both clocks are read before the handover, so work the main thread is already in the
            // middle of counts from this moment.
            const std::int64_t cpuStart = mainCpu();
            // Queued, so the no-op has to wait its turn behind what the main thread is doing; a
            // direct call would run on the probe's own thread and measure nothing.
            QMetaObject::invokeMethod(
                &m_target, [&ran] { ran.set_value(); }, Qt::QueuedConnection);
            // Waits in slices of 50 ms to notice a stop. Waiting without a limit would hang the
            // join in the destructor when the main thread no longer runs its loop.
            while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                if (m_stop)
                    return; // the main thread no longer runs its loop
            }
            const std::int64_t busy = mainCpu() - cpuStart;
            const std::int64_t wait = std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
            // Measuring must be on at the handover and again at the end, so a probe that began in
            // the setup or finished after the measured part is left out. If the main thread works
            // for 3 ms and is kept off the processor for 2 ms, busy is 3 ms and wait is 5 ms.
            if (counted && m_measuring) {
                // Only this thread writes the two maxima, so reading and then storing loses no
                // update; they are atomic for the main thread that reads them.
                m_longestBusy = std::max<std::int64_t>(m_longestBusy, busy);
                m_longestWait = std::max<std::int64_t>(m_longestWait, wait);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    QObject m_target;
    clockid_t m_mainClock{};
    std::atomic<bool> m_stop{ false };
    std::atomic<bool> m_measuring{ false };
    std::atomic<std::int64_t> m_longestBusy{ 0 };
    std::atomic<std::int64_t> m_longestWait{ 0 };
    std::thread m_thread;
};

// Runs the event loop until `done` answers true, looking every millisecond
// (never spinning, so that the loop's idle work runs too).
void runUntil(const std::function<bool()>& done)
{
    // There is no time limit, so `done` has to become true at some point; callers that can fail
    // include the error in their condition. A result is noticed up to about a millisecond late,
    // which is part of the measured time.
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    // Checked once before entering, since a condition that already holds needs no loop.
    if (!done())
        loop.exec();
}

void BM_ReloadThousandEvents(benchmark::State& state)
{
    Session& s = session();
    if (!s.problem.isEmpty()) {
        state.SkipWithError(s.problem.toUtf8().constData());
        return;
    }
    QTemporaryDir folder;
    Preferences prefs{ std::filesystem::path(folder.path().toStdString()) / "prefs.json" };
    prefs.setBool(CalendarService::consentKey, true);
    ManualClock clock{ monday };
    // The store, the calendar application, the preferences and the clock are handed over by
    // reference, so they are declared before the service and outlive it.
    auto store = EdsStores::events([] { return berlin; });
    const auto calendarApp = CalendarApp::system();
    CalendarService service(*store, *calendarApp, prefs, clock, [] { return berlin; });
    bool first = false;
    service.reload([&] { first = true; });
    runUntil([&] { return first; }); // connected once, outside the measure

    BlockProbe probe;
    for (auto _ : state) {
        // The callback writes to this local, which holds because the iteration does not end before
        // the callback has run.
        bool done = false;
        probe.measure(true);
        service.reload([&] { done = true; });
        runUntil([&] { return done; });
        probe.measure(false);
    }
    state.counters["events"] = static_cast<double>(service.events().size());
    state.counters["main_busy_ms"] = probe.longestBusyMs();
    state.counters["main_wait_ms"] = probe.longestWaitMs();
}
// Wall time, because the main thread mostly waits while the data server, a process of its own,
// does its part.
BENCHMARK(BM_ReloadThousandEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The same reloads with the Calendar tab open over the service; "tab_ms" is the
// longest processor time the tab took to follow one reload.
void BM_ReloadThousandEventsWithTheTabOpen(benchmark::State& state)
{
    Session& s = session();
    if (!s.problem.isEmpty()) {
        state.SkipWithError(s.problem.toUtf8().constData());
        return;
    }
    QTemporaryDir folder;
    const std::filesystem::path path = folder.path().toStdString();
    Preferences prefs{ path / "prefs.json" };
    prefs.setBool(CalendarService::consentKey, true);
    ManualClock clock{ monday };
    ManualScheduler scheduler{ &clock };
    // Everything of the platform is inert except the calendar events, which come from the real
    // data server.
    PlatformProviders platform = PlatformProviders::inert();
    platform.calendarEvents = EdsStores::events([] { return berlin; });
    Services services{ ServiceEnvironment{ prefs, clock, scheduler, [] { return berlin; }, path / "data", nullptr,
        UrlOpener::desktop(), std::nullopt, QStringLiteral("bench"), std::move(platform) } };
    CalendarService& service = services.calendar();
    NotchViewModel vm{ prefs, scheduler };
    QWidget host;
    ViewEnvironment::setTheme(&host, Theme::all().front());
    host.resize(640, 360);
    // Set before showing, so that the host counts as visible and is laid out without a window
    // appearing.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();

    // The tab's part: from just before its own handler of an announcement to just after it.
    std::int64_t announced = 0;
    std::int64_t longestTab = 0;
    bool measuring = false;
    // Qt calls slots in the order they were connected. This one must therefore be connected before
    // the tab is built, and the one that takes the difference after it; otherwise the tab's
    // handler falls outside the two readings. Work the tab puts off to a later turn of the loop is
    // not in this time.
    QObject::connect(&service, &CalendarService::changed, [&] { announced = threadCpuNs(); });
    // Declared after its parent, so it is destroyed first and takes itself out of the host, which
    // would otherwise try to delete an object on the stack.
    CalendarTabView tab(ViewContext(vm, services), &host);
    tab.resize(host.size());
    tab.show();
    QObject::connect(&service, &CalendarService::changed, [&] {
        if (measuring)
            longestTab = std::max(longestTab, threadCpuNs() - announced);
    });
    bool first = false;
    service.reload([&] { first = true; });
    runUntil([&] { return first; });
    // The count after the first load is subtracted at the end, so "rebuilds" shows only those
    // caused by the measured reloads; 0 means the tab kept its rows.
    const int builds = tab.rebuildCount();

    BlockProbe probe;
    for (auto _ : state) {
        bool done = false;
        probe.measure(true);
        measuring = true;
        service.reload([&] { done = true; });
        runUntil([&] { return done; });
        measuring = false;
        probe.measure(false);
    }
    state.counters["events"] = static_cast<double>(service.events().size());
    state.counters["rows_built"] = static_cast<double>(tab.rows().size());
    state.counters["rebuilds"] = tab.rebuildCount() - builds;
    state.counters["tab_ms"] = static_cast<double>(longestTab) / 1e6;
    state.counters["main_busy_ms"] = probe.longestBusyMs();
    state.counters["main_wait_ms"] = probe.longestWaitMs();
}
BENCHMARK(BM_ReloadThousandEventsWithTheTabOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PushThousandChangedTasks(benchmark::State& state)
{
    Session& s = session();
    if (!s.problem.isEmpty()) {
        state.SkipWithError(s.problem.toUtf8().constData());
        return;
    }
    QTemporaryDir folder;
    const std::filesystem::path path = folder.path().toStdString();
    Preferences prefs{ path / "prefs.json" };
    // Both settings are in place before the sync is built further down.
    prefs.setBool(RemindersSync::consentKey, true);
    prefs.setBool(RemindersSync::enabledKey, true);
    ManualClock clock{ monday };
    ManualScheduler scheduler{ &clock };
    AppStore app(
        clock, scheduler, [] { return berlin; }, path / "data");
    app.mutate([&](AppData& data) {
        for (int i = 0; i < 1000; ++i) {
            TaskItem t;
            t.id = QUuid::createUuid();
            t.title = QStringLiteral("Task %1").arg(i);
            // Spreads the due times over 300 different hours, from Monday 8:00 to 12 days and 11
            // hours later, after which they repeat.
            t.due = monday + std::chrono::hours(i % 300);
            t.hasTime = true;
            t.remind = i % 2 == 0;
            data.tasks.push_back(t);
        }
    });
    auto store = EdsStores::reminders();
    RemindersSync sync(app, *store, prefs, scheduler, [] { return berlin; });
    // An error ends the wait too, since the map would then perhaps never reach 1000 links.
    runUntil([&] { return sync.links().map.size() == 1000 || sync.lastError(); }); // created once
    if (sync.lastError()) {
        state.SkipWithError(sync.lastError()->toUtf8().constData());
        return;
    }
    BlockProbe probe;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // The round number gives every task a title it did not have before, so all 1,000 differ
        // from what was last pushed. This change is made before the probe measures, but it is part
        // of the iteration's time.
        app.mutate([&](AppData& data) {
            for (TaskItem& t : data.tasks)
                t.title = QStringLiteral("Task renamed %1").arg(round);
        });
        // True once the fingerprint recorded for each task matches the task as it is now. It stops
        // at the first one that does not, which keeps the check short while the batch is still
        // under way.
        const auto pushed = [&] {
            for (const TaskItem& t : app.data().tasks) {
                const auto entry = sync.links().pushed.find(Reminders::taskKey(t.id));
                if (entry == sync.links().pushed.end()
                    || entry->second != Reminders::fingerprint(t, Reminders::fingerprintSeed()))
                    return false;
            }
            return true;
        };
        probe.measure(true);
        // Time here moves by hand, so the pause before a push is skipped and not waited out. The
        // probe is already measuring, so the work this call sets off is counted.
        scheduler.advance(RemindersSync::pushDelay);
        runUntil([&] { return pushed() || sync.lastError().has_value(); });
        probe.measure(false);
    }
    state.counters["tasks"] = 1000;
    state.counters["main_busy_ms"] = probe.longestBusyMs();
    state.counters["main_wait_ms"] = probe.longestWaitMs();
}
BENCHMARK(BM_PushThousandChangedTasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
