/*
 * Tests how DataFolderLock makes the data folder private, takes a lock on a file inside it and
 * keeps that lock when the folder changes underneath. Two lock objects in one process play two
 * running programs, so the tests depend on the lock conflicting between objects and not only
 * between processes. The constructor makes the first attempt, status() and error() tell how it
 * went, and keep() checks again later. Being held elsewhere is final for an object, while a
 * failure can still turn into success.
 */
#include "Halvex/Platform/Process/DataFolderLock.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "support/FileModes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace halvex {
namespace {

using halvex::test::modeOf;

class DataFolderLockTest : public ::testing::Test {
protected:
    test::TempHome home;
    // Built from home, so it must be declared after it. The folder does not exist yet; the lock
    // has to create it along with its parents.
    std::filesystem::path folder = home.path() / "data" / "Orvane";
};

TEST_F(DataFolderLockTest, OneHolderAtATime)
{
    // Held by pointer so that the lock can be released in the middle of the test.
    auto first = std::make_unique<DataFolderLock>(folder);
    EXPECT_EQ(first->status(), DataFolderLock::Status::taken);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / DataFolderLock::fileName), 0600u);
    {
        const DataFolderLock second(folder);
        EXPECT_EQ(second.status(), DataFolderLock::Status::heldElsewhere);
        // Another holder is an ordinary answer and not a system error, so no error number comes
        // with it.
        EXPECT_EQ(second.error(), 0);
    }
    first.reset();
    const DataFolderLock third(folder);
    EXPECT_EQ(third.status(), DataFolderLock::Status::taken);
}

TEST_F(DataFolderLockTest, AFolderOthersMayEnterIsNarrowed)
{
    ASSERT_TRUE(FileIO::createFolders(folder, 0755));
    // chmod is not affected by the umask, so the folder surely starts out at 0755.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const DataFolderLock lock(folder);
    EXPECT_EQ(lock.status(), DataFolderLock::Status::taken);
    EXPECT_EQ(modeOf(folder), 0700u);
}

// A lock that cannot be taken is a failure with its reason, never a pass.
TEST_F(DataFolderLockTest, ALockThatCannotBeTakenFailsWithItsReason)
{
    const auto lockFile = folder / DataFolderLock::fileName;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // The errno value that error() must report.
        int error;
    };
    const Case cases[] = {
        { "the folder is a file",
            [&] {
                std::filesystem::create_directories(folder.parent_path());
                std::ofstream(folder) << "not a folder";
            },
            ENOTDIR },
        { "the lock file is a symbolic link",
            [&] {
                std::filesystem::create_directories(folder);
                // The link's target does not exist. An open that followed the link could create
                // it, which the check for "elsewhere" below would notice.
                std::filesystem::create_symlink(home.path() / "elsewhere", lockFile);
            },
            ELOOP },
        { "the lock file is a folder", [&] { std::filesystem::create_directories(lockFile); }, EISDIR },
        // Opening it must not wait for a writer.
        { "the lock file is a named pipe",
            [&] {
                std::filesystem::create_directories(folder);
                ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0);
            },
            EINVAL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, be it a file or a folder. A symbolic link is removed
        // itself, not followed.
        std::filesystem::remove_all(folder);
        c.prepare();
        const DataFolderLock lock(folder);
        EXPECT_EQ(lock.status(), DataFolderLock::Status::failed);
        EXPECT_EQ(lock.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(home.path() / "elsewhere"));
    }
}

// The lock used to stay on a file taken away with its folder, and so kept
// nobody out of the folder made anew.
TEST_F(DataFolderLockTest, KeepingTheLockTakesItOnTheFolderAsItStandsNow)
{
    // The cases below differ in what is left at this path: the same file, nothing, or a new file
    // under the old name. A lock belongs to the file and not to its name, so in the last two it
    // would no longer stop a newcomer.
    const auto lockFile = folder / DataFolderLock::fileName;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "nothing changed", [] {} },
        { "the folder removed", [&] { std::filesystem::remove_all(folder); } },
        { "the folder moved away", [&] { std::filesystem::rename(folder, folder.parent_path() / "Orvane.old"); } },
        { "the lock file removed", [&] { std::filesystem::remove(lockFile); } },
        { "the lock file replaced",
            [&] {
                std::filesystem::remove(lockFile);
                std::ofstream(lockFile) << "";
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the parent as well, because the case that moves the folder leaves "Orvane.old"
        // beside it.
        std::filesystem::remove_all(folder.parent_path());
        DataFolderLock lock(folder);
        ASSERT_EQ(lock.status(), DataFolderLock::Status::taken);
        c.change();
        EXPECT_EQ(lock.keep(), DataFolderLock::Status::taken);
        EXPECT_EQ(modeOf(folder), 0700u);
        // A newcomer opens whatever is at the path now, so its refusal proves that keep() locked
        // the present file. The next keep() shows that the failed attempt did not disturb the
        // holder.
        EXPECT_EQ(DataFolderLock(folder).status(), DataFolderLock::Status::heldElsewhere);
        EXPECT_EQ(lock.keep(), DataFolderLock::Status::taken);
    }
}

TEST_F(DataFolderLockTest, AFolderMadeAnewThatAnotherLockedFirstIsLostForGood)
{
    DataFolderLock lock(folder);
    std::filesystem::remove_all(folder);
    // Takes the lock in the gap between the removal of the folder and the next keep().
    auto other = std::make_unique<DataFolderLock>(folder);
    ASSERT_EQ(other->status(), DataFolderLock::Status::taken);
    EXPECT_EQ(lock.keep(), DataFolderLock::Status::heldElsewhere);
    other.reset();
    // The other holder is gone and the lock is free, yet the object does not take it again.
    EXPECT_EQ(lock.keep(), DataFolderLock::Status::heldElsewhere);
    EXPECT_EQ(lock.status(), DataFolderLock::Status::heldElsewhere);
}

// A folder that cannot be made again is a failure with its reason, tried again later.
TEST_F(DataFolderLockTest, AFolderThatCannotBeMadeAgainFailsUntilItCan)
{
    DataFolderLock lock(folder);
    std::filesystem::remove_all(folder);
    // A plain file at the folder's path gives ENOTDIR, as in the table of failures above.
    std::ofstream(folder) << "a file where the folder was";
    EXPECT_EQ(lock.keep(), DataFolderLock::Status::failed);
    EXPECT_EQ(lock.error(), ENOTDIR);
    std::filesystem::remove(folder);
    // The same object recovers once the obstacle is gone: it makes the folder again and locks it,
    // as the refused newcomer below confirms.
    EXPECT_EQ(lock.keep(), DataFolderLock::Status::taken);
    EXPECT_EQ(DataFolderLock(folder).status(), DataFolderLock::Status::heldElsewhere);
}

} // namespace
} // namespace halvex
