#include "Halvex/Services/Clips/ClipsService.h"

#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeFileDates.h"
#include "support/fakes/ManualQueue.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/Files/FileDates.h"
#include "Halvex/Platform/SerialQueue.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/PipeWatchdog.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QImage>
#include <QThreadPool>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class ClipsServiceTest : public ::testing::Test {
protected:
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    QString folder = QString::fromStdString((home.path() / "shots").string());
    ManualClock clock{ dateFromUnixSeconds(1'750'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeFileDates dates;
    FakeClipboard clipboard;
    // The lister queue of the service makeService() made last.
    ManualQueue* lister = nullptr;

    ClipsServiceTest()
    {
        QDir().mkpath(folder);
        prefs.setString(QStringLiteral("screenshotFolder"), folder);
    }

    std::unique_ptr<ClipsService> makeService()
    {
        auto queue = std::make_unique<ManualQueue>();
        lister = queue.get();
        return std::make_unique<ClipsService>(prefs, dates, clipboard, clock, scheduler, std::move(queue));
    }

    // Runs the listings asked for and takes their results in.
    void listed()
    {
        lister->runAll();
        scheduler.runPosted();
    }

    void scan(ClipsService& service)
    {
        service.scan();
        listed();
    }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }

    // Writes a file whose creation date is `age` before now (none: unreadable).
    QString write(const QString& name, std::optional<std::chrono::seconds> age = 0s)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        if (age)
            dates.dates.insert(path(name), clock.now() - *age);
        return path(name);
    }

    static std::vector<QString> names(const std::vector<Clip>& clips)
    {
        std::vector<QString> out;
        for (const Clip& clip : clips)
            out.push_back(clip.url.fileName());
        return out;
    }
};

TEST_F(ClipsServiceTest, ScanListsTheNewestScreenshotsOfTheLastThreeDays)
{
    write(QStringLiteral("Screenshot from today.png"), 60s);
    write(QStringLiteral("Screenshot CAPS.PNG"), 120s);
    write(QStringLiteral("screenshot lower.png"), 10s);
    write(QStringLiteral(".Screenshot hidden.png"), 10s);
    write(QStringLiteral("Screenshot old.png"), 259'200s);
    write(QStringLiteral("Screenshot almost old.png"), 259'199s);
    write(QStringLiteral("Screen Recording 1.mov"), 30s);
    write(QStringLiteral("Notes.txt"), 5s);
    write(QStringLiteral("Screenshot no date.png"), std::nullopt);
    QDir().mkpath(path(QStringLiteral("Screenshot folder.png")));

    auto service = makeService();
    scan(*service);
    EXPECT_EQ(names(service->clips()),
        (std::vector<QString>{ QStringLiteral("Screen Recording 1.mov"), QStringLiteral("Screenshot from today.png"),
            QStringLiteral("Screenshot CAPS.PNG"), QStringLiteral("Screenshot almost old.png") }));
    EXPECT_EQ(service->clips()[0].url, QUrl::fromLocalFile(path(QStringLiteral("Screen Recording 1.mov"))));
    EXPECT_EQ(service->clips()[0].date, clock.now() - 30s);
    EXPECT_TRUE(ClipsService::isRecording(service->clips()[0]));
    EXPECT_FALSE(ClipsService::isRecording(service->clips()[1]));
    EXPECT_TRUE(service->hasScanned());
    EXPECT_FALSE(service->peek()); // the first scan never peeks
}

TEST_F(ClipsServiceTest, KeepsTwentyFourOfThirty)
{
    for (int i = 0; i < 30; ++i)
        write(QStringLiteral("Screenshot %1.png").arg(i, 2, 10, QLatin1Char('0')), std::chrono::seconds(100 + i));
    auto service = makeService();
    scan(*service);
    ASSERT_EQ(service->clips().size(), 24u);
    EXPECT_EQ(service->clips().front().url.fileName(), QStringLiteral("Screenshot 00.png"));
    EXPECT_EQ(service->clips().back().url.fileName(), QStringLiteral("Screenshot 23.png"));
}

TEST_F(ClipsServiceTest, ANewYoungFilePeeksAndAnOldOneDoesNot)
{
    auto service = makeService();
    scan(*service);
    int listChanges = 0;
    QObject::connect(service.get(), &ClipsService::clipsChanged, [&] { ++listChanges; });

    write(QStringLiteral("Screenshot old.png"), 30s);
    scan(*service);
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(listChanges, 1);

    write(QStringLiteral("Screenshot a.png"), 29s);
    write(QStringLiteral("Screenshot b.png"), 3s);
    scan(*service);
    ASSERT_TRUE(service->peek());
    EXPECT_EQ(service->peek()->url.fileName(), QStringLiteral("Screenshot b.png")); // only the newer one

    service->dismissPeek();
    scan(*service); // both are listed now: nothing new
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(listChanges, 2); // an unchanged list is not announced again
}

TEST_F(ClipsServiceTest, NoPeekWhenTurnedOffInSettings)
{
    prefs.setBool(QStringLiteral("screenshotPeek"), false);
    auto service = makeService();
    scan(*service);
    write(QStringLiteral("Screenshot new.png"), 1s);
    scan(*service);
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(service->clips().size(), 1u);
}

TEST_F(ClipsServiceTest, PeekLifetime)
{
    auto service = makeService();
    scan(*service);
    write(QStringLiteral("Screenshot 1.png"), 0s);
    scan(*service);
    ASSERT_TRUE(service->peek());

    scheduler.advance(4'999ms);
    EXPECT_TRUE(service->peek());
    scheduler.advance(1ms);
    EXPECT_FALSE(service->peek()); // gone 5 s after it came

    // Held for 10 s, then 5 s more after the release.
    write(QStringLiteral("Screenshot 2.png"), 0s);
    scan(*service);
    service->holdPeek(true);
    scheduler.advance(10s);
    EXPECT_TRUE(service->peek());
    service->holdPeek(false);
    scheduler.advance(4'999ms);
    EXPECT_TRUE(service->peek());
    scheduler.advance(1ms);
    EXPECT_FALSE(service->peek());

    // A dismissed peek's old dismissal cannot clear a later one, and a new
    // peek 3 s after an earlier one still stays 5 s.
    write(QStringLiteral("Screenshot 3.png"), 0s);
    scan(*service);
    service->dismissPeek();
    EXPECT_FALSE(service->peek());
    scheduler.advance(3s);
    write(QStringLiteral("Screenshot 4.png"), 0s);
    scan(*service);
    write(QStringLiteral("Screenshot 5.png"), 0s);
    scheduler.advance(3s);
    write(QStringLiteral("Screenshot 6.png"), 0s);
    scan(*service);
    EXPECT_EQ(service->peek()->url.fileName(), QStringLiteral("Screenshot 6.png"));
    scheduler.advance(4'999ms);
    EXPECT_TRUE(service->peek());
    scheduler.advance(1ms);
    EXPECT_FALSE(service->peek());

    service->holdPeek(false); // without a peek: nothing is armed
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ClipsServiceTest, TheWatchSeesAFileWrittenByTheTest)
{
    prefs.setBool(QStringLiteral("clipsEnabled"), true);
    auto service = makeService();
    EXPECT_TRUE(service->enabled());
    // Start-up starts the watch; building the service watches nothing.
    EXPECT_FALSE(service->isWatching());
    service->startWatching();
    listed();
    ASSERT_TRUE(service->isWatching());
    EXPECT_TRUE(service->clips().empty());

    write(QStringLiteral("Screenshot watched.png"), 2s);
    // The folder event schedules the rescan 0.4 s later.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));
    EXPECT_TRUE(service->clips().empty());
    scheduler.advance(400ms);
    listed();
    ASSERT_EQ(service->clips().size(), 1u);
    ASSERT_TRUE(service->peek());
    EXPECT_EQ(service->peek()->url.fileName(), QStringLiteral("Screenshot watched.png"));
}

// The changes of a burst share one rescan: those that come while a rescan
// waits add nothing, those that come while the folder is listed make one more
// rescan after that listing, and so does a scan asked for meanwhile (the
// Clips tab chosen), at once.
TEST_F(ClipsServiceTest, ABurstOfChangesIsOneRescan)
{
    prefs.setBool(QStringLiteral("screenshotPeek"), false); // so that only rescans wait
    auto service = makeService();
    service->startWatching();
    listed();
    ASSERT_TRUE(service->isWatching());
    // A watch of the test's own says when a change has been delivered; the
    // service's watch sees it in the same turn of the event loop.
    QFileSystemWatcher changes({ folder });
    int seen = 0;
    QObject::connect(&changes, &QFileSystemWatcher::directoryChanged, [&] { ++seen; });
    const auto writeOneByOne = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const int before = seen;
            write(QStringLiteral("Screenshot %1.png").arg(i, 2, 10, QLatin1Char('0')), std::chrono::seconds(100 - i));
            ASSERT_TRUE(test::waitUntil([&] { return seen > before; }));
        }
    };

    writeOneByOne(0, 20);
    EXPECT_EQ(scheduler.pendingCount(), 1); // one rescan for twenty changes
    EXPECT_EQ(lister->pending(), 0u);
    scheduler.advance(399ms);
    EXPECT_EQ(lister->pending(), 0u);
    scheduler.advance(1ms);
    EXPECT_EQ(lister->pending(), 1u);

    writeOneByOne(20, 40); // while the folder is listed
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(lister->pending(), 1u);
    listed();
    ASSERT_EQ(service->clips().size(), 24u);
    EXPECT_EQ(service->clips().front().url.fileName(), QStringLiteral("Screenshot 39.png"));
    EXPECT_EQ(scheduler.pendingCount(), 1); // once more, 0.4 s later
    scheduler.advance(400ms);
    EXPECT_EQ(lister->pending(), 1u);
    listed();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(lister->pending(), 0u);

    service->scan();
    service->scan();
    service->scan();
    EXPECT_EQ(lister->pending(), 1u);
    lister->runAll();
    scheduler.runPosted();
    EXPECT_EQ(lister->pending(), 1u); // the one more, at once
    listed();
    EXPECT_EQ(lister->pending(), 0u);
    EXPECT_FALSE(service->isScanning());
}

// A scan changes the list by difference: each clip that leaves it and each
// that joins it is announced at its place, and nothing else moves.
TEST_F(ClipsServiceTest, TheListChangesByDifference)
{
    auto service = makeService();
    QStringList changes;
    int announced = 0;
    QObject::connect(
        service.get(), &ClipsService::clipRemoved, [&](int index) { changes << QStringLiteral("-%1").arg(index); });
    QObject::connect(service.get(), &ClipsService::clipInserted, [&](int index) {
        changes << QStringLiteral("+%1 %2").arg(index).arg(service->clips()[std::size_t(index)].url.fileName());
    });
    QObject::connect(service.get(), &ClipsService::clipsChanged, [&] { ++announced; });
    const auto shot = [](int n) { return QStringLiteral("Screenshot %1.png").arg(n, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < 25; ++i)
        write(shot(i), std::chrono::seconds(100 + i));
    scan(*service);
    ASSERT_EQ(changes.size(), 24);
    EXPECT_EQ(changes.front(), QStringLiteral("+0 Screenshot 00.png"));
    EXPECT_EQ(changes.back(), QStringLiteral("+23 Screenshot 23.png"));

    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList expected;
    };
    const std::vector<Step> steps = {
        { "a new screenshot pushes the oldest out", [&] { write(QStringLiteral("Screenshot new.png"), 1s); },
            { QStringLiteral("-23"), QStringLiteral("+0 Screenshot new.png") } },
        { "one removed lets the next older back in", [&] { QFile::remove(path(shot(5))); },
            { QStringLiteral("-6"), QStringLiteral("+23 Screenshot 23.png") } },
        { "a file given a new date moves", [&] { dates.dates.insert(path(shot(10)), clock.now() - 2s); },
            { QStringLiteral("-10"), QStringLiteral("+1 Screenshot 10.png") } },
        { "nothing changed", [] {}, {} },
    };
    for (const Step& step : steps) {
        changes.clear();
        announced = 0;
        step.change();
        scan(*service);
        EXPECT_EQ(changes, step.expected) << step.what;
        EXPECT_EQ(announced, step.expected.isEmpty() ? 0 : 1) << step.what;
    }
    ASSERT_EQ(service->clips().size(), 24u);
    EXPECT_EQ(service->clips()[0].url.fileName(), QStringLiteral("Screenshot new.png"));
    EXPECT_EQ(service->clips()[1].url.fileName(), shot(10));
    EXPECT_EQ(service->clips()[23].url.fileName(), shot(23));

    // A listing that ends after the service has gone finds nobody to tell.
    service->scan();
    service.reset();
    EXPECT_EQ(scheduler.runPosted(), 1);
}

// Notes, on the main thread, the time between calls that each post the next,
// so that the longest gap is the longest the main thread was held.
class MainThreadProbe {
    using Steady = std::chrono::steady_clock;

public:
    MainThreadProbe() : m_last(Steady::now()) { next(); }

    Steady::duration longestGap() const { return m_longest; }

private:
    void next()
    {
        // A call still queued when the probe goes is dropped with its context.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                const auto now = Steady::now();
                m_longest = std::max(m_longest, now - m_last);
                m_last = now;
                next();
            },
            Qt::QueuedConnection);
    }

    QObject m_context;
    Steady::time_point m_last;
    Steady::duration m_longest{};
};

// Five thousand screenshots moved into the watched folder at once, beside
// entries that must never hold anyone up (a named pipe, a link to a device, a
// socket, a link that loops): the folder is listed on the lister's thread,
// the main thread is never held for long, and the list and the peek end with
// the newest file.
TEST(ClipsServiceBurstTest, FiveThousandScreenshotsAtOnceNeverHoldTheMainThread)
{
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    const QDir folder(QString::fromStdString((home.path() / "shots").string()));
    const QDir staging(QString::fromStdString((home.path() / "staging").string()));
    ASSERT_TRUE(QDir().mkpath(folder.path()) && QDir().mkpath(staging.path()));
    prefs.setString(QStringLiteral("screenshotFolder"), folder.path());

    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("Screenshot pipe.png"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.filePath(QStringLiteral("Screenshot zero.png"))));
    ASSERT_EQ(::symlink("Screenshot loop.png",
                  QFile::encodeName(folder.filePath(QStringLiteral("Screenshot loop.png"))).constData()),
        0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(folder.filePath(QStringLiteral("Screenshot socket.png")));
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    constexpr int burst = 5'000;
    for (int i = 0; i < burst; ++i) {
        QFile file(staging.filePath(QStringLiteral("Screenshot %1.png").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const auto dates = FileDates::system();
    FakeClipboard clipboard;
    ClipsService service(prefs, *dates, clipboard, Clock::system(), Scheduler::main(),
        SerialQueue::thread(QStringLiteral("test.screenshots")));
    service.startWatching();
    ASSERT_TRUE(test::waitUntil([&] { return service.hasScanned(); }));
    ASSERT_TRUE(service.isWatching());

    // The last file is made after every move, so it is the newest of all.
    const QString last = QStringLiteral("Screenshot last.png");
    std::optional<MainThreadProbe> probe(std::in_place);
    std::thread mover([&] {
        for (int i = 0; i < burst; ++i) {
            const QString name = QStringLiteral("Screenshot %1.png").arg(i);
            ::rename(QFile::encodeName(staging.filePath(name)).constData(),
                QFile::encodeName(folder.filePath(name)).constData());
        }
        QFile(folder.filePath(last)).open(QIODevice::WriteOnly);
    });
    const bool settled = test::waitUntil(
        [&] {
            return !service.clips().empty() && service.clips().front().url.fileName() == last && !service.isScanning();
        },
        60'000);
    mover.join();
    const auto longest = probe->longestGap();
    probe.reset();
    ::close(socket);

    EXPECT_LT(longest, 100ms) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    ASSERT_TRUE(settled);
    EXPECT_EQ(service.clips().size(), 24u);
    ASSERT_TRUE(service.peek());
    EXPECT_EQ(service.peek()->url.fileName(), last);
}

TEST_F(ClipsServiceTest, AMissingFolderChangesNothingAndIsNotWatched)
{
    write(QStringLiteral("Screenshot 1.png"), 5s);
    auto service = makeService();
    service->startWatching();
    listed();
    ASSERT_EQ(service->clips().size(), 1u);
    prefs.setString(QStringLiteral("screenshotFolder"), folder + QStringLiteral("/missing"));
    service->startWatching();
    listed();
    EXPECT_EQ(service->clips().size(), 1u);
    EXPECT_FALSE(service->isWatching());
}

TEST_F(ClipsServiceTest, AFolderThatIsNotThereYetIsWatchedForUntilItAppears)
{
    const QString later = folder + QStringLiteral("/not yet/shots");
    prefs.setString(QStringLiteral("screenshotFolder"), later);
    auto service = makeService();
    EXPECT_FALSE(service->folderExists());
    service->startWatching();
    listed();
    EXPECT_FALSE(service->isWatching());
    EXPECT_TRUE(service->clips().empty());

    // The parent comes first: the wait moves one step nearer.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/not yet")));
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(400ms);
    listed();
    EXPECT_FALSE(service->isWatching());

    ASSERT_TRUE(QDir().mkpath(later));
    {
        QFile file(later + QStringLiteral("/Screenshot first.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        dates.dates.insert(file.fileName(), clock.now() - 2s);
    }
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(400ms);
    listed();
    EXPECT_TRUE(service->folderExists());
    EXPECT_TRUE(service->isWatching());
    ASSERT_EQ(service->clips().size(), 1u);
    EXPECT_EQ(service->clips().front().url.fileName(), QStringLiteral("Screenshot first.png"));
}

TEST_F(ClipsServiceTest, TrashMovesTheFileToTheTrashAndRescans)
{
    const QString file = write(QStringLiteral("Screenshot gone.png"), 5s);
    auto service = makeService();
    scan(*service);
    ASSERT_EQ(service->clips().size(), 1u);
    service->trash(service->clips()[0]);
    listed();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(QString::fromStdString((home.path() / "data/Trash/files/Screenshot gone.png").string())));
    EXPECT_TRUE(service->clips().empty());

    // A file already gone: nothing happens beyond the rescan.
    service->trash(Clip{ QUrl::fromLocalFile(file), clock.now() });
    listed();
    EXPECT_TRUE(service->clips().empty());
}

TEST_F(ClipsServiceTest, CopyOffersAnImageOnlyForPictures)
{
    auto service = makeService();
    const QString png = path(QStringLiteral("Screenshot.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png);
    const QString mov = write(QStringLiteral("Screen Recording.mov"));
    const QString broken = write(QStringLiteral("Screenshot broken.png"));
    int copies = 0;
    QObject::connect(service.get(), &ClipsService::copied, [&] { ++copies; });

    service->copy(Clip{ QUrl::fromLocalFile(png), clock.now() });
    ASSERT_TRUE(test::waitUntil([&] { return copies == 1; }));
    EXPECT_EQ(clipboard.files, QList<QUrl>{ QUrl::fromLocalFile(png) });
    EXPECT_EQ(clipboard.image.size(), QSize(8, 8));
    EXPECT_EQ(clipboard.formats().first(), QStringLiteral("application/x-qt-image")); // the picture first

    service->copy(Clip{ QUrl::fromLocalFile(mov), clock.now() });
    EXPECT_EQ(copies, 2); // a recording is never read: at once
    EXPECT_EQ(clipboard.files, QList<QUrl>{ QUrl::fromLocalFile(mov) });
    EXPECT_TRUE(clipboard.image.isNull());

    service->copy(Clip{ QUrl::fromLocalFile(broken), clock.now() });
    ASSERT_TRUE(test::waitUntil([&] { return copies == 3; }));
    EXPECT_EQ(clipboard.files, QList<QUrl>{ QUrl::fromLocalFile(broken) });
    EXPECT_TRUE(clipboard.image.isNull());
}

// Copy on the peek of a named pipe, or of a link to /dev/zero, named like a
// screenshot: the call returns at once while nobody opens the pipe's other
// end, and the clipboard gets the file reference alone.
TEST_F(ClipsServiceTest, CopyOfAPipeOrADeviceNeitherWaitsNorReadsIt)
{
    auto service = makeService();
    const QString fifo = path(QStringLiteral("Screenshot pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = path(QStringLiteral("Screenshot zero.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    int copies = 0;
    QObject::connect(service.get(), &ClipsService::copied, [&] { ++copies; });

    for (const QString& file : { fifo, zero }) {
        test::PipeWatchdog watchdog(QFile::encodeName(fifo).toStdString());
        service->copy(Clip{ QUrl::fromLocalFile(file), clock.now() });
        EXPECT_FALSE(watchdog.rescued()) << file.toStdString(); // the call did not wait for a writer
        const int before = copies;
        ASSERT_TRUE(test::waitUntil([&] { return copies > before; }, 20'000)) << file.toStdString();
        watchdog.returned();
        EXPECT_FALSE(watchdog.rescued()) << file.toStdString(); // nor did the worker
        EXPECT_EQ(clipboard.files, QList<QUrl>{ QUrl::fromLocalFile(file) });
        EXPECT_TRUE(clipboard.image.isNull());
    }
}

// A picture read late never replaces a later copy, nor what another program
// copied meanwhile.
TEST_F(ClipsServiceTest, APictureReadLateReplacesNothingNewer)
{
    auto service = makeService();
    const QString png = path(QStringLiteral("Screenshot.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png);
    const QString mov = write(QStringLiteral("Screen Recording.mov"));

    service->copy(Clip{ QUrl::fromLocalFile(png), clock.now() });
    service->copyReference(Clip{ QUrl::fromLocalFile(mov), clock.now() });
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clipboard.files, QList<QUrl>{ QUrl::fromLocalFile(mov) });

    service->copy(Clip{ QUrl::fromLocalFile(png), clock.now() });
    clipboard.copyText(QStringLiteral("from elsewhere"));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20'000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clipboard.text(), QStringLiteral("from elsewhere"));
    EXPECT_TRUE(clipboard.files.isEmpty());
}

TEST_F(ClipsServiceTest, ScreenshotFolder)
{
    test::ScopedEnvironment env;
    const QString fakeHome = QString::fromStdString((home.path() / "home").string());
    QDir().mkpath(fakeHome + QStringLiteral("/Bilder"));
    env.set("HOME", fakeHome.toUtf8().constData());
    QDir().mkpath(QString::fromStdString((home.path() / "config").string()));
    QFile dirs(QString::fromStdString((home.path() / "config/user-dirs.dirs").string()));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    dirs.close();

    auto service = makeService();
    prefs.setString(QStringLiteral("screenshotFolder"), QStringLiteral("~/Shots"));
    EXPECT_EQ(service->directory(), fakeHome + QStringLiteral("/Shots"));
    prefs.setString(QStringLiteral("screenshotFolder"), QString());
    EXPECT_EQ(service->directory(), fakeHome + QStringLiteral("/Bilder"));
    QDir().mkpath(fakeHome + QStringLiteral("/Bilder/Screenshots"));
    EXPECT_EQ(service->directory(), fakeHome + QStringLiteral("/Bilder/Screenshots"));
    EXPECT_TRUE(ClipsService::systemThumbnailEnabled());
}

} // namespace
} // namespace halvex
