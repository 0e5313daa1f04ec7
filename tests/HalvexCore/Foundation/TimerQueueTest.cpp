/*
 * Tests the queue behind delayed work, both through ManualScheduler and directly. The direct test
 * performs random operations on the queue and on a plain list, and compares their sizes after each
 * step and their items at each pop.
 */
#include "HalvexCore/Foundation/TimerQueue.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

TEST(TimerQueue, AnItemMayBeCancelledAfterItsQueueIsGone)
{
    // Held outside the block, so the item outlives the scheduler. It still counts as pending,
    // since it has neither run nor been cancelled.
    WorkItemPtr survivor;
    {
        ManualScheduler scheduler;
        survivor = scheduler.schedule(10ms, [] {});
    }
    EXPECT_TRUE(survivor->isPending());
    survivor->cancel();
    EXPECT_FALSE(survivor->isPending());
}

TEST(TimerQueue, AnItemOfAnotherSchedulerIsNotMoved)
{
    ManualScheduler one;
    ManualScheduler other;
    int ran = 0;
    const WorkItemPtr item = one.schedule(10ms, [&] { ++ran; });
    // The refused move must leave both sides alone: "other" never runs the item, and "one" still
    // runs it at its first due time of 10 ms.
    EXPECT_FALSE(other.reschedule(item, 1ms));
    other.advance(1s);
    EXPECT_EQ(ran, 0);
    one.advance(10ms);
    EXPECT_EQ(ran, 1);
}

// Random schedules, moves, cancels and pops against a plain list sorted by (due, order): the queue must give
// the very same items in the very same order, whatever the mix.
TEST(TimerQueue, GivesItemsInDueThenPushOrderUnderARandomMix)
{
    // A fixed seed makes each run repeat the same operations, so a failure can be reproduced.
    std::mt19937 random(20261217);
    for (int round = 0; round < 20; ++round) {
        TimerQueue queue;
        struct Model {
            std::int64_t due;
            std::uint64_t order;
            WorkItemPtr item;
        };
        std::vector<Model> model;
        std::uint64_t order = 0;
        for (int step = 0; step < 3000; ++step) {
            const int action = static_cast<int>(random() % 10);
            const std::int64_t due = static_cast<std::int64_t>(random() % 50); // many equal due times
            // An empty list forces a push, so the branches below can pick an element and take a
            // remainder by the size.
            if (action < 4 || model.empty()) {
                auto item = std::make_shared<WorkItem>([] {});
                queue.push(item, due);
                model.push_back({ due, order++, item });
            } else if (action < 6) {
                Model& chosen = model[random() % model.size()];
                ASSERT_TRUE(queue.move(chosen.item, due));
                chosen.due = due;
                // A move counts as a new push: among items with equal due times the moved one goes
                // last.
                chosen.order = order++;
            } else if (action < 8) {
                const auto at = model.begin() + static_cast<std::ptrdiff_t>(random() % model.size());
                at->item->cancel();
                EXPECT_FALSE(queue.move(at->item, due));
                model.erase(at);
            } else {
                const auto first = std::min_element(model.begin(), model.end(),
                    [](const Model& a, const Model& b) { return std::tie(a.due, a.order) < std::tie(b.due, b.order); });
                ASSERT_EQ(queue.earliestDue(), first->due);
                ASSERT_EQ(queue.pop(), first->item);
                model.erase(first);
            }
            // Also shows that a cancelled item leaves the count at once, not only when its turn
            // comes.
            ASSERT_EQ(queue.size(), model.size());
        }
    }
}
