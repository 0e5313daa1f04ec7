/*
 * Runs `AppStore` on a temporary folder and checks what it keeps in memory, what it writes to
 * `data.json` and which alerts it re-plans. Clock and scheduler are moved by hand, so a delayed
 * save or retry comes due when a test moves time, while the writing itself happens on another
 * thread that `advance` waits for. Most tests change the document through the store, move time,
 * and read the file back directly or through a second store. Helpers make the folder refuse bytes
 * or hold a flush. The last group holds back the reading of the document, to check what happens to
 * changes made before it is in.
 */
#include "Halvex/Services/AppStore.h"
#include "Halvex/Platform/Process/DataFolderLock.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Model/DocumentCoding.h"
#include "HalvexCore/Model/VoiceNoteFormat.h"
#include "support/Dates.h"
#include "support/FileModes.h"
#include "support/HeldReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace halvex;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using test::utc;

using halvex::test::modeOf;

std::string readBytes(const std::filesystem::path& p)
{
    return FileIO::readFile(p).bytes;
}

// Makes missing parent folders, so a test can lay out files before a store has created the data
// folder. The stream is a temporary and closes at the end of its statement, so the bytes can be
// read back on return. An existing file is truncated, and a link is followed.
void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Records every call the store makes to keep due alerts in step.
class FakeDueAlerts final : public DueAlerts {
public:
    // One recorded call. For a cancel the task is left default-made, so tests look at `task` only
    // after a sync.
    struct Call {
        bool cancel = false;
        QUuid id;
        TaskItem task; // the task as it was handed over (sync only)
    };
    // Keeps a copy, so the record shows the task as it was at this call even if the store changes
    // it later.
    void sync(const TaskItem& task) override { calls.push_back({ false, task.id, task }); }
    void cancel(const QUuid& id) override { calls.push_back({ true, id, {} }); }

    // An id that is not in `names` comes out as an empty name, such as "sync ", so tests that
    // compare summaries register their ids first.
    std::vector<std::string> summary() const
    {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back((c.cancel ? "cancel " : "sync ") + names.value(c.id).toStdString());
        return out;
    }

    std::vector<Call> calls;
    QHash<QUuid, QString> names; // readable names for ids in summaries
};

TaskItem makeTask(const char* title, std::optional<Date> due, bool hasTime, Date createdAt)
{
    // `hasTime` is passed twice: the second time it fills the reminder flag, so a timed task
    // starts with its reminder on and an untimed one with it off.
    return { QUuid::createUuid(), QString::fromUtf8(title), due, hasTime, false, std::nullopt, createdAt, hasTime, {} };
}

// A data folder that takes no more bytes: a tiny tmpfs filled up where the test
// may mount one (as root), else a folder without write permission. The folder
// takes bytes again after release().
class FullFolder {
public:
    explicit FullFolder(const std::filesystem::path& folder) : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        // Mounting needs the rights of root. The new file system hides whatever the folder held
        // before, so a document saved earlier is out of sight until the unmount.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0) {
            m_mounted = true;
            fill();
            return;
        }
        ::chmod(folder.c_str(), 0500);
        // Root may write in spite of the 0500 mode. The folder then refuses nothing, `usable()` is
        // false, and the test skips itself.
        m_readOnly = ::access(folder.c_str(), W_OK) != 0;
    }
    ~FullFolder()
    {
        // Detaching works even while something still has a file open there. Without the unmount
        // the temporary folder could not be cleared away.
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
        else
            ::chmod(m_folder.c_str(), 0700);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool usable() const { return m_mounted || m_readOnly; }
    void fill()
    {
        // Without the mount there is nothing to fill up, and taking the write permission away has
        // the same effect on a save.
        if (!m_mounted) {
            ::chmod(m_folder.c_str(), 0500);
            return;
        }
        std::ofstream filler(m_folder / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after each block makes a full disk show in the stream's state, which ends the
        // loop at the next write. At 64k, no more than 16 blocks of 4096 bytes fit.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    void release()
    {
        if (m_mounted)
            std::filesystem::remove(m_folder / "filler");
        else
            ::chmod(m_folder.c_str(), 0700);
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    bool m_readOnly = false;
};

// Members are built in the order written, and later ones use earlier ones: the scheduler takes the
// clock, `folder` comes from `home`, `file` from `folder`. Stores hold on to the clock, scheduler
// and alerts, so tests keep them as locals, which go before the fixture does.
class AppStoreTest : public ::testing::Test {
protected:
    // Friday 14 March 2025, 10:00 UTC.
    ManualClock clock{ utc(2025, 3, 14, 10) };
    ManualScheduler scheduler{ &clock };
    Calendar calendar = Calendar::make("UTC");
    FakeDueAlerts alerts;
    test::TempHome home;
    std::filesystem::path folder = home.path() / "data" / "Orvane";
    std::filesystem::path file = folder / "data.json";
    // Guarded pointers: one turns null when its store is destroyed, so `advance` can pass over
    // stores a test has already dropped.
    std::vector<QPointer<AppStore>> made;

    std::unique_ptr<AppStore> makeStore()
    {
        // The calendar goes in as a function that reads the member, so a test switches time zones
        // by assigning `calendar`.
        auto store = std::make_unique<AppStore>(
            clock, scheduler, [this] { return calendar; }, folder, alerts);
        made.emplace_back(store.get());
        return store;
    }

    // Moves time on, and lets every save handed over meanwhile end.
    void advance(milliseconds by)
    {
        // Moving time only hands the document over to the writing thread. Without the wait that
        // follows, a test that looks at the file could be ahead of the write.
        scheduler.advance(by);
        for (const QPointer<AppStore>& store : made) {
            if (store)
                store->waitForSaves();
        }
    }

    // A store whose document holds these tasks, with no save pending and no alert recorded.
    std::unique_ptr<AppStore> storeWith(std::vector<TaskItem> tasks)
    {
        AppData data;
        data.tasks = std::move(tasks);
        // Registers the titles, so that `summary()` can name these tasks. When two tasks share an
        // id, the title of the later one stays.
        for (const TaskItem& t : data.tasks)
            alerts.names.insert(t.id, t.title);
        // The document is written before the store exists, so the tasks arrive by loading. Adding
        // them through the store would leave a save pending and alerts recorded.
        writeBytes(file, *encodeDocument(data));
        auto store = makeStore();
        EXPECT_EQ(store->data(), data);
        return store;
    }

    // Counts whatever waits in the scheduler, whichever store put it there. Tests that loop over
    // cases therefore let time pass at the end of each case.
    bool saveIsPending() const { return scheduler.pendingCount() > 0; }
};

} // namespace

// ---- Saving ----

TEST_F(AppStoreTest, ChangesWithinHalfASecondAreWrittenOnceHalfASecondAfterTheLast)
{
    // The second change, at 300 ms, moves the save from 500 ms to 800 ms. The steps stop at 799
    // ms, where the file must be missing, and at 800 ms, where it must be there.
    auto store = makeStore();
    store->setNote(QStringLiteral("one"), clock.now());
    advance(300ms);
    store->setNote(QStringLiteral("two"), clock.now());
    advance(499ms);
    EXPECT_FALSE(std::filesystem::exists(file)); // 0.8 s after the first change: nothing yet
    advance(1ms);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(decodeDocument(readBytes(file))->notes.at(QStringLiteral("2025-03-14")), QStringLiteral("two"));

    // That was the only write: nothing recreates the file later.
    std::filesystem::remove(file);
    advance(10s);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A steady stream of changes (an MCP client adding a task every 0.3 s) used to
// push the one delayed save back for ever.
TEST_F(AppStoreTest, ASteadyStreamOfChangesIsWrittenWithinTwoSecondsOfTheFirst)
{
    auto store = makeStore();
    int changes = 0;
    // Two streams: the second one's wait starts at its own first change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const milliseconds start = scheduler.elapsed();
        std::optional<milliseconds> writtenAfter;
        // Changes come every 300 ms, so the half-second delay never runs out by itself; a write
        // within these five seconds can only come from the limit on the wait.
        while (scheduler.elapsed() - start < 5s) {
            store->setNote(QStringLiteral("change %1").arg(++changes), clock.now());
            for (int step = 0; step < 3; ++step) { // 0.3 s in steps of 0.1 s
                advance(100ms);
                // Looking every 100 ms fixes the moment of the write to within one step, which is
                // why the bounds below allow that much under `longestSaveWait`.
                if (!writtenAfter && std::filesystem::exists(file))
                    writtenAfter = scheduler.elapsed() - start;
            }
        }
        ASSERT_TRUE(writtenAfter.has_value()) << "never written while the changes went on";
        EXPECT_LE(*writtenAfter, AppStore::longestSaveWait);
        EXPECT_GT(*writtenAfter, AppStore::longestSaveWait - 100ms); // one write per pause, not per change
        // The stream stops: the last change is written half a second later.
        advance(AppStore::saveDelay);
        EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("change %1").arg(changes));
        // With the file left in place, the second round would take it for its own first write.
        std::filesystem::remove(file);
    }
}

// Holds every flush of a save until the test lets it go, and notes a flush
// made on the test's own thread, which would mean the main thread waits for the disk.
class HeldFlushes {
public:
    HeldFlushes()
    {
        // The pointer is set before the hook is installed, because `flush` uses it as soon as a
        // save calls it.
        s_self = this;
        FileIO::hooks::syncDescriptor = &HeldFlushes::flush;
    }
    ~HeldFlushes()
    {
        // Held threads are let go before the hook and the pointer are cleared; a thread left
        // waiting would never finish its save.
        release();
        FileIO::hooks::syncDescriptor = nullptr;
        s_self = nullptr;
    }
    HeldFlushes(const HeldFlushes&) = delete;
    HeldFlushes& operator=(const HeldFlushes&) = delete;

    // Waits until a flush is held on another thread.
    void waitForHeldFlush()
    {
        std::unique_lock lock(m_mutex);
        // The count only goes up, so a flush that was held before this call is seen as well and no
        // wake-up can be missed.
        m_changed.wait(lock, [this] { return m_held > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int onTestThread() const { return m_onTestThread; }
    int fileFlushes() const { return m_fileFlushes; }

private:
    static int flush(int fd)
    {
        HeldFlushes& self = *s_self;
        // Tells files from folders: only regular files are counted in `m_fileFlushes`, so a flush
        // of the folder does not pass for another save.
        struct stat st { };
        ::fstat(fd, &st);
        std::unique_lock lock(self.m_mutex);
        if (S_ISREG(st.st_mode))
            ++self.m_fileFlushes;
        // A flush on the test's own thread is counted but not held. `release()` comes from that
        // same thread, so holding it here would stop the test for good.
        if (std::this_thread::get_id() == self.m_testThread) {
            ++self.m_onTestThread;
            return ::fsync(fd);
        }
        ++self.m_held;
        self.m_changed.notify_all();
        // Waiting gives the mutex up, so the test can look at the state and release. Once
        // `m_released` is set it stays set, and later flushes go straight through.
        self.m_changed.wait(lock, [&] { return self.m_released; });
        return ::fsync(fd);
    }

    // The hook is a plain function without an argument for its owner, so the object in use is
    // found here. That allows one `HeldFlushes` at a time.
    static inline HeldFlushes* s_self = nullptr;
    // Taken when the object is made, so it has to be made on the thread the test runs on.
    std::thread::id m_testThread = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_released = false;
    int m_onTestThread = 0;
    int m_fileFlushes = 0;
};

// A large document used to hold the panel for over half a second at every save.
TEST_F(AppStoreTest, SavesAreWrittenOffTheMainThreadInOrder)
{
    auto store = makeStore();
    // Declared after the store and so destroyed before it: on an early return the held flush is
    // let go before the store's destructor has to finish its save.
    HeldFlushes flushes;
    store->setNote(QStringLiteral("one"), clock.now());
    // The scheduler is moved directly here. The fixture's `advance` would also wait for the save,
    // which cannot end while its flush is held.
    scheduler.advance(AppStore::saveDelay); // hands the document over and returns
    EXPECT_EQ(flushes.onTestThread(), 0);
    // With the flush already done on this thread, none may ever be held on another, and the wait
    // below would not end.
    if (flushes.onTestThread() > 0)
        return;
    flushes.waitForHeldFlush(); // the first save is stuck in the disk
    EXPECT_TRUE(store->hasUnsavedChanges());

    // Newer copies queue behind it; the newest replaces the one still waiting.
    store->setNote(QStringLiteral("two"), clock.now());
    // While "one" is being written, "two" takes the waiting place, and half a second later "three"
    // takes it over. Two files are flushed for three changes.
    scheduler.advance(AppStore::saveDelay);
    store->setNote(QStringLiteral("three"), clock.now());
    scheduler.advance(AppStore::saveDelay);
    flushes.release();
    store->waitForSaves();
    EXPECT_EQ(flushes.onTestThread(), 0);
    EXPECT_EQ(flushes.fileFlushes(), 2); // "one", then "three"; "two" was never written
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("three"));
}

TEST_F(AppStoreTest, AStoreThatGoesFinishesTheSaveItHandedOver)
{
    auto store = makeStore();
    store->setNote(QStringLiteral("last words"), clock.now());
    scheduler.advance(AppStore::saveDelay); // no wait for the outcome
    // The save was handed over but not waited for. The destructor has to see it through, or the
    // note would be lost.
    store.reset();
    scheduler.runPosted(); // the saver's word finds no store and does nothing
    EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("last words"));
}

TEST_F(AppStoreTest, AChangeJustBeforeQuittingIsWrittenOnceAtQuit)
{
    auto store = makeStore();
    store->setNote(QStringLiteral("late"), clock.now());
    advance(300ms);
    // Comes 200 ms before the delayed save is due and takes its place. Removing the file
    // afterwards shows that no second write follows.
    store->saveNow(); // at quit
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(decodeDocument(readBytes(file))->notes.at(QStringLiteral("2025-03-14")), QStringLiteral("late"));
    std::filesystem::remove(file);
    advance(10s);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AppStoreTest, ThePendingSaveDoesNotKeepTheStoreAlive)
{
    auto store = makeStore();
    store->setNote(QStringLiteral("x"), clock.now());
    // The delay has not run out, so nothing was handed over yet. Dropping the store then drops the
    // change as well, in contrast to a save that is already with the writing thread.
    store.reset();
    advance(1s);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AppStoreTest, EveryAssignmentIsAnnouncedBeforeAndAfterAndSchedulesASave)
{
    auto store = makeStore();
    std::vector<std::string> events;
    // At this signal `data()` still gives the old document, while `dataChanged` carries the new
    // one. The number of sessions in each entry shows which of the two a listener saw.
    QObject::connect(store.get(), &AppStore::dataAboutToChange,
        [&] { events.push_back("before:" + std::to_string(store->data().focusSessions.size())); });
    QObject::connect(store.get(), &AppStore::dataChanged,
        [&](const AppData& value) { events.push_back("after:" + std::to_string(value.focusSessions.size())); });

    store->logFocus({ clock.now(), 60, QStringLiteral("a") });
    EXPECT_EQ(events, (std::vector<std::string>{ "before:0", "after:1" }));
    EXPECT_TRUE(saveIsPending());

    // An unchanged value is announced and saved all the same.
    advance(1s);
    // The first save has run by now, so the pending save seen below belongs to the unchanged value
    // alone.
    events.clear();
    store->setData(store->data());
    EXPECT_EQ(events, (std::vector<std::string>{ "before:1", "after:1" }));
    EXPECT_TRUE(saveIsPending());

    // A direct change of one part, as a view's binding makes it.
    events.clear();
    store->mutate([](AppData& d) { d.focusSessions.clear(); });
    EXPECT_EQ(events, (std::vector<std::string>{ "before:1", "after:0" }));
}

// ---- Loading ----

TEST_F(AppStoreTest, FirstRunCreatesAPrivateFolderAndWritesOnlyAfterAChange)
{
    // Not even the parent folder is there, so the store has to make two levels.
    ASSERT_FALSE(std::filesystem::exists(home.path() / "data"));
    auto store = makeStore();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(store->data(), AppData{});
    EXPECT_TRUE(store->lastError().isEmpty());
    EXPECT_FALSE(saveIsPending());
    // Longer than any save delay, so a save planned at the start would have shown up by now.
    advance(10s);
    EXPECT_FALSE(std::filesystem::exists(file));

    store->logFocus({ clock.now(), 60, QString() });
    advance(500ms);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(AppStoreTest, AnExistingFolderOthersMayEnterIsNarrowedToTheUser)
{
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    auto store = makeStore();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(store->lastError().isEmpty());
}

// A data folder that cannot be used used to go unmentioned until the first save.
TEST_F(AppStoreTest, ADataFolderThatCannotBeUsedIsToldFromTheStart)
{
    // Puts a regular file at the folder's own path, so the folder can neither be made nor entered.
    // This also holds for root.
    writeBytes(folder, "a file where the folder belongs");
    auto store = makeStore();
    ASSERT_TRUE(store->saveProblem().has_value());
    EXPECT_TRUE(store->saveProblem()->contains(QString::fromStdString(folder.string())))
        << store->saveProblem()->toStdString();
    EXPECT_TRUE(store->saveProblem()->contains(QStringLiteral("Not a directory")))
        << store->saveProblem()->toStdString();

    store->setNote(QStringLiteral("kept in memory"), clock.now());
    advance(AppStore::longestSaveWait);
    store->saveNow();
    // Neither the delayed save nor `saveNow()` got through, so the change has to count as unsaved
    // still.
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_EQ(readBytes(folder), "a file where the folder belongs");
}

TEST_F(AppStoreTest, LoadsTheDocumentQuietly)
{
    AppData data;
    data.notes[QStringLiteral("2025-03-13")] = QStringLiteral("yesterday");
    data.focusSessions.push_back({ utc(2025, 3, 13, 8), 1500, QStringLiteral("report") });
    writeBytes(file, *encodeDocument(data));
    const std::string before = readBytes(file);

    auto store = makeStore();
    EXPECT_EQ(store->data(), data);
    // Loading must not pass for a change: no save is planned, no alert is planned again, and the
    // bytes on disk stay the same.
    EXPECT_FALSE(saveIsPending());
    EXPECT_TRUE(alerts.calls.empty());
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(AppStoreTest, AnUndecodableFileIsMovedAsideUnderTheCurrentSeconds)
{
    writeBytes(file, "Standup at ten");
    // The name uses whole seconds, so the 750 ms are cut off rather than rounded up:
    // 1741946742.750 gives 1741946742.
    clock.set(utc(2025, 3, 14, 10, 5, 42) + 750ms); // 1741946742.750
    auto store = makeStore();
    const auto aside = folder / "data.unreadable-1741946742.json";
    EXPECT_EQ(store->data(), AppData{});
    EXPECT_TRUE(store->lastError().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(readBytes(aside), "Standup at ten");

    store->setNote(QStringLiteral("fresh"), clock.now());
    advance(500ms);
    EXPECT_TRUE(decodeDocument(readBytes(file)));
    EXPECT_EQ(readBytes(aside), "Standup at ten"); // never read or touched again

    store.reset();
    // The next store reads the new document at the usual name; the file set aside beside it plays
    // no part.
    auto next = makeStore();
    EXPECT_EQ(next->note(clock.now()), QStringLiteral("fresh"));
}

TEST_F(AppStoreTest, AFileThatCannotBeReadOrMovedAsideIsNeverOverwritten)
{
    // Every case also fails for root, which the permission bits would not stop.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> checkUntouched;
    };
    // Declared outside the table because two lambdas of the last case share it by reference:
    // `prepare` fills it in and `checkUntouched` reads it.
    std::filesystem::path earlier; // the set-aside name for the clock's seconds
    const Case cases[] = {
        { "data.json is a folder",
            [&] {
                std::filesystem::create_directories(file);
                writeBytes(file / "keep", "mine");
            },
            [&] {
                EXPECT_TRUE(std::filesystem::is_directory(file));
                EXPECT_EQ(readBytes(file / "keep"), "mine");
            } },
        { "data.json is a symbolic link loop",
            [&] {
                std::filesystem::create_directories(folder);
                // The link names itself, so following it never reaches a file and the system
                // reports a loop.
                std::filesystem::create_symlink("data.json", file);
            },
            [&] {
                EXPECT_TRUE(std::filesystem::is_symlink(file));
                EXPECT_EQ(std::filesystem::read_symlink(file), "data.json");
            } },
        // Opening a named pipe would wait for a writer for ever, and reading
        // /dev/zero never ends: neither is opened.
        { "data.json is a named pipe",
            [&] {
                std::filesystem::create_directories(folder);
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            },
            [&] { EXPECT_TRUE(std::filesystem::is_fifo(file)); } },
        { "data.json is a device",
            [&] {
                std::filesystem::create_directories(folder);
                std::filesystem::create_symlink("/dev/zero", file);
            },
            [&] { EXPECT_EQ(std::filesystem::read_symlink(file), "/dev/zero"); } },
        { "the set-aside name is taken",
            [&] {
                writeBytes(file, "not a document");
                earlier = folder / ("data.unreadable-" + std::to_string(unixSeconds(clock.now())) + ".json");
                writeBytes(earlier, "an earlier one");
            },
            [&] {
                EXPECT_EQ(readBytes(file), "not a document");
                EXPECT_EQ(readBytes(earlier), "an earlier one");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its folder from nothing, so the leftovers of the case before do not
        // count as entries below.
        std::filesystem::remove_all(folder);
        c.prepare();

        auto store = makeStore();
        EXPECT_TRUE(store->lastError().contains(QString::fromStdString(file.string())))
            << store->lastError().toStdString();
        EXPECT_EQ(store->data(), AppData{});

        // Changes stay in memory but are never written over the file.
        store->setNote(QStringLiteral("new"), clock.now());
        advance(1s);
        // Both ways of saving are tried, the delayed one and the one at quit, since either could
        // overwrite the file.
        store->saveNow();
        EXPECT_EQ(store->note(clock.now()), QStringLiteral("new"));
        c.checkUntouched();
        // One entry is `data.json` itself. The case with the taken name has the earlier file as
        // well, which makes two; a temporary file left behind would raise the count.
        const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
        EXPECT_EQ(entries, c.name == std::string("the set-aside name is taken") ? 2 : 1); // no stray temporary file
    }
}

TEST_F(AppStoreTest, TheReasonIsTheReadsOwn)
{
    std::filesystem::create_directories(file);
    // If the message were built from a leftover `errno`, it would speak of a full disk rather than
    // of the folder that stands in the file's place.
    errno = ENOSPC; // a leftover from something else
    auto store = makeStore();
    EXPECT_TRUE(store->lastError().contains(QStringLiteral("(Is a directory)"))) << store->lastError().toStdString();
}

TEST_F(AppStoreTest, TemporaryFilesOfAKilledSaveAreRemovedAtStart)
{
    auto first = makeStore();
    first->setNote(QStringLiteral("kept"), clock.now());
    first->saveNow();
    first.reset();
    // Both names have the form `.data.json.` plus six characters, one with half a document and one
    // empty. `notes.txt` does not fit that form and has to survive.
    writeBytes(folder / ".data.json.Ab3dE9", "half a docu");
    writeBytes(folder / ".data.json.zz0000", "");
    writeBytes(folder / "notes.txt", "not ours to remove");

    auto store = makeStore();
    EXPECT_EQ(store->note(clock.now()), QStringLiteral("kept"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".data.json.Ab3dE9"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".data.json.zz0000"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}

// Losing the user's edits without a word used to be the outcome of a save
// that failed.
TEST_F(AppStoreTest, AFailedSaveIsReportedOnceAndRetriedUntilItWorks)
{
    auto store = makeStore();
    store->setNote(QStringLiteral("before"), clock.now());
    // A first save works before the folder is made to refuse, so the failure that follows is a
    // change from a working state.
    store->saveNow();
    FullFolder full(folder);
    if (!full.usable())
        GTEST_SKIP() << "no way to make a folder refuse writes here";
    std::vector<QString> failures;
    QObject::connect(store.get(), &AppStore::saveFailed, [&](const QString& reason) { failures.push_back(reason); });

    store->setNote(QStringLiteral("typed while the disk was full"), clock.now());
    advance(AppStore::saveDelay);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(store->isSaveFailing());
    EXPECT_TRUE(store->lastError().contains(QString::fromStdString(file.string()))) << store->lastError().toStdString();
    // The two messages match the two ways `FullFolder` refuses bytes: a full file system, or a
    // folder without write permission.
    EXPECT_TRUE(store->lastError().contains(QStringLiteral("No space left on device"))
        || store->lastError().contains(QStringLiteral("Permission denied")))
        << store->lastError().toStdString();

    // The next change tries again, and so does the timer; the user is told only once.
    store->setNote(QStringLiteral("typed again"), clock.now());
    // This failure follows a new change, the next one the retry timer. Neither sends the signal
    // again, because the store was failing already.
    advance(AppStore::saveDelay);
    advance(AppStore::retryDelay);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(store->isSaveFailing());

    // Room again: the next retry writes the document and clears the error.
    full.release();
    advance(AppStore::retryDelay);
    EXPECT_FALSE(store->isSaveFailing());
    EXPECT_TRUE(store->lastError().isEmpty());
    // The retry writes the newest document and not the one that failed first, so "typed again" is
    // what a fresh store reads.
    EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("typed again"));
    EXPECT_EQ(scheduler.pendingCount(), 0); // no more retries

    // Failing again is told again; quitting tries once more.
    full.fill();
    store->setNote(QStringLiteral("typed before quitting"), clock.now());
    advance(AppStore::saveDelay);
    // The save that worked in between ended the first run of failures, so this one is announced as
    // new.
    EXPECT_EQ(failures.size(), 2u);
    full.release();
    store->saveNow();
    EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("typed before quitting"));
}

TEST_F(AppStoreTest, ADataFolderTakenAwayIsMadeAgainAtTheNextSave)
{
    auto store = makeStore();
    store->setNote(QStringLiteral("one"), clock.now());
    store->saveNow();
    // The store is still running and was not told. Its next save has to make the folder again,
    // with the private mode, before it can write.
    std::filesystem::remove_all(folder);
    store->setNote(QStringLiteral("two"), clock.now());
    advance(AppStore::saveDelay);
    EXPECT_TRUE(store->lastError().isEmpty());
    EXPECT_EQ(makeStore()->note(clock.now()), QStringLiteral("two"));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(AppStoreTest, ADocumentThatCannotBeEncodedWritesNothing)
{
    auto store = makeStore();
    store->logFocus({ clock.now(), 1, QString() });
    store->saveNow();
    const std::string saved = readBytes(file);
    store->mutate([](AppData& d) {
        // JSON has no number for infinity, so this memo makes the whole document impossible to
        // encode. The save then stops before it touches the file, and the earlier version stays
        // byte for byte.
        d.voiceMemos.push_back({ QUuid::createUuid(), QStringLiteral("2025-03-14"), QStringLiteral("m.m4a"),
            std::numeric_limits<double>::infinity(), QString(), Date{} });
    });
    store->saveNow();
    EXPECT_EQ(readBytes(file), saved);
}

// ---- The data folder changed from outside ----

namespace {

std::vector<std::string> titlesIn(const std::filesystem::path& p)
{
    std::vector<std::string> titles;
    // A file that does not decode gives an empty list, so a comparison with expected titles fails
    // instead of stopping the run.
    if (const auto document = decodeDocument(readBytes(p))) {
        for (const TaskItem& t : document->tasks)
            titles.push_back(t.title.toStdString());
    }
    return titles;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The order of a directory listing is not fixed, so the names are sorted before tests compare
    // them.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A second program used to take a data folder removed and made anew under a
// running one, which then wrote its acknowledged changes where the other read
// nothing of them, and the other wrote over them as it quit.
TEST_F(AppStoreTest, AFolderRemovedUnderARunningStoreIsLockedAgainBeforeAnythingIsWrittenThere)
{
    DataFolderLock held(folder);
    ASSERT_EQ(held.status(), DataFolderLock::Status::taken);
    auto store = makeStore();
    // Without this call the store knows of no lock. With it, the store can see before a save
    // whether the folder is still the one that was locked.
    store->holdFolderLock(held);
    store->addTask(QStringLiteral("A1"));
    advance(AppStore::saveDelay);

    // The lock file goes with the folder. The next save must lock the new folder first and write
    // afterwards, or another program could take the lock in between.
    std::filesystem::remove_all(folder);
    store->addTask(QStringLiteral("A2"));
    advance(AppStore::saveDelay);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Asks for the lock as another program would. Being refused shows that the running store holds
    // the new folder's lock and not merely the removed one's.
    const DataFolderLock second(folder);
    EXPECT_EQ(second.status(), DataFolderLock::Status::heldElsewhere);

    store->addTask(QStringLiteral("A3"));
    store->saveNow();
    EXPECT_TRUE(store->lastError().isEmpty()) << store->lastError().toStdString();
    EXPECT_EQ(titlesIn(file), (std::vector<std::string>{ "A1", "A2", "A3" }));
}

// The other order: a second program locked the folder made anew before the
// running one saved again. The running one then writes nothing there, says
// why, and keeps its changes for the rescue file at quit.
TEST_F(AppStoreTest, AStoreWhoseFolderAnotherProgramTookOverSavesNothingMoreAndSaysWhy)
{
    DataFolderLock held(folder);
    auto store = makeStore();
    store->holdFolderLock(held);
    store->addTask(QStringLiteral("A1"));
    store->saveNow();

    std::filesystem::remove_all(folder);
    // Here the other side is first: it makes and locks the new folder before the running store
    // saves again.
    const DataFolderLock other(folder);
    ASSERT_EQ(other.status(), DataFolderLock::Status::taken);
    auto otherStore = makeStore();
    otherStore->addTask(QStringLiteral("B1"));
    otherStore->saveNow();
    const std::string theirs = readBytes(file);

    store->addTask(QStringLiteral("A2"));
    advance(AppStore::saveDelay);
    store->addTask(QStringLiteral("A3"));
    store->saveNow();
    EXPECT_EQ(readBytes(file), theirs);
    // Their document and lock are all there is: the refused store left no temporary file and set
    // nothing aside.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{ "data.json", "data.lock" }));
    ASSERT_TRUE(store->saveProblem());
    EXPECT_TRUE(store->saveProblem()->contains(QStringLiteral("another Orvane")))
        << store->saveProblem()->toStdString();
    EXPECT_TRUE(store->hasUnsavedChanges());
    // The lock belongs to another program now, so the store plans no retry, unlike after a full
    // disk.
    EXPECT_EQ(scheduler.pendingCount(), 0); // no retries either
}

// Quitting used to write the document whether or not anything had changed,
// over whatever another program had written meanwhile.
TEST_F(AppStoreTest, AStoreThatChangedNothingWritesNothingAtQuit)
{
    AppData onDisk;
    onDisk.tasks.push_back(makeTask("read at start", std::nullopt, false, clock.now()));
    writeBytes(file, *encodeDocument(onDisk));
    // Both stores read the same file at the start. Only `other` changes it afterwards, so `idle`
    // holds an outdated copy that must not reach the disk.
    auto idle = makeStore();
    auto other = makeStore();
    other->addTask(QStringLiteral("written by another"));
    other->saveNow();
    const std::string theirs = readBytes(file);
    idle->saveNow();
    EXPECT_EQ(readBytes(file), theirs);

    // Nor does one whose changes are all on disk already.
    other->saveNow();
    // With the file gone, any write would bring it back. The second `saveNow()` has nothing new to
    // save, so the folder stays empty.
    std::filesystem::remove(file);
    other->saveNow();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

// A link put in data.json's place used to be followed, and its target
// overwritten; an edit by hand was replaced without a word.
TEST_F(AppStoreTest, AVersionChangedFromOutsideIsSetAsideBeforeTheNextSaveAndNamed)
{
    const auto outside = home.path() / "outside.txt";
    const std::string outsideBytes = "an outside file, never a document\n";
    // Filled by the change of the "edited by hand" case and compared in its check; both capture it
    // by reference.
    std::string edited;
    struct Case {
        const char* name;
        std::function<void()> change;
        // What the set-aside version must be; none: nothing is set aside.
        std::function<void(const std::filesystem::path& aside)> check;
    };
    const Case cases[] = {
        { "swapped for a link",
            [&] {
                std::filesystem::remove(file);
                std::filesystem::create_symlink(outside, file);
            },
            [&](const std::filesystem::path& aside) {
                EXPECT_TRUE(std::filesystem::is_symlink(aside));
                EXPECT_EQ(std::filesystem::read_symlink(aside), outside);
            } },
        { "edited by hand in place",
            [&] {
                // One added line break keeps the JSON valid, so a check that only asks whether the
                // file decodes would not notice this edit.
                std::ofstream(file, std::ios::binary | std::ios::app) << "\n";
                edited = readBytes(file);
            },
            [&](const std::filesystem::path& aside) {
                EXPECT_FALSE(std::filesystem::is_symlink(aside));
                EXPECT_EQ(readBytes(aside), edited);
            } },
        { "replaced by an editor's save",
            [&] {
                AppData edited;
                edited.tasks.push_back(makeTask("typed by hand", std::nullopt, false, clock.now()));
                writeBytes(folder / "edited.tmp", *encodeDocument(edited));
                // The rename puts a different file under the name, as many editors do, whereas the
                // case before changed the bytes of the same file.
                std::filesystem::rename(folder / "edited.tmp", file);
            },
            [&](const std::filesystem::path& aside) {
                EXPECT_EQ(titlesIn(aside), (std::vector<std::string>{ "typed by hand" }));
            } },
        { "removed", [&] { std::filesystem::remove(file); }, nullptr },
    };
    for (const Case& c : cases) {
        // The store knows its own version either from reading it or from writing it. Both have to
        // be recognised, so each change is tried after a start and after a save.
        for (const bool savedBefore : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (savedBefore ? ", after a save" : ", after the start"));
            std::filesystem::remove_all(folder);
            // Written anew with a known mode for each case, so a write or a change of mode that
            // went through the link would show in the checks below.
            writeBytes(outside, outsideBytes);
            ::chmod(outside.c_str(), 0644);
            AppData start;
            start.tasks.push_back(makeTask("kept", std::nullopt, false, clock.now()));
            writeBytes(file, *encodeDocument(start));
            auto store = makeStore();
            std::vector<QString> notices;
            QObject::connect(store.get(), &AppStore::outsideVersionSetAside,
                [&](const QString& notice) { notices.push_back(notice); });
            if (savedBefore) {
                store->addTask(QStringLiteral("saved"));
                advance(AppStore::saveDelay);
            }
            c.change();
            clock.advance(1s);
            store->addTask(QStringLiteral("after"));
            advance(AppStore::saveDelay);

            const auto aside = folder / ("data.outside-" + std::to_string(unixSeconds(clock.now())) + ".json");
            EXPECT_EQ(readBytes(outside), outsideBytes); // the link's target keeps its bytes
            EXPECT_EQ(modeOf(outside), 0644u);
            EXPECT_FALSE(std::filesystem::is_symlink(file));
            EXPECT_EQ(modeOf(file), 0600u);
            EXPECT_EQ(titlesIn(file).back(), "after");
            EXPECT_TRUE(store->lastError().isEmpty()) << store->lastError().toStdString();
            EXPECT_FALSE(store->saveProblem()); // the changes are on disk
            // A file that was merely removed leaves nothing to keep: the save just writes it
            // again, without a notice or an extra file.
            if (!c.check) {
                EXPECT_TRUE(notices.empty());
                EXPECT_FALSE(store->outsideVersionNotice());
                EXPECT_EQ(namesIn(folder), (std::vector<std::string>{ "data.json" }));
                continue;
            }
            c.check(aside);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_TRUE(notices[0].contains(QString::fromStdString(aside.string()))) << notices[0].toStdString();
            EXPECT_EQ(store->outsideVersionNotice(), notices[0]);

            // Orvane's own version is written over from then on; the notice stays.
            store->addTask(QStringLiteral("later"));
            // The file now holds what the store itself wrote, so this save replaces it directly.
            // If it took its own version for an outside one, a third name would show up in the
            // folder.
            store->saveNow();
            EXPECT_EQ(titlesIn(file).back(), "later");
            EXPECT_EQ(notices.size(), 1u);
            EXPECT_EQ(namesIn(folder), (std::vector<std::string>{ "data.json", aside.filename().string() }));
            EXPECT_TRUE(store->outsideVersionNotice());
        }
    }
}

// Two outside versions within one second do not share a name; one that
// cannot be moved aside keeps the file from being written, as a failing save.
TEST_F(AppStoreTest, OutsideVersionsAreNeverSetAsideOverEachOther)
{
    writeBytes(file, *encodeDocument(AppData{}));
    auto store = makeStore();
    // Saving with `saveNow()` does not move the clock, so both edits below meet the same second
    // and the same stem.
    const std::string stem = "data.outside-" + std::to_string(unixSeconds(clock.now()));
    for (const char* edit : { "first edit", "second edit" }) {
        writeBytes(file, edit);
        store->addTask(QString::fromUtf8(edit));
        store->saveNow();
    }
    EXPECT_EQ(readBytes(folder / (stem + ".json")), "first edit");
    // The plain name is tried first and the numbered ones after it, so the second edit of that
    // second gets "-1".
    EXPECT_EQ(readBytes(folder / (stem + "-1.json")), "second edit");
    ASSERT_TRUE(store->outsideVersionNotice());
    EXPECT_TRUE(store->outsideVersionNotice()->contains(QString::fromStdString(stem + "-1.json")));

    // Every name taken: the edit stays where it is, and the save fails until it can be moved.
    for (int i = 2; i < 100; ++i)
        writeBytes(folder / (stem + "-" + std::to_string(i) + ".json"), "taken");
    std::vector<QString> failures;
    QObject::connect(store.get(), &AppStore::saveFailed, [&](const QString& reason) { failures.push_back(reason); });
    writeBytes(file, "third edit");
    store->addTask(QStringLiteral("third"));
    advance(AppStore::saveDelay);
    EXPECT_EQ(readBytes(file), "third edit");
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(store->saveProblem());
    EXPECT_TRUE(store->saveProblem()->contains(QStringLiteral("changed outside Orvane")))
        << store->saveProblem()->toStdString();
    // Frees the last of the numbered names, and the same save that failed before now moves the
    // edit there and writes its own document.
    std::filesystem::remove(folder / (stem + "-99.json"));
    store->saveNow(); // as the retry does, within the same second
    EXPECT_FALSE(store->saveProblem());
    EXPECT_EQ(readBytes(folder / (stem + "-99.json")), "third edit");
    EXPECT_EQ(titlesIn(file).back(), "third");
}

// ---- Adding tasks ----

TEST_F(AppStoreTest, AddTask)
{
    auto store = makeStore();

    // A title of white space alone adds no task, plans no save and touches no alert.
    EXPECT_FALSE(store->addTask(QStringLiteral("   \n")));
    EXPECT_FALSE(saveIsPending());
    EXPECT_TRUE(alerts.calls.empty());
    EXPECT_TRUE(store->data().tasks.empty());

    const auto inbox = store->addTask(QStringLiteral("Buy milk"));
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->title, QStringLiteral("Buy milk"));
    EXPECT_FALSE(inbox->due);
    EXPECT_FALSE(inbox->hasTime);
    EXPECT_FALSE(inbox->remind);
    EXPECT_FALSE(inbox->done);
    EXPECT_FALSE(inbox->completedAt);
    EXPECT_EQ(inbox->createdAt, clock.now());
    EXPECT_EQ(inbox->id.version(), QUuid::Random);
    EXPECT_TRUE(saveIsPending());

    const auto today = store->addTask(QStringLiteral("Water plants"), {}, clock.now());
    ASSERT_TRUE(today);
    // The given moment is 10:00, but only its day counts: the task is due at the start of 14 March
    // and carries no time.
    EXPECT_EQ(today->due, utc(2025, 3, 14));
    EXPECT_FALSE(today->hasTime);
    EXPECT_FALSE(today->remind);

    // Relative dates count from the store's clock.
    const auto timed = store->addTask(QStringLiteral("Call mom tomorrow at 5pm"), {}, clock.now());
    ASSERT_TRUE(timed);
    // The date found in the text wins over the day passed in: "tomorrow at 5pm" gives 15 March,
    // 17:00, although today was given. A time in the text also turns the reminder on.
    EXPECT_EQ(timed->due, utc(2025, 3, 15, 17));
    EXPECT_TRUE(timed->hasTime);
    EXPECT_TRUE(timed->remind);

    const QUrl file1 = QUrl::fromLocalFile(QStringLiteral("/home/me/a.pdf"));
    const QUrl link(QStringLiteral("https://example.com/a"));
    const auto withLinks = store->addTask(QStringLiteral("Read https://example.com/a"), { file1, link });
    ASSERT_TRUE(withLinks);
    // Links found in the title come first and the ones passed in follow. Duplicates are kept here,
    // so the same link appears twice, in contrast to `attach`.
    EXPECT_EQ(withLinks->attachments, (QList<QUrl>{ link, file1, link }));

    ASSERT_EQ(store->data().tasks.size(), 4u);
    EXPECT_EQ(store->data().tasks.back(), *withLinks);
    // Four tasks were added and each was synced once; the blank title left no call. Index 2 is the
    // timed task.
    ASSERT_EQ(alerts.calls.size(), 4u);
    EXPECT_EQ(alerts.calls[2].task, *timed);
}

// ---- Single-task edits ----

TEST_F(AppStoreTest, MoveToADayKeepsTheWallClockTimeOrGoesToTheInbox)
{
    const Date friday = utc(2025, 3, 14);
    const Date nextTuesdayNoon = utc(2025, 3, 18, 12);
    struct Case {
        const char* name;
        TaskItem task;
        std::optional<Date> day;
        std::optional<Date> due;
        bool hasTime;
        bool remind;
    };
    TaskItem timed = makeTask("timed", utc(2025, 3, 14, 14, 30), true, friday);
    TaskItem untimed = makeTask("untimed", friday, false, friday);
    // Turned on by hand, so the rows below can show that a day keeps the reminder while the inbox
    // drops it even for an untimed task.
    untimed.remind = true;
    TaskItem timedWithoutDue = makeTask("timed without due", std::nullopt, true, friday);
    const Case cases[] = {
        { "timed to a day", timed, nextTuesdayNoon, utc(2025, 3, 18, 14, 30), true, true },
        { "untimed to a day", untimed, nextTuesdayNoon, utc(2025, 3, 18), false, true },
        { "timed without due to a day", timedWithoutDue, nextTuesdayNoon, utc(2025, 3, 18), true, true },
        { "timed to the inbox", timed, std::nullopt, std::nullopt, false, false },
        { "untimed to the inbox", untimed, std::nullopt, std::nullopt, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.calls.clear();
        auto store = storeWith({ c.task });
        store->move(c.task.id, c.day);
        const TaskItem after = *store->task(c.task.id);
        EXPECT_EQ(after.due, c.due);
        EXPECT_EQ(after.hasTime, c.hasTime);
        EXPECT_EQ(after.remind, c.remind);
        EXPECT_EQ(after.title, c.task.title);
        EXPECT_TRUE(saveIsPending());
        ASSERT_EQ(alerts.calls.size(), 1u);
        EXPECT_EQ(alerts.calls[0].task, after);
        // Lets the save of this case run out, so that it does not count as pending in the next
        // one.
        advance(1s);
    }
}

TEST_F(AppStoreTest, MoveKeepsTheWallClockTimeAcrossADaylightSavingChange)
{
    calendar = Calendar::make("America/New_York");
    // 14:30 EST on 7 March; 9 March is the first day of daylight saving time.
    TaskItem task = makeTask("t", *calendar.date(2025, 3, 7, 14, 30), true, utc(2025, 3, 1));
    auto store = storeWith({ task });
    store->move(task.id, *calendar.date(2025, 3, 9, 8));
    // 14:30 is 19:30 UTC before the change and 18:30 UTC after it. Adding two days of 24 hours
    // would end at 15:30 on the wall clock.
    EXPECT_EQ(store->task(task.id)->due, calendar.date(2025, 3, 9, 14, 30));
}

TEST_F(AppStoreTest, SetDueTurnsTheReminderOnOnlyWithATime)
{
    struct Case {
        bool remindBefore;
        bool hasTime;
        Date due;
        bool remind;
    };
    const Case cases[] = {
        { false, false, utc(2025, 3, 20), false },
        { true, false, utc(2025, 3, 20), true },
        { false, true, utc(2025, 3, 20, 9, 15), true },
    };
    for (const auto& c : cases) {
        TaskItem task = makeTask("t", std::nullopt, false, utc(2025, 3, 1));
        task.remind = c.remindBefore;
        auto store = storeWith({ task });
        store->setDue(task.id, utc(2025, 3, 20, 9, 15), c.hasTime);
        const TaskItem after = *store->task(task.id);
        EXPECT_EQ(after.due, c.due);
        EXPECT_EQ(after.hasTime, c.hasTime);
        EXPECT_EQ(after.remind, c.remind);
    }
}

TEST_F(AppStoreTest, AttachAddsOnlyNewUrlsAndRemoveTakesEveryCopy)
{
    const QUrl a(QStringLiteral("file:///a")), b(QStringLiteral("file:///b")), c(QStringLiteral("https://c.example"));
    TaskItem task = makeTask("t", std::nullopt, false, utc(2025, 3, 1));
    // `a` is there twice from the start, to show that `attach` leaves existing duplicates alone
    // while `removeAttachment` takes both.
    task.attachments = { a, b, a };
    auto store = storeWith({ task });

    store->attach(task.id, { a });
    EXPECT_EQ(store->task(task.id)->attachments, (QList<QUrl>{ a, b, a }));
    EXPECT_TRUE(saveIsPending()); // saved and re-planned all the same
    EXPECT_EQ(alerts.calls.size(), 1u);

    // `c` is new and is added once although it is passed twice, and `b` is already there, so the
    // list grows by one.
    store->attach(task.id, { c, c, b });
    EXPECT_EQ(store->task(task.id)->attachments, (QList<QUrl>{ a, b, a, c }));

    store->removeAttachment(task.id, a);
    EXPECT_EQ(store->task(task.id)->attachments, (QList<QUrl>{ b, c }));
}

TEST_F(AppStoreTest, RenameTrimsAndIgnoresBlankTitles)
{
    struct Case {
        const char* text;
        const char* title;
        bool changed;
    };
    // Blank texts leave title, save and alerts untouched. Only the ends are trimmed: the two
    // spaces inside "a  b" stay.
    const Case cases[] = {
        { "   ", "old", false },
        { "", "old", false },
        { " \n\t", "old", false },
        { "  new title \n", "new title", true },
        { "a  b", "a  b", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        alerts.calls.clear();
        TaskItem task = makeTask("old", std::nullopt, false, utc(2025, 3, 1));
        auto store = storeWith({ task });
        store->rename(task.id, QString::fromUtf8(c.text));
        EXPECT_EQ(store->task(task.id)->title, QString::fromUtf8(c.title));
        EXPECT_EQ(saveIsPending(), c.changed);
        EXPECT_EQ(alerts.calls.size(), c.changed ? 1u : 0u);
        advance(1s);
    }
}

TEST_F(AppStoreTest, ToggleTwiceLeavesTheTaskOpen)
{
    TaskItem task = makeTask("t", std::nullopt, false, utc(2025, 3, 1));
    auto store = storeWith({ task });
    store->toggle(task.id);
    EXPECT_TRUE(store->task(task.id)->done);
    EXPECT_EQ(store->task(task.id)->completedAt, clock.now());
    // Moves the clock between the two toggles, so a completion time merely set again instead of
    // cleared would be a different one.
    clock.advance(1min);
    store->toggle(task.id);
    EXPECT_FALSE(store->task(task.id)->done);
    EXPECT_FALSE(store->task(task.id)->completedAt);
    ASSERT_EQ(alerts.calls.size(), 2u);
    EXPECT_TRUE(alerts.calls[0].task.done);
    EXPECT_FALSE(alerts.calls[1].task.done);
}

TEST_F(AppStoreTest, ApplyRemote)
{
    TaskItem task = makeTask("t", std::nullopt, false, utc(2025, 3, 1));
    auto store = storeWith({ task });

    // Same state and no title: only the alert is re-planned.
    store->applyRemote(task.id, false, std::nullopt);
    EXPECT_FALSE(saveIsPending());
    EXPECT_EQ(alerts.calls.size(), 1u);
    // An empty title counts as no title at all, so the task keeps its own, no save is planned, and
    // only the alert is planned again.
    store->applyRemote(task.id, false, QString());
    EXPECT_FALSE(saveIsPending());
    EXPECT_EQ(alerts.calls.size(), 2u);

    // Done, with a title taken exactly as received.
    store->applyRemote(task.id, true, QStringLiteral("  remote title "));
    const TaskItem after = *store->task(task.id);
    EXPECT_TRUE(after.done);
    EXPECT_EQ(after.completedAt, clock.now());
    EXPECT_EQ(after.title, QStringLiteral("  remote title "));
    EXPECT_TRUE(saveIsPending());
    ASSERT_EQ(alerts.calls.size(), 3u);
    EXPECT_EQ(alerts.calls[2].task, after);

    // The same title again is still written and re-planned.
    advance(1s);
    store->applyRemote(task.id, true, QStringLiteral("  remote title "));
    EXPECT_TRUE(saveIsPending());
    EXPECT_EQ(alerts.calls.size(), 4u);

    // An unknown id changes nothing and re-plans nothing.
    advance(1s);
    // Even with `done` set, an id that is not in the list causes neither a save nor a sync.
    store->applyRemote(QUuid::createUuid(), true, std::nullopt);
    EXPECT_FALSE(saveIsPending());
    EXPECT_EQ(alerts.calls.size(), 4u);
}

TEST_F(AppStoreTest, EditsOfAnUnknownIdChangeNothing)
{
    TaskItem task = makeTask("t", std::nullopt, false, utc(2025, 3, 1));
    auto store = storeWith({ task });
    const AppData before = store->data();
    const QUuid unknown = QUuid::createUuid();
    // Every one of these looks its id up first and has to stop there, before the document, the
    // save timer or the alerts are touched. `deleteTask` is left out because it saves and cancels
    // even for an unknown id.
    const std::vector<std::function<void()>> edits{
        [&] { store->update(unknown, [](TaskItem& t) { t.title = QStringLiteral("x"); }); },
        [&] { store->setRemind(unknown, true); },
        [&] { store->toggle(unknown); },
        [&] { store->rename(unknown, QStringLiteral("x")); },
        [&] { store->move(unknown, std::nullopt); },
        [&] { store->setDue(unknown, clock.now(), true); },
        [&] { store->attach(unknown, { QUrl(QStringLiteral("file:///x")) }); },
        [&] { store->removeAttachment(unknown, QUrl(QStringLiteral("file:///x"))); },
        [&] { store->deleteVoiceMemo(unknown); },
    };
    for (const auto& edit : edits)
        edit();
    EXPECT_EQ(store->data(), before);
    EXPECT_FALSE(saveIsPending());
    EXPECT_TRUE(alerts.calls.empty());
}

TEST_F(AppStoreTest, DeleteRemovesEveryMatchAndAlwaysSavesAndCancels)
{
    TaskItem a = makeTask("a", std::nullopt, false, utc(2025, 3, 1));
    TaskItem b = makeTask("b", std::nullopt, false, utc(2025, 3, 1));
    TaskItem c = makeTask("c", std::nullopt, false, utc(2025, 3, 1));
    // Shares the id of `a` under another title, so one deletion has two entries to remove.
    TaskItem a2 = a;
    a2.title = QStringLiteral("a again");
    auto store = storeWith({ a, b, a2, c });
    // `storeWith` left "a again" as the name for this id; this sets it back, so the summary reads
    // "cancel a".
    alerts.names.insert(a.id, a.title);
    store->deleteTask(a.id);
    EXPECT_EQ(store->data().tasks, (std::vector<TaskItem>{ b, c }));
    EXPECT_TRUE(saveIsPending());

    advance(1s);
    const QUuid unknown = QUuid::createUuid();
    alerts.names.insert(unknown, QStringLiteral("unknown"));
    // Nothing matches, yet the alert is cancelled and a save planned, so an alert left over for a
    // lost task goes too.
    store->deleteTask(unknown);
    EXPECT_EQ(store->data().tasks.size(), 2u);
    EXPECT_TRUE(saveIsPending());
    EXPECT_EQ(alerts.summary(), (std::vector<std::string>{ "cancel a", "cancel unknown" }));
}

TEST_F(AppStoreTest, UpdateEditsOnlyTheFirstMatch)
{
    TaskItem a = makeTask("a", std::nullopt, false, utc(2025, 3, 1));
    TaskItem again = a;
    auto store = storeWith({ a, again });
    // Two tasks share the id. The edit stops at the first, whereas a deletion takes them all.
    store->setRemind(a.id, true);
    EXPECT_TRUE(store->data().tasks[0].remind);
    EXPECT_FALSE(store->data().tasks[1].remind);
}

// ---- Whole-list operations ----

TEST_F(AppStoreTest, WrapUpMovesTodaysWorkAndReplansEachMovedTask)
{
    TaskItem overdue = makeTask("overdue", utc(2025, 3, 11, 14, 30), true, utc(2025, 3, 1));
    TaskItem today = makeTask("today", utc(2025, 3, 14), false, utc(2025, 3, 1));
    TaskItem upcoming = makeTask("upcoming", utc(2025, 3, 20), false, utc(2025, 3, 1));
    TaskItem inbox = makeTask("inbox", std::nullopt, false, utc(2025, 3, 1));
    auto store = storeWith({ overdue, today, upcoming, inbox });

    EXPECT_EQ(store->wrapUp(WrapUpTarget::tomorrow), 2);
    // From 11 March, 14:30, to tomorrow's date with the time kept. Overdue tasks count as today's
    // work; later ones and the inbox are left alone.
    EXPECT_EQ(store->task(overdue.id)->due, utc(2025, 3, 15, 14, 30));
    EXPECT_EQ(store->task(today.id)->due, utc(2025, 3, 15));
    EXPECT_EQ(store->task(upcoming.id)->due, utc(2025, 3, 20));
    EXPECT_EQ(alerts.summary(), (std::vector<std::string>{ "sync overdue", "sync today" }));
    EXPECT_EQ(alerts.calls[0].task, *store->task(overdue.id));

    // Nothing left to move: 0, but a save all the same.
    advance(1s);
    alerts.calls.clear();
    // After the first wrap-up nothing is due today or earlier, so no task moves. The save is
    // planned nevertheless, which sets this apart from `planDay`.
    EXPECT_EQ(store->wrapUp(WrapUpTarget::inbox), 0);
    EXPECT_TRUE(saveIsPending());
    EXPECT_TRUE(alerts.calls.empty());
}

TEST_F(AppStoreTest, PlanDayGivesUntimedTasksSlotsInTheFreeTime)
{
    // From 10:07 to the busy time at 10:30 there are 23 minutes, too short for a slot when slots
    // follow each other every 30 minutes. The first one comes after 11:07, at 11:10, and the next
    // at 11:40 and 12:10.
    clock.set(utc(2025, 3, 14, 10, 7));
    TaskItem a = makeTask("a", utc(2025, 3, 14), false, utc(2025, 3, 1));
    TaskItem timed = makeTask("timed", utc(2025, 3, 14, 16), true, utc(2025, 3, 1));
    TaskItem b = makeTask("b", utc(2025, 3, 12), false, utc(2025, 3, 1)); // overdue
    TaskItem tomorrow = makeTask("tomorrow", utc(2025, 3, 15), false, utc(2025, 3, 1));
    TaskItem c = makeTask("c", utc(2025, 3, 14), false, utc(2025, 3, 1));
    auto store = storeWith({ a, timed, b, tomorrow, c });

    const std::vector<DateInterval> busy{ { utc(2025, 3, 14, 10, 30), utc(2025, 3, 14, 11, 7) } };
    EXPECT_EQ(store->planDay(busy), 3);
    struct Expect {
        const TaskItem& task;
        Date due;
    };
    for (const auto& e : { Expect{ a, utc(2025, 3, 14, 11, 10) }, Expect{ b, utc(2025, 3, 14, 11, 40) },
             Expect{ c, utc(2025, 3, 14, 12, 10) } }) {
        const TaskItem after = *store->task(e.task.id);
        EXPECT_EQ(after.due, e.due) << e.task.title.toStdString();
        EXPECT_TRUE(after.hasTime);
        EXPECT_TRUE(after.remind);
    }
    EXPECT_EQ(store->task(timed.id)->due, utc(2025, 3, 14, 16));
    EXPECT_EQ(store->task(tomorrow.id)->due, utc(2025, 3, 15));
    // Slots go out in list order and not by due date, so the overdue `b` comes after `a`.
    EXPECT_EQ(alerts.summary(), (std::vector<std::string>{ "sync a", "sync b", "sync c" }));

    // Nothing untimed left for today: 0 and no change at all.
    advance(1s);
    const AppData before = store->data();
    // The tasks planned above have a time now, so none is left to place. Here 0 also means that no
    // save is planned.
    EXPECT_EQ(store->planDay({}), 0);
    EXPECT_EQ(store->data(), before);
    EXPECT_FALSE(saveIsPending());
}

TEST_F(AppStoreTest, ResyncRemindersReplansEveryTaskInOrderWithoutSaving)
{
    TaskItem a = makeTask("a", std::nullopt, false, utc(2025, 3, 1));
    TaskItem b = makeTask("b", utc(2025, 3, 15, 9), true, utc(2025, 3, 1));
    auto store = storeWith({ a, b });
    store->resyncReminders();
    EXPECT_EQ(alerts.summary(), (std::vector<std::string>{ "sync a", "sync b" }));
    // Alerts live outside the document, so planning them all again gives nothing to write.
    EXPECT_FALSE(saveIsPending());
}

TEST_F(AppStoreTest, SwappingTheDueAlertsTakesEffectAtOnce)
{
    TaskItem a = makeTask("a", std::nullopt, false, utc(2025, 3, 1));
    auto store = storeWith({ a });
    FakeDueAlerts other;
    // The store had the fixture's alerts from its start. From here on the new object gets the
    // calls and the old one none.
    store->setDueAlerts(other);
    store->toggle(a.id);
    EXPECT_TRUE(alerts.calls.empty());
    EXPECT_EQ(other.calls.size(), 1u);
}

// ---- Notes ----

TEST_F(AppStoreTest, SetNoteRemovesTheEntryOnlyForEmptyText)
{
    auto store = makeStore();
    const Date day = utc(2025, 3, 14, 15);
    store->setNote(QStringLiteral("x"), day);
    EXPECT_EQ(store->data().notes.at(QStringLiteral("2025-03-14")), QStringLiteral("x"));
    // A single space is text and is kept; only an empty string removes the day's entry from the
    // map.
    store->setNote(QStringLiteral(" "), day);
    EXPECT_EQ(store->note(day), QStringLiteral(" "));
    advance(1s);
    store->setNote(QString(), day);
    EXPECT_TRUE(store->data().notes.empty());
    // A day without an entry reads as an empty string, so callers need not ask first whether there
    // is one.
    EXPECT_EQ(store->note(day), QString());
    EXPECT_TRUE(saveIsPending());
}

TEST_F(AppStoreTest, NotesUseTheLocalDay)
{
    calendar = Calendar::make("Asia/Tokyo");
    auto store = makeStore();
    store->setNote(QStringLiteral("late"), utc(2025, 3, 14, 20)); // 05:00 on the 15th in Tokyo
    EXPECT_EQ(store->data().notes.count(QStringLiteral("2025-03-15")), 1u);
}

TEST_F(AppStoreTest, AppendToNote)
{
    struct Case {
        const char* note;
        const char* text;
        const char* result;
    };
    // A line break goes in between only if the note has text that does not end in one already. An
    // empty note gets none, so appending to it adds no blank first line.
    const Case cases[] = {
        { "a", "line", "a\nline" },
        { "a\n", "line", "a\nline" },
        { "", "line", "line" },
        { "a", "", "a\n" },
        { "", "", "" },
    };
    const Date day = utc(2025, 3, 14);
    for (const auto& c : cases) {
        // A new store for each row. Time stands still here, so no row reaches the disk and the
        // next store starts empty.
        auto store = makeStore();
        store->setNote(QString::fromUtf8(c.note), day);
        store->appendToNote(QString::fromUtf8(c.text), day);
        EXPECT_EQ(store->note(day), QString::fromUtf8(c.result)) << c.note << "+" << c.text;
    }
}

// ---- Focus sessions and memos ----

TEST_F(AppStoreTest, LogFocusAppends)
{
    auto store = makeStore();
    const FocusSession first{ utc(2025, 3, 14, 8), 1500, QStringLiteral("a") };
    const FocusSession second{ utc(2025, 3, 14, 9), 300, QString() };
    store->logFocus(first);
    store->logFocus(second);
    EXPECT_EQ(store->data().focusSessions, (std::vector<FocusSession>{ first, second }));
    EXPECT_TRUE(alerts.calls.empty());
}

TEST_F(AppStoreTest, VoiceMemosOfADayOldestFirst)
{
    auto memo = [](const char* day, Date createdAt, const char* name) {
        return VoiceMemo{ QUuid::createUuid(), QString::fromUtf8(day), QString::fromUtf8(name), 1, QString(),
            createdAt };
    };
    const VoiceMemo late = memo("2025-03-14", utc(2025, 3, 14, 10, 5), "late");
    const VoiceMemo other = memo("2025-03-13", utc(2025, 3, 14, 8), "other");
    const VoiceMemo early = memo("2025-03-14", utc(2025, 3, 14, 9), "early");
    const VoiceMemo earlyToo = memo("2025-03-14", utc(2025, 3, 14, 9), "early too");
    auto store = makeStore();
    // Stored out of order, with a memo of another day in between. `early` and `early too` have the
    // same time, so the result also shows that ties keep their stored order.
    store->mutate([&](AppData& d) { d.voiceMemos = { late, other, early, earlyToo }; });
    EXPECT_EQ(store->voiceMemos(utc(2025, 3, 14, 23)), (std::vector<VoiceMemo>{ early, earlyToo, late }));
    EXPECT_TRUE(store->voiceMemos(utc(2025, 3, 12)).empty());
}

TEST_F(AppStoreTest, AddVoiceMemoStoresTheRecordAndItsNoteLineAsOneChange)
{
    struct Case {
        const char* note;
        const char* transcript;
        const char* result;
    };
    // 7.4 seconds show as 0:07. The transcript is trimmed for the note line, and without one the
    // colon is left out as well.
    const Case cases[] = {
        { "", "", "\U0001F399 Voice memo (0:07)" },
        { "plan", "  call the bank\n", "plan\n\U0001F399 Voice memo (0:07): call the bank" },
        { "plan\n", "hi", "plan\n\U0001F399 Voice memo (0:07): hi" },
    };
    // The clock says 14 March while the memo is added for the 13th: the record and the note line
    // go to the day shown, while `createdAt` comes from the clock.
    const Date day = utc(2025, 3, 13, 22); // shown day: yesterday, late
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        std::filesystem::remove_all(folder);
        auto store = makeStore();
        store->setNote(QString::fromUtf8(c.note), day);
        // Saves the starting note first, so the signals and scheduler entries counted below belong
        // to the memo alone.
        advance(1s);
        int before = 0;
        int after = 0;
        QObject::connect(store.get(), &AppStore::dataAboutToChange, [&] { ++before; });
        QObject::connect(store.get(), &AppStore::dataChanged, [&] { ++after; });

        const VoiceMemo memo
            = store->addVoiceMemo(QStringLiteral("memo-1.m4a"), 7.4, QString::fromUtf8(c.transcript), day);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 1);
        EXPECT_EQ(memo.day, QStringLiteral("2025-03-13"));
        EXPECT_EQ(memo.fileName, QStringLiteral("memo-1.m4a"));
        EXPECT_DOUBLE_EQ(memo.duration, 7.4);
        // The record keeps the transcript as it came in, spaces and line break included; only the
        // note line is trimmed.
        EXPECT_EQ(memo.transcript, QString::fromUtf8(c.transcript));
        EXPECT_EQ(memo.createdAt, clock.now());
        EXPECT_FALSE(memo.id.isNull());
        EXPECT_EQ(store->data().voiceMemos, std::vector<VoiceMemo>{ memo });
        EXPECT_EQ(store->note(day), QString::fromUtf8(c.result));

        // One save for the whole change: the delayed save and the latest moment for it.
        EXPECT_EQ(scheduler.pendingCount(), 2);
        advance(AppStore::saveDelay);
        const auto saved = decodeDocument(readBytes(file));
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->voiceMemos.size(), 1u);
        EXPECT_EQ(saved->voiceMemos.front().id, memo.id);
        EXPECT_EQ(saved->notes.at(memo.day), QString::fromUtf8(c.result));
    }
}

TEST_F(AppStoreTest, DeleteVoiceMemoRemovesOnlyPlainNamedFilesInTheVoiceFolder)
{
    struct Case {
        const char* name;
        QString fileName;
        std::filesystem::path file; // what the name would reach
        bool deleted;
    };
    const auto voice = folder / "Voice";
    const Case cases[] = {
        { "a plain name", QStringLiteral("memo-1741946742.m4a"), voice / "memo-1741946742.m4a", true },
        { "a missing file", QStringLiteral("gone.m4a"), {}, false },
        { "a way up", QStringLiteral("../data.json"), folder / "data.json", false },
        { "an absolute path", QString::fromStdString((home.path() / "precious").string()), home.path() / "precious",
            false },
        { "the folder itself", QStringLiteral(".."), folder, false },
        { "empty", QString(), voice, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(voice);
        // Puts something where the name would lead, unless a folder is there already. In the
        // `data.json` case "audio" is no document: the store moves it aside at its start and the
        // save below writes a new file, whose survival is what counts.
        if (!c.file.empty() && !std::filesystem::exists(c.file))
            writeBytes(c.file, "audio");
        const VoiceMemo memo{ QUuid::createUuid(), QStringLiteral("2025-03-14"), c.fileName, 3, QString(), {} };
        const VoiceMemo keep{ QUuid::createUuid(), QStringLiteral("2025-03-14"), QStringLiteral("keep.m4a"), 3,
            QString(), {} };
        writeBytes(voice / "keep.m4a", "audio");

        auto store = makeStore();
        // The same memo is stored twice, so the deletion has to remove both records and cope with
        // a single file behind them.
        store->mutate([&](AppData& d) { d.voiceMemos = { memo, keep, memo }; });
        advance(1s);

        store->deleteVoiceMemo(memo.id);
        EXPECT_EQ(store->data().voiceMemos, std::vector<VoiceMemo>{ keep });
        EXPECT_TRUE(saveIsPending());
        if (!c.file.empty()) {
            // An empty path marks the case with no file to look for. In the others the file or
            // folder has to be gone exactly where the name was a plain one.
            EXPECT_EQ(std::filesystem::exists(c.file), !c.deleted);
        }
        EXPECT_TRUE(std::filesystem::exists(voice / "keep.m4a"));
        EXPECT_TRUE(std::filesystem::is_directory(voice));
        advance(1s);
    }
}

// ---- Which operations touch due alerts ----

TEST_F(AppStoreTest, NotificationEffects)
{
    struct Case {
        const char* name;
        std::function<void(AppStore&, const TaskItem&)> run;
        std::vector<std::string> calls;
    };
    const Date day = utc(2025, 3, 14);
    const std::string syncT = "sync t";
    // Each row runs one operation on a fresh store with one task. An edit that changes nothing,
    // such as the empty `update`, is synced all the same, while notes, sessions and memos leave
    // the alerts alone.
    const Case cases[] = {
        { "update", [](AppStore& s, const TaskItem& t) { s.update(t.id, [](TaskItem&) {}); }, { syncT } },
        { "setRemind", [](AppStore& s, const TaskItem& t) { s.setRemind(t.id, false); }, { syncT } },
        { "rename", [](AppStore& s, const TaskItem& t) { s.rename(t.id, QStringLiteral("u")); }, { syncT } },
        { "move", [&](AppStore& s, const TaskItem& t) { s.move(t.id, day); }, { syncT } },
        { "setDue", [&](AppStore& s, const TaskItem& t) { s.setDue(t.id, day, false); }, { syncT } },
        { "attach", [](AppStore& s, const TaskItem& t) { s.attach(t.id, {}); }, { syncT } },
        { "removeAttachment",
            [](AppStore& s, const TaskItem& t) { s.removeAttachment(t.id, QUrl(QStringLiteral("file:///x"))); },
            { syncT } },
        { "toggle", [](AppStore& s, const TaskItem& t) { s.toggle(t.id); }, { syncT } },
        { "applyRemote", [](AppStore& s, const TaskItem& t) { s.applyRemote(t.id, true, std::nullopt); }, { syncT } },
        { "delete", [](AppStore& s, const TaskItem& t) { s.deleteTask(t.id); }, { "cancel t" } },
        { "resyncReminders", [](AppStore& s, const TaskItem&) { s.resyncReminders(); }, { syncT } },
        { "logFocus",
            [&](AppStore& s, const TaskItem&) {
                s.logFocus({ day, 1, QString() });
            },
            {} },
        { "note", [&](AppStore& s, const TaskItem&) { (void)s.note(day); }, {} },
        { "setNote", [&](AppStore& s, const TaskItem&) { s.setNote(QStringLiteral("n"), day); }, {} },
        { "appendToNote", [&](AppStore& s, const TaskItem&) { s.appendToNote(QStringLiteral("n"), day); }, {} },
        { "voiceMemos", [&](AppStore& s, const TaskItem&) { (void)s.voiceMemos(day); }, {} },
        { "addVoiceMemo", [&](AppStore& s, const TaskItem&) { s.addVoiceMemo(QStringLiteral("m"), 1, {}, day); }, {} },
        { "deleteVoiceMemo",
            [&](AppStore& s, const TaskItem&) {
                // The memo is added with a null id and deleted by that same id, so the deletion
                // really finds one.
                s.mutate([](AppData& d) { d.voiceMemos.push_back({ QUuid(), {}, QStringLiteral("m"), 1, {}, {} }); });
                s.deleteVoiceMemo(QUuid());
            },
            {} },
        { "saveNow", [](AppStore& s, const TaskItem&) { s.saveNow(); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.calls.clear();
        TaskItem t = makeTask("t", utc(2025, 3, 20, 9), true, utc(2025, 3, 1));
        auto store = storeWith({ t });
        c.run(*store, t);
        // Names go by id and were registered before the change, so a renamed task still reads
        // "sync t".
        EXPECT_EQ(alerts.summary(), c.calls);
        // A sync always hands over the task as it is after the change.
        for (const auto& call : alerts.calls) {
            // After a deletion the task is no longer in the store, so only syncs are compared with
            // it.
            if (!call.cancel) {
                EXPECT_EQ(call.task, *store->task(t.id));
            }
        }
    }
}

// ---- Reading the document in the background ----

class AppStoreReadingTest : public AppStoreTest {
protected:
    test::HeldReading reading;
    TaskItem early = makeTask("early", std::nullopt, false, utc(2025, 3, 1));
    TaskItem late = makeTask("late", utc(2025, 3, 20, 9), true, utc(2025, 3, 2));
    AppData onDisk;
    std::string before;

    void SetUp() override
    {
        onDisk.tasks = { early, late };
        onDisk.notes[QStringLiteral("2025-03-14")] = QStringLiteral("written before");
        for (const TaskItem& t : onDisk.tasks)
            alerts.names.insert(t.id, t.title);
        // Written before a store is made. The bytes are kept in `before`, so tests can show that
        // nothing wrote to the file meanwhile.
        writeBytes(file, *encodeDocument(onDisk));
        before = readBytes(file);
    }

    std::unique_ptr<AppStore> loadingStore()
    {
        auto store = std::make_unique<AppStore>(
            clock, scheduler, [this] { return calendar; }, folder, alerts, reading.background());
        made.emplace_back(store.get());
        return store;
    }

    // The reading ends on its thread, and the main thread takes the document in.
    void finishReading()
    {
        // Two steps: the file is read first, then the result is taken in by work posted to the
        // scheduler. Tests that look at the moment in between call the two themselves.
        reading.run();
        scheduler.runPosted();
    }
};

TEST_F(AppStoreReadingTest, TheDocumentIsReadOffTheMainThreadAndTakenInThereInOneStep)
{
    auto store = loadingStore();
    ASSERT_EQ(reading.waiting(), 1u); // handed to another thread, not read while the store was made
    EXPECT_TRUE(store->isLoading());
    EXPECT_EQ(store->data(), AppData{});

    std::vector<std::string> heard;
    QObject::connect(store.get(), &AppStore::dataChanged,
        [&](const AppData& data) { heard.push_back("dataChanged " + std::to_string(data.tasks.size())); });
    QObject::connect(store.get(), &AppStore::loaded, [&] { heard.push_back("loaded"); });
    // Records whether the store still counted as loading inside the callback. The one `false`
    // expected below also shows that the callback ran exactly once.
    std::vector<bool> loadedInside;
    store->whenLoaded(store.get(), [&] { loadedInside.push_back(store->isLoading()); });

    reading.run();
    EXPECT_TRUE(store->isLoading()); // read, but not taken in off the main thread
    EXPECT_TRUE(heard.empty());
    scheduler.runPosted();
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->data(), onDisk);
    EXPECT_EQ(heard, (std::vector<std::string>{ "dataChanged 2", "loaded" }));
    EXPECT_EQ(loadedInside, std::vector<bool>{ false });

    // Taking the document in is no change: nothing is written.
    EXPECT_FALSE(store->hasUnsavedChanges());
    advance(10s);
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(AppStoreReadingTest, ChangesAskedForWhileReadingWaitAndAreSavedWithTheDocumentAfterIt)
{
    auto store = loadingStore();
    const Date today = clock.now();

    // A quick add answers at once, with the task as it will be.
    const std::optional<TaskItem> added = store->addTask(QStringLiteral("Call mom at 5pm"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("Call mom"));
    alerts.names.insert(added->id, added->title);
    store->appendToNote(QStringLiteral("typed while reading"), today);
    store->toggle(early.id);
    store->rename(late.id, QStringLiteral("  later  "));
    store->resyncReminders();
    store->logFocus({ utc(2025, 3, 14, 9), 1500, QStringLiteral("deep work") });
    const VoiceMemo memo = store->addVoiceMemo(QStringLiteral("memo.m4a"), 3, QStringLiteral("hi"), today);
    EXPECT_TRUE(store->hasUnsavedChanges());

    // Nothing of it is in the published document or on disk, however long the reading takes.
    EXPECT_EQ(store->data(), AppData{});
    EXPECT_TRUE(alerts.calls.empty());
    // Far beyond the save delay and its limit. A save now would replace the user's document with
    // one that lacks everything still being read.
    advance(10s);
    EXPECT_EQ(readBytes(file), before);

    finishReading();
    const AppData& data = store->data();
    ASSERT_EQ(data.tasks.size(), 3u);
    EXPECT_EQ(data.tasks[0].id, early.id);
    EXPECT_TRUE(data.tasks[0].done);
    EXPECT_EQ(data.tasks[1].title, QStringLiteral("later"));
    EXPECT_EQ(data.tasks[2], *added);
    // The changes are applied in the order they were asked for, on top of the text read from disk:
    // the old note, then the typed line, then the memo's line.
    EXPECT_EQ(data.notes.at(QStringLiteral("2025-03-14")),
        QStringLiteral("written before\ntyped while reading\n") + VoiceNoteFormat::memoLine(memo));
    ASSERT_EQ(data.focusSessions.size(), 1u);
    ASSERT_EQ(data.voiceMemos.size(), 1u);
    EXPECT_EQ(data.voiceMemos[0], memo);
    // Alerts follow each change as it is applied, then every task once.
    EXPECT_EQ(alerts.summary(),
        (std::vector<std::string>{
            "sync Call mom", "sync early", "sync late", "sync early", "sync late", "sync Call mom" }));

    advance(AppStore::saveDelay);
    EXPECT_EQ(*decodeDocument(readBytes(file)), data);
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(AppStoreReadingTest, QuittingWhileReadingReadsToTheEndAndSavesTheWaitingChanges)
{
    auto store = loadingStore();
    const std::optional<TaskItem> added = store->addTask(QStringLiteral("Buy milk"));
    // The thread never got to it: the quit reads the document itself.
    store->saveNow();
    EXPECT_FALSE(store->isLoading());
    EXPECT_FALSE(store->hasUnsavedChanges());
    const AppData saved = *decodeDocument(readBytes(file));
    ASSERT_EQ(saved.tasks.size(), 3u);
    EXPECT_EQ(saved.tasks[0], early);
    EXPECT_EQ(saved.tasks[2], *added);

    // The reading handed to the thread and the main thread's turn find it done.
    finishReading();
    EXPECT_EQ(store->data(), saved);
}

TEST_F(AppStoreReadingTest, WrapUpAndPlanDayChangeNothingTheUserCouldNotSee)
{
    // Due today, so a wrap-up or a day plan would move it if the document were already in.
    TaskItem due = makeTask("due today", utc(2025, 3, 14), false, utc(2025, 3, 1));
    onDisk.tasks.push_back(due);
    writeBytes(file, *encodeDocument(onDisk));
    auto store = loadingStore();
    // Both give 0 at once and, unlike the quick add, are not kept for later: the user would
    // otherwise see tasks move that were not on screen when asked.
    EXPECT_EQ(store->wrapUp(WrapUpTarget::tomorrow), 0);
    EXPECT_EQ(store->planDay({}), 0);
    finishReading();
    EXPECT_EQ(store->data(), onDisk);
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(AppStoreReadingTest, AFileThatCannotBeReadInTheBackgroundIsLeftAsItIs)
{
    std::filesystem::remove(file);
    std::filesystem::create_directories(file); // a folder where the document belongs
    writeBytes(file / "keep", "mine");
    auto store = loadingStore();
    store->addTask(QStringLiteral("typed while reading"));
    finishReading();
    EXPECT_TRUE(store->lastError().contains(QString::fromStdString(file.string()))) << store->lastError().toStdString();
    // The reading failed, so the task was added to an empty document. It can be used in memory,
    // but the saves below must not touch what stands at the file's place.
    EXPECT_EQ(store->data().tasks.size(), 1u); // kept in memory
    advance(10s);
    store->saveNow();
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(readBytes(file / "keep"), "mine");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(AppStoreReadingTest, AnUndecodableFileFoundInTheBackgroundIsMovedAsideAsBefore)
{
    writeBytes(file, "Standup at ten");
    // The store is made at 10:05:42 and the reading ends at 10:06:00, so a name taken from the
    // later time would end in 1741946760.
    clock.set(utc(2025, 3, 14, 10, 5, 42));
    auto store = loadingStore();
    clock.set(utc(2025, 3, 14, 10, 6)); // the name is the start's
    finishReading();
    EXPECT_TRUE(store->lastError().isEmpty());
    EXPECT_EQ(readBytes(folder / "data.unreadable-1741946742.json"), "Standup at ten");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(AppStoreReadingTest, AStoreThatGoesBeforeItsReadingBeganLeavesTheFolderAlone)
{
    writeBytes(file, "Standup at ten"); // would be moved aside by a reading
    auto store = loadingStore();
    store->addTask(QStringLiteral("never saved"));
    store.reset();
    reading.run(); // the thread gets to it only now
    // No work was posted back: the reading found its store gone and did not begin, so the
    // undecodable file was not moved aside either.
    EXPECT_EQ(scheduler.runPosted(), 0);
    EXPECT_EQ(readBytes(file), "Standup at ten");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(AppStoreReadingTest, ARealThreadReadsTheDocument)
{
    // Built by hand because `loadingStore()` would pass the held reading; `ownThread()` lets a
    // real thread do the work.
    auto store = std::make_unique<AppStore>(
        clock, scheduler, [this] { return calendar; }, folder, alerts, AppStore::ownThread());
    made.emplace_back(store.get());
    // Blocks until the document has been taken in, without the scheduler having run any posted
    // work.
    store->waitUntilLoaded();
    EXPECT_FALSE(store->isLoading());
    EXPECT_EQ(store->data(), onDisk);
    scheduler.runPosted(); // the thread's own hand-over finds it done
    EXPECT_EQ(store->data(), onDisk);
}
