#include "HalvexCore/Foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <string>

using namespace halvex;
using namespace std::chrono_literals;

TEST(ManualScheduler, RunsDueWorkInOrderAndMovesTheClock)
{
    ManualClock clock(Date(1000s));
    ManualScheduler scheduler(&clock);
    std::string log;
    scheduler.schedule(500ms, [&] { log += "b@" + std::to_string(clock.now().time_since_epoch().count()) + ";"; });
    scheduler.schedule(200ms, [&] { log += "a;"; });
    auto cancelled = scheduler.schedule(300ms, [&] { log += "never;"; });
    cancelled->cancel();

    scheduler.advance(499ms);
    EXPECT_EQ(log, "a;");
    scheduler.advance(1ms);
    EXPECT_EQ(log, "a;b@1000500;");
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(clock.now(), Date(1000500ms));
}

TEST(ManualScheduler, WorkScheduledByWorkRunsWhenDue)
{
    ManualScheduler scheduler;
    int runs = 0;
    scheduler.schedule(100ms, [&] {
        ++runs;
        scheduler.schedule(100ms, [&] { ++runs; });
    });
    scheduler.advance(150ms);
    EXPECT_EQ(runs, 1);
    scheduler.advance(50ms);
    EXPECT_EQ(runs, 2);
}
