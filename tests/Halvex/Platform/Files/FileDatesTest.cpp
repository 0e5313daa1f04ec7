/*
 * Checks which statx timestamp becomes a file's creation date, first on hand-filled structures,
 * then on a real file in a temporary directory.
 */
#include "Halvex/Platform/Files/FileDates.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace halvex {
namespace {

TEST(FileDates, BirthTimeElseModificationTime)
{
    struct statx attributes { };
    // 1'000 s plus 500'000'000 ns is 1'000'500 ms, so the half second must survive the conversion.
    attributes.stx_btime = { 1'000, 500'000'000, 0 };
    attributes.stx_mtime = { 2'000, 0, 0 };

    attributes.stx_mask = STATX_BTIME | STATX_MTIME;
    EXPECT_EQ(creationDateOf(attributes), Date(std::chrono::milliseconds(1'000'500)));
    // Where the file system keeps no birth time, the file still counts, by its modification time.
    attributes.stx_mask = STATX_MTIME;
    EXPECT_EQ(creationDateOf(attributes), dateFromUnixSeconds(2'000));
    // Both times are still filled in; only the mask marks them as not valid, so neither may be
    // used.
    attributes.stx_mask = 0;
    EXPECT_EQ(creationDateOf(attributes), std::nullopt);
}

TEST(FileDates, ReadsARealFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto created = FileDates::system()->created(path);
    ASSERT_TRUE(created);
    const auto now = std::chrono::system_clock::now();
    // The absolute difference accepts a file time slightly ahead of or behind this clock reading.
    EXPECT_LT(std::chrono::abs(now - *created), std::chrono::minutes(5));
    EXPECT_EQ(FileDates::system()->created(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

} // namespace
} // namespace halvex
