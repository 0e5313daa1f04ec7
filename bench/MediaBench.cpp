// The media service on a private session bus with a player of our own:
// - how long a track change takes from the player's announcement to the
//   service's published track, and to the answer of the query that follows;
// - how often the process wakes with no player, and with a player playing
//   while the notch is collapsed (the service alone, and with the collapsed
//   notch on screen showing it, whose equaliser moves: its frames are the
//   wake-ups that the service itself does not make).
// Goals: no wake-ups without a player, at most one a second for the service
// while a player plays; a track change published in under 5 ms.
#include "BenchApplication.h"
#include "BenchTempFolder.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/Media/ArtworkLoader.h"
#include "Halvex/Platform/Media/DBusMprisBus.h"
#include "Halvex/Platform/Media/MprisBus.h"
#include "Halvex/Platform/Media/NetworkArtworkLoader.h"
#include "Halvex/Services/Media/FakeMprisPlayer.h"
#include "Halvex/Services/Media/MediaService.h"
#include "Halvex/Views/CollapsedView.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/fakes/FakePlayerApps.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace halvex;

namespace {

using bench::application;

const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");

// A private bus, started once for all benchmarks and ended by its id at exit.
test::SessionBus* bus()
{
    static std::unique_ptr<test::SessionBus> bus = [] {
        application();
        auto made = std::make_unique<test::SessionBus>();
        return made->start() ? std::move(made) : nullptr;
    }();
    return bus.get();
}

struct Service {
    MediaService media;
    explicit Service(test::SessionBus& bus)
        : media(std::make_unique<DBusMprisBus>(bus.connection()), std::make_unique<NetworkArtworkLoader>(),
            std::make_unique<FakePlayerApps>(), Clock::system(), Scheduler::main())
    {
    }
};

// Runs the event loop for `ms` milliseconds and counts how often it went to
// sleep and was woken again; the wake-up that ends the measurement is not counted.
int wakeupsDuring(int ms)
{
    int blocks = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocks; });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return std::max(0, blocks - 1);
}

void settle()
{
    test::waitUntil([] { return false; }, 300);
}

void BM_TrackChangeToPublishedState(benchmark::State& state)
{
    if (!bus())
        return state.SkipWithError("no private session bus");
    test::FakeMprisPlayer player(bus()->address, spotify);
    player.properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
    player.properties.insert(QStringLiteral("Metadata"), test::FakeMprisPlayer::track(QStringLiteral("0"), 1'000'000));
    if (!player.start())
        return state.SkipWithError("the player could not take its name");
    Service service(*bus());
    if (!test::waitUntil([&] { return service.media.track().has_value(); }))
        return state.SkipWithError("the service did not see the player");
    settle();
    int n = 0;
    double toQuery = 0;
    for (auto _ : state) {
        const QString title = QString::number(++n);
        const int asked = player.queries;
        QElapsedTimer clock;
        clock.start();
        player.change(
            { { QStringLiteral("Metadata"), test::FakeMprisPlayer::track(title, 1'000'000 + n * 1'000'000LL) } });
        while (service.media.track()->title != title)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // The query that follows the announcement, answered and applied.
        while (player.queries == asked || service.media.track()->duration != 1 + n)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        toQuery += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["ms_to_query_answer"] = toQuery / static_cast<double>(std::max(n, 1));
}
BENCHMARK(BM_TrackChangeToPublishedState)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The measurement alone, with no service: what the other figures are compared with.
void BM_WakeupsOfTheLoopAlone(benchmark::State& state)
{
    application();
    settle();
    int wakeups = 0;
    for (auto _ : state)
        wakeups += wakeupsDuring(3000);
    state.counters["wakeups_per_s"] = wakeups / 3.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WakeupsOfTheLoopAlone)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WakeupsWithoutPlayer(benchmark::State& state)
{
    if (!bus())
        return state.SkipWithError("no private session bus");
    Service service(*bus());
    settle();
    int wakeups = 0;
    for (auto _ : state)
        wakeups += wakeupsDuring(3000);
    state.counters["wakeups_per_s"] = wakeups / 3.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WakeupsWithoutPlayer)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WakeupsWhilePlayingCollapsed(benchmark::State& state)
{
    if (!bus())
        return state.SkipWithError("no private session bus");
    test::FakeMprisPlayer player(bus()->address, spotify);
    player.properties.insert(QStringLiteral("PlaybackStatus"), QStringLiteral("Playing"));
    player.properties.insert(QStringLiteral("Metadata"), test::FakeMprisPlayer::track(QStringLiteral("Song"), 1e9));
    if (!player.start())
        return state.SkipWithError("the player could not take its name");
    Service service(*bus());
    if (!test::waitUntil([&] { return service.media.isLive(); }))
        return state.SkipWithError("the service did not see the player");
    // With the collapsed notch on screen when asked, fed as the start-up wiring feeds it.
    bench::TempFolder folder;
    Preferences prefs(folder.path() / "prefs.json");
    NotchViewModel vm(prefs, Scheduler::main());
    LiveActivity activity;
    activity.media = [&service] {
        const MediaService& media = service.media;
        return MediaActivity{ media.isPlaying(), media.isLive(), media.artwork() };
    };
    QObject::connect(&service.media, &MediaService::changed, &activity, &LiveActivity::announce);
    std::unique_ptr<CollapsedView> notch;
    if (state.range(0) == 1) {
        vm.setNotchSize({ 190, 32 });
        notch = std::make_unique<CollapsedView>(vm, activity);
        notch->resize(190 + 128, 32);
        notch->show();
        if (notch->shownActivity() != ActivitySlot::music)
            return state.SkipWithError("the collapsed notch does not show the music");
    }
    settle();
    int wakeups = 0;
    for (auto _ : state)
        wakeups += wakeupsDuring(3000);
    state.counters["wakeups_per_s"] = wakeups / 3.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WakeupsWhilePlayingCollapsed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
