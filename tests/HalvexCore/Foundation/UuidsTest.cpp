/*
 * Checks the version, variant and uniqueness of generated identifiers by putting 20,000 from each
 * of two threads into one set.
 */
#include "HalvexCore/Foundation/Uuids.h"

#include <QSet>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halvex {
namespace {

std::vector<QUuid> made(int count)
{
    std::vector<QUuid> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ids.push_back(Uuids::make());
    return ids;
}

TEST(Uuids, AreRandomVersionFourAndNeverRepeatWithinOrAcrossThreads)
{
    std::vector<QUuid> ids = made(20'000);
    std::vector<QUuid> others;
    // join() finishes the writes to "others" before this thread reads it.
    std::thread([&] { others = made(20'000); }).join();
    ids.insert(ids.end(), others.begin(), others.end());
    QSet<QUuid> seen;
    for (const QUuid& id : ids) {
        EXPECT_EQ(id.version(), QUuid::Random);
        EXPECT_EQ(id.variant(), QUuid::DCE);
        seen.insert(id);
    }
    // A set drops duplicates, so a single repeat among the 40,000 would make it smaller than the
    // list.
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(ids.size()));
    EXPECT_FALSE(seen.contains(QUuid()));
}

} // namespace
} // namespace halvex
