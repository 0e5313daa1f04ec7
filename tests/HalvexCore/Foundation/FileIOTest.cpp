/*
 * Exercises file reading, atomic writing and version-checked replacing against a real temporary
 * folder, then the preferences store, whose files must survive the same failures. Each test but
 * the one on /proc gets its own temporary home, and most check both the reported result and what
 * is left on disk: contents, permissions, links and stray files. Two tests swap in a replacement
 * flush function through a global hook, which has to be put back before the test can end.
 */
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/FileModes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace halvex;

namespace {
using halvex::test::modeOf;
} // namespace

TEST(FileIO, AtomicWriteCreatesPrivateFilesAndKeepsExistingModes)
{
    test::TempHome home;
    const auto folder = home.path() / "a" / "b";
    ASSERT_TRUE(FileIO::createFolders(folder));
    EXPECT_EQ(modeOf(folder), 0700u);

    const auto file = folder / "x.json";
    ASSERT_TRUE(FileIO::writeAtomically(file, "one"));
    EXPECT_EQ(modeOf(file), 0600u);
    ::chmod(file.c_str(), 0640);
    // An atomic write puts a new file in the old one's place, so the old permissions have to be
    // carried over; otherwise 0640 would fall back to the 0600 of a new file.
    ASSERT_TRUE(FileIO::writeAtomically(file, "two"));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(FileIO::readFile(file).bytes, "two");
}

TEST(FileIO, AtomicWriteFollowsSymbolicLinks)
{
    test::TempHome home;
    const auto target = home.path() / "real.json";
    const auto link = home.path() / "link.json";
    ASSERT_TRUE(FileIO::writeAtomically(target, "old"));
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory of the test.
    std::filesystem::create_symlink("real.json", link);
    // The write has to land on the file behind the link. Renaming over the link's own path would
    // turn it into a regular file and leave the target with the old text.
    ASSERT_TRUE(FileIO::writeAtomically(link, "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(FileIO::readFile(target).bytes, "new");
}

TEST(FileIO, AKnownVersionIsReplacedAndAnyOtherMovedAsideAsItIs)
{
    test::TempHome home;
    const auto file = home.path() / "data.json";
    const auto target = home.path() / "elsewhere.txt";
    int asked = 0;
    // Proposes a name for whatever has to be moved away, with the attempt number in it so that a
    // taken name leads to a different one. The counter shows whether a name was asked for at all.
    const auto aside = [&](int attempt) {
        ++asked;
        return home.path() / ("aside-" + std::to_string(attempt));
    };

    // Over nothing; the stamp is the version a read then finds.
    FileIO::ReplaceResult first = FileIO::replaceKnownVersion(file, "one", std::nullopt, aside);
    ASSERT_EQ(first.error, 0);
    EXPECT_TRUE(first.replaced);
    EXPECT_FALSE(first.foundOther);
    EXPECT_EQ(first.written, FileIO::readFile(file).stamp);
    EXPECT_EQ(modeOf(file), 0600u);

    // Over the version expected: its permissions stay.
    ::chmod(file.c_str(), 0640);
    // Each call passes the stamp returned by the one before, as a caller holding a known version
    // would. The chmod in between does not make the file another version.
    const FileIO::ReplaceResult second = FileIO::replaceKnownVersion(file, "two", first.written, aside);
    ASSERT_EQ(second.error, 0);
    EXPECT_FALSE(second.foundOther);
    EXPECT_EQ(modeOf(file), 0640u);
    // Neither of the first two writes had anything to move away, so no name was requested.
    EXPECT_EQ(asked, 0);

    // A link in its place is moved aside as a link; its target is never written.
    ASSERT_TRUE(FileIO::writeAtomically(target, "theirs"));
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    // The expected stamp belongs to the regular file that was removed, so the link counts as a
    // different version.
    const FileIO::ReplaceResult third = FileIO::replaceKnownVersion(file, "three", second.written, aside);
    ASSERT_EQ(third.error, 0);
    EXPECT_TRUE(third.foundOther);
    EXPECT_EQ(third.setAside, home.path() / "aside-0");
    EXPECT_EQ(std::filesystem::read_symlink(third.setAside), target);
    EXPECT_EQ(FileIO::readFile(target).bytes, "theirs");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(FileIO::readFile(file).bytes, "three");
    // The new file gets the private mode of a fresh one and inherits nothing from what was moved
    // aside.
    EXPECT_EQ(modeOf(file), 0600u);

    // Expecting nothing, a file there is another version too; taken names are skipped.
    const FileIO::ReplaceResult fourth = FileIO::replaceKnownVersion(file, "four", std::nullopt, aside);
    ASSERT_EQ(fourth.error, 0);
    // The link from the third write still holds aside-0, so attempt 0 is refused and attempt 1 is
    // used.
    EXPECT_EQ(fourth.setAside, home.path() / "aside-1");
    EXPECT_EQ(FileIO::readFile(fourth.setAside).bytes, "three");
    EXPECT_EQ(FileIO::readFile(file).bytes, "four");
}

TEST(FileIO, ReadDistinguishesMissingFromUnreadable)
{
    test::TempHome home;
    EXPECT_EQ(FileIO::readFile(home.path() / "missing").status, FileIO::ReadStatus::notFound);
    // A folder at the file's place: the reason is the read's own, not a leftover errno.
    errno = ENOSPC;
    const FileIO::ReadResult folder = FileIO::readFile(home.path());
    EXPECT_EQ(folder.status, FileIO::ReadStatus::failed);
    EXPECT_EQ(folder.error, EISDIR);
    EXPECT_EQ(folder.reason, "Is a directory");
}

// Opening a named pipe for reading waits for a writer; a device may do
// anything. Neither is opened: the read fails at once. (A hang fails the test
// through ctest's timeout.)
TEST(FileIO, ReadRefusesPipesAndDevicesWithoutBlocking)
{
    test::TempHome home;
    const auto fifo = home.path() / "data.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FileIO::ReadResult pipe = FileIO::readFile(fifo);
    EXPECT_EQ(pipe.status, FileIO::ReadStatus::failed);
    EXPECT_EQ(pipe.reason, "a named pipe, not a regular file");

    const std::filesystem::path link = home.path() / "device.json";
    std::filesystem::create_symlink("/dev/zero", link); // would never end
    // The link is followed when judging the kind of file, so the reason names the device and not
    // the link.
    const FileIO::ReadResult device = FileIO::readFile(link);
    EXPECT_EQ(device.status, FileIO::ReadStatus::failed);
    EXPECT_EQ(device.reason, "a device, not a regular file");
}

// The size bound: a file at the bound is read whole, one byte more is refused
// by its size before anything is read, and the open of a file the program
// did not write hands back a descriptor only for a regular file.
TEST(FileIO, ReadAndOpenKeepToTheSizeBound)
{
    test::TempHome home;
    const auto file = home.path() / "shot.png";
    ASSERT_TRUE(FileIO::writeAtomically(file, std::string(1000, 'x')));

    struct Case {
        std::uint64_t bound;
        FileIO::ReadStatus status;
        std::size_t bytes;
    };
    // 1000 bytes pass a bound of 1000 and fail one of 999. A bound of 0 is a real bound that
    // refuses this file, not a way of asking for no limit; anySize does that.
    for (const Case& c : { Case{ 1000, FileIO::ReadStatus::ok, 1000 }, Case{ 999, FileIO::ReadStatus::failed, 0 },
             Case{ 0, FileIO::ReadStatus::failed, 0 }, Case{ FileIO::anySize, FileIO::ReadStatus::ok, 1000 } }) {
        const FileIO::ReadResult read = FileIO::readFile(file, c.bound);
        EXPECT_EQ(read.status, c.status) << c.bound;
        // A refused read hands back no bytes, not the part that would have fitted.
        EXPECT_EQ(read.bytes.size(), c.bytes) << c.bound;
        if (c.status != FileIO::ReadStatus::ok) {
            EXPECT_EQ(read.error, EFBIG);
            EXPECT_EQ(read.reason, "larger than " + std::to_string(c.bound) + " bytes");
        }
        const FileIO::OpenResult opened = FileIO::openRegular(file, c.bound);
        EXPECT_EQ(opened.status, c.status) << c.bound;
        EXPECT_EQ(opened.file.isOpen(), c.status == FileIO::ReadStatus::ok);
        if (opened.file.isOpen()) {
            EXPECT_EQ(opened.file.size(), 1000u);
        }
    }

    // A sparse file is as large as it says, however little it holds.
    const auto sparse = home.path() / "sparse.png";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The file claims 1 GiB without storing data. off_t is applied before the shift so that
        // the shift is done in the type ftruncate takes.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    // The bound is 50 MiB, far below the claimed size, so the refusal comes without reading a
    // gibibyte of zeros.
    EXPECT_EQ(FileIO::readFile(sparse, 50u << 20).error, EFBIG);

    // Neither a pipe nor a device is opened.
    const auto fifo = home.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path zero = home.path() / "zero.png";
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const auto& path : { fifo, zero }) {
        const FileIO::OpenResult opened = FileIO::openRegular(path);
        EXPECT_EQ(opened.status, FileIO::ReadStatus::failed);
        EXPECT_FALSE(opened.file.isOpen());
        // Pipes and devices share EINVAL, while a folder keeps its own EISDIR, checked below.
        EXPECT_EQ(opened.error, EINVAL);
    }
    EXPECT_EQ(FileIO::openRegular(home.path() / "missing.png").status, FileIO::ReadStatus::notFound);
    EXPECT_EQ(FileIO::openRegular(home.path()).error, EISDIR);
}

// Files under /proc tell a size of 0 and still have contents.
TEST(FileIO, ReadTakesWhatAFileGivesBeyondItsStatedSize)
{
    const FileIO::ReadResult stat = FileIO::readFile("/proc/self/stat", 4096);
    ASSERT_EQ(stat.status, FileIO::ReadStatus::ok);
    EXPECT_FALSE(stat.bytes.empty());
    // A stated size of 0 passes any check made beforehand, so the bound must also hold for the
    // bytes that actually arrive: more than 3 come, and the read fails.
    EXPECT_EQ(FileIO::readFile("/proc/self/stat", 3).error, EFBIG);
}

namespace {
// Records what every flush of a write is applied to.
std::vector<bool> g_syncedFolders;
// Notes whether the descriptor is a folder, then does the real flush, so the write under test runs
// its normal course.
int recordSync(int fd)
{
    struct stat st { };
    ::fstat(fd, &st);
    g_syncedFolders.push_back(S_ISDIR(st.st_mode));
    return ::fsync(fd);
}
// Stands in for a disk that fails on flush. errno is set because the write is expected to report
// that very code.
int failSync(int)
{
    errno = EIO;
    return -1;
}
} // namespace

TEST(FileIO, AtomicWriteFlushesTheFileThenItsFolder)
{
    test::TempHome home;
    g_syncedFolders.clear();
    FileIO::hooks::syncDescriptor = &recordSync;
    // The result is kept and the hook reset before anything is asserted: a failed ASSERT returns
    // at once and would leave the hook set for later tests.
    const bool written = FileIO::writeAtomically(home.path() / "x.json", "one");
    FileIO::hooks::syncDescriptor = nullptr;
    ASSERT_TRUE(written);
    // Exactly two flushes in this order: the file's contents first, then the folder, which makes
    // the new name itself last through a crash.
    EXPECT_EQ(g_syncedFolders, (std::vector<bool>{ false, true }));
}

TEST(FileIO, AtomicWriteReportsWhyItFailed)
{
    test::TempHome home;
    const auto file = home.path() / "x.json";
    ASSERT_TRUE(FileIO::writeAtomically(file, "old"));

    FileIO::hooks::syncDescriptor = &failSync;
    const FileIO::WriteResult failed = FileIO::writeAtomically(file, "new");
    FileIO::hooks::syncDescriptor = nullptr;
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, EIO);
    // The flush failed before the new file took the old one's place, so the old contents are
    // whole.
    EXPECT_EQ(FileIO::readFile(file).bytes, "old");

    // The write does not create a missing parent folder; it reports ENOENT. The count below then
    // covers both failures: x.json is the only entry, with no temporary file and no folder "gone".
    const FileIO::WriteResult missing = FileIO::writeAtomically(home.path() / "gone" / "x.json", "new");
    EXPECT_EQ(missing.error, ENOENT);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 1);
}

TEST(FileIO, LeftoversOfAKilledWriteAreRemoved)
{
    test::TempHome home;
    const auto file = home.path() / "data.json";
    ASSERT_TRUE(FileIO::writeAtomically(file, "whole"));
    // A temporary file is named with a dot, the target's name, another dot and six characters.
    // Both names here fit that pattern.
    for (const char* name : { ".data.json.a1B2c3", ".data.json.XXXXXX" })
        ASSERT_TRUE(FileIO::writeAtomically(home.path() / name, "half"));
    // Not ours: other names, other lengths, a folder.
    for (const char* name : { ".data.json.a1B2c", ".data.json.a1B2c3d", ".other.json.a1B2c3", "data.json.a1B2c3" })
        ASSERT_TRUE(FileIO::writeAtomically(home.path() / name, "keep"));
    // The word "folder" also has six letters, so this name fits the pattern and is spared only
    // because it is a directory.
    std::filesystem::create_directory(home.path() / ".data.json.folder");

    EXPECT_EQ(FileIO::removeLeftoverTemporaries(file), 2);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".data.json.a1B2c3"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".data.json.XXXXXX"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".data.json.a1B2c"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".data.json.a1B2c3d"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".other.json.a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(home.path() / "data.json.a1B2c3"));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".data.json.folder"));
    EXPECT_EQ(FileIO::readFile(file).bytes, "whole");
}

TEST(Preferences, KeepsTypesApartAndSurvivesReopening)
{
    test::TempHome home;
    const auto file = home.path() / "config" / "Orvane" / "preferences.json";
    {
        // The inner scope ends this object before the file is opened again, so the values below
        // can come only from disk. The parent folders do not exist yet and are created on the way.
        Preferences prefs(file);
        prefs.setBool(QStringLiteral("hoverToExpand"), false);
        prefs.setString(QStringLiteral("theme"), QStringLiteral("midnight"));
        prefs.setDouble(QStringLiteral("ambientVolume"), 0.4);
        prefs.setStringList(QStringLiteral("agentAlwaysRules"), { QStringLiteral("a"), QStringLiteral("b") });
    }
    Preferences prefs(file);
    // The value is optional, and an empty one does not equal false, so this also proves that the
    // setting was found.
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), false);
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("theme")).has_value()); // a string is not a Boolean
    EXPECT_EQ(prefs.stringValue(QStringLiteral("theme")), QStringLiteral("midnight"));
    // The second argument is the fallback; 0 differs from the stored 0.4, so a missing value would
    // show.
    EXPECT_DOUBLE_EQ(prefs.doubleValue(QStringLiteral("ambientVolume"), 0), 0.4);
    EXPECT_EQ(prefs.stringListValue(QStringLiteral("agentAlwaysRules"))->size(), 2);
    EXPECT_FALSE(prefs.contains(QStringLiteral("missing")));
    EXPECT_EQ(prefs.setAsideFile(), std::nullopt);
    EXPECT_EQ(modeOf(file), 0600u);
}

// The user's settings survive a file that cannot be read or understood: it is
// never replaced by a fresh file holding only the newest setting.
TEST(Preferences, UnreadableFileIsLeftAloneAndNeverWritten)
{
    test::TempHome home;
    const auto file = home.path() / "preferences.json";
    ASSERT_TRUE(FileIO::writeAtomically(file, R"({"theme":"ocean"})"));
    ::chmod(file.c_str(), 0);
    // Root can read a file whatever its mode, so the failure this test needs cannot be brought
    // about.
    if (::access(file.c_str(), R_OK) == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    Preferences prefs(file);
    EXPECT_FALSE(prefs.lastError().isEmpty());
    // The setter still works in memory, but must not save: that would replace the theme in the
    // file with this one setting.
    prefs.setBool(QStringLiteral("hoverToExpand"), false);
    EXPECT_EQ(prefs.boolValue(QStringLiteral("hoverToExpand")), false); // for this run
    ::chmod(file.c_str(), 0600);
    // The mode was restored just above so that the test itself can read the file and compare it
    // byte for byte.
    EXPECT_EQ(FileIO::readFile(file).bytes, R"({"theme":"ocean"})");
}

TEST(Preferences, FolderOrPipeAtTheFilesPlaceIsLeftAlone)
{
    test::TempHome home;
    const auto folder = home.path() / "folder" / "preferences.json";
    std::filesystem::create_directories(folder);
    Preferences inFolder(folder);
    EXPECT_TRUE(inFolder.lastError().contains(QStringLiteral("Is a directory")));
    // Setting a value is what could trigger a write. The folder must still be there afterwards,
    // and so must the pipe below, which a rename would replace without any error.
    inFolder.setBool(QStringLiteral("hoverToExpand"), false);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    const auto fifo = home.path() / "preferences.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Preferences piped(fifo); // does not wait for a writer
    piped.setBool(QStringLiteral("hoverToExpand"), false);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(Preferences, UndecodableFileIsMovedAsideBeforeAnythingIsWritten)
{
    test::TempHome home;
    const auto file = home.path() / "preferences.json";
    // The clock stands still at a known second, so the name of the moved file can be predicted.
    const ManualClock clock(Date{} + std::chrono::seconds(1'700'000'000));
    // One text is cut off and does not parse; the other is valid JSON but an array, not an object
    // of settings. Both are treated as undecodable.
    for (const std::string bytes : { "{\"theme\": \"ocean\",", "[1, 2]" }) {
        ASSERT_TRUE(FileIO::writeAtomically(file, bytes));
        Preferences prefs(file, nullptr, clock);
        // Moving the file away succeeded, so there is no error to report and new settings can be
        // saved.
        EXPECT_TRUE(prefs.lastError().isEmpty());
        const auto aside = home.path() / "preferences.unreadable-1700000000.json";
        EXPECT_EQ(prefs.setAsideFile(), aside);
        EXPECT_EQ(FileIO::readFile(aside).bytes, bytes);
        EXPECT_FALSE(std::filesystem::exists(file));
        prefs.setString(QStringLiteral("theme"), QStringLiteral("sand"));
        // A second object reads the file while the first still exists, so the setting was saved
        // when it was set and not on destruction.
        EXPECT_EQ(Preferences(file).stringValue(QStringLiteral("theme")), QStringLiteral("sand"));
        // A second one in the same second finds the name taken: left alone, not written.
        ASSERT_TRUE(FileIO::writeAtomically(file, bytes));
        // The clock gives the same name again, and the file moved earlier still has it.
        // Overwriting that file would lose its contents, so the new one stays in place and later
        // settings are not saved.
        Preferences again(file, nullptr, clock);
        EXPECT_FALSE(again.lastError().isEmpty());
        EXPECT_EQ(again.setAsideFile(), std::nullopt) << "nothing was moved";
        again.setString(QStringLiteral("theme"), QStringLiteral("paper"));
        EXPECT_EQ(FileIO::readFile(file).bytes, bytes);
        // Frees the name for the next round, which uses the same second and expects its own move
        // to succeed.
        std::filesystem::remove(aside);
    }
}
