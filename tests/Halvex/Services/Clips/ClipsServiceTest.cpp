#include "Halvex/Services/Clips/ClipsService.h"

#include "support/fakes/FakeClipboard.h"
#include "support/fakes/FakeFileDates.h"

#include "Halvex/Platform/DesktopSession.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/PipeWatchdog.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThreadPool>

#include <sys/stat.h>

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

    ClipsServiceTest()
    {
        QDir().mkpath(folder);
        prefs.setString(QStringLiteral("screenshotFolder"), folder);
    }

    std::unique_ptr<ClipsService> makeService()
    {
        return std::make_unique<ClipsService>(prefs, dates, clipboard, clock, scheduler);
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
    service->scan();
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
    service->scan();
    ASSERT_EQ(service->clips().size(), 24u);
    EXPECT_EQ(service->clips().front().url.fileName(), QStringLiteral("Screenshot 00.png"));
    EXPECT_EQ(service->clips().back().url.fileName(), QStringLiteral("Screenshot 23.png"));
}

TEST_F(ClipsServiceTest, ANewYoungFilePeeksAndAnOldOneDoesNot)
{
    auto service = makeService();
    service->scan();
    int listChanges = 0;
    QObject::connect(service.get(), &ClipsService::clipsChanged, [&] { ++listChanges; });

    write(QStringLiteral("Screenshot old.png"), 30s);
    service->scan();
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(listChanges, 1);

    write(QStringLiteral("Screenshot a.png"), 29s);
    write(QStringLiteral("Screenshot b.png"), 3s);
    service->scan();
    ASSERT_TRUE(service->peek());
    EXPECT_EQ(service->peek()->url.fileName(), QStringLiteral("Screenshot b.png")); // only the newer one

    service->dismissPeek();
    service->scan(); // both are listed now: nothing new
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(listChanges, 2); // an unchanged list is not announced again
}

TEST_F(ClipsServiceTest, NoPeekWhenTurnedOffInSettings)
{
    prefs.setBool(QStringLiteral("screenshotPeek"), false);
    auto service = makeService();
    service->scan();
    write(QStringLiteral("Screenshot new.png"), 1s);
    service->scan();
    EXPECT_FALSE(service->peek());
    EXPECT_EQ(service->clips().size(), 1u);
}

TEST_F(ClipsServiceTest, PeekLifetime)
{
    auto service = makeService();
    service->scan();
    write(QStringLiteral("Screenshot 1.png"), 0s);
    service->scan();
    ASSERT_TRUE(service->peek());

    scheduler.advance(4'999ms);
    EXPECT_TRUE(service->peek());
    scheduler.advance(1ms);
    EXPECT_FALSE(service->peek()); // gone 5 s after it came

    // Held for 10 s, then 5 s more after the release.
    write(QStringLiteral("Screenshot 2.png"), 0s);
    service->scan();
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
    service->scan();
    service->dismissPeek();
    EXPECT_FALSE(service->peek());
    scheduler.advance(3s);
    write(QStringLiteral("Screenshot 4.png"), 0s);
    service->scan();
    write(QStringLiteral("Screenshot 5.png"), 0s);
    scheduler.advance(3s);
    write(QStringLiteral("Screenshot 6.png"), 0s);
    service->scan();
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
    ASSERT_TRUE(service->isWatching());
    EXPECT_TRUE(service->clips().empty());

    write(QStringLiteral("Screenshot watched.png"), 2s);
    // The folder event schedules the rescan 0.4 s later.
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));
    EXPECT_TRUE(service->clips().empty());
    scheduler.advance(400ms);
    ASSERT_EQ(service->clips().size(), 1u);
    ASSERT_TRUE(service->peek());
    EXPECT_EQ(service->peek()->url.fileName(), QStringLiteral("Screenshot watched.png"));
}

TEST_F(ClipsServiceTest, AMissingFolderChangesNothingAndIsNotWatched)
{
    write(QStringLiteral("Screenshot 1.png"), 5s);
    auto service = makeService();
    service->startWatching();
    ASSERT_EQ(service->clips().size(), 1u);
    prefs.setString(QStringLiteral("screenshotFolder"), folder + QStringLiteral("/missing"));
    service->startWatching();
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
    EXPECT_FALSE(service->isWatching());
    EXPECT_TRUE(service->clips().empty());

    // The parent comes first: the wait moves one step nearer.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/not yet")));
    ASSERT_TRUE(test::waitUntil([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(400ms);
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
    EXPECT_TRUE(service->folderExists());
    EXPECT_TRUE(service->isWatching());
    ASSERT_EQ(service->clips().size(), 1u);
    EXPECT_EQ(service->clips().front().url.fileName(), QStringLiteral("Screenshot first.png"));
}

TEST_F(ClipsServiceTest, TrashMovesTheFileToTheTrashAndRescans)
{
    const QString file = write(QStringLiteral("Screenshot gone.png"), 5s);
    auto service = makeService();
    service->scan();
    ASSERT_EQ(service->clips().size(), 1u);
    service->trash(service->clips()[0]);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(QString::fromStdString((home.path() / "data/Trash/files/Screenshot gone.png").string())));
    EXPECT_TRUE(service->clips().empty());

    // A file already gone: nothing happens beyond the rescan.
    service->trash(Clip{ QUrl::fromLocalFile(file), clock.now() });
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
