/*
 * Tests delayed and posted work on two schedulers. ManualScheduler runs delayed work inside
 * advance() and posted work inside runPosted(), so those tests are exact to the millisecond. The
 * main scheduler runs its work from the Qt event loop, so those tests turn the loop until a
 * condition holds. Work lambdas capture test locals by reference, which is why items that might
 * still be pending are cancelled before a test ends.
 */
#include "HalvexCore/Foundation/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;

TEST(ManualScheduler, RunsDueWorkInOrderAndMovesTheClock)
{
    // The clock starts at 1000 s, which is 1000000 in the milliseconds that the log prints. Work
    // due 500 ms later therefore logs 1000500.
    ManualClock clock(Date(1000s));
    ManualScheduler scheduler(&clock);
    std::string log;
    scheduler.schedule(500ms, [&] { log += "b@" + std::to_string(clock.now().time_since_epoch().count()) + ";"; });
    scheduler.schedule(200ms, [&] { log += "a;"; });
    auto cancelled = scheduler.schedule(300ms, [&] { log += "never;"; });
    cancelled->cancel();

    // Passes the due times at 200 ms and 300 ms and stops one millisecond short of "b", so the
    // cancelled item has had its chance to run.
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
    // While an item runs, the clock stands at its due time, not at the end of the advance. The
    // inner item is scheduled at 100 ms and falls due at 200 ms, which 150 + 50 reaches. Counted
    // from 150 ms it would be due at 250 ms and the last check would fail.
    scheduler.schedule(100ms, [&] {
        ++runs;
        scheduler.schedule(100ms, [&] { ++runs; });
    });
    scheduler.advance(150ms);
    EXPECT_EQ(runs, 1);
    scheduler.advance(50ms);
    EXPECT_EQ(runs, 2);
}

TEST(ManualScheduler, RescheduledWorkRunsOnceAtItsNewTimeAsIfScheduledAgain)
{
    ManualScheduler scheduler;
    std::string log;
    const WorkItemPtr moved = scheduler.schedule(100ms, [&] { log += "moved;"; });
    scheduler.schedule(300ms, [&] { log += "other;"; });
    scheduler.advance(50ms);
    EXPECT_TRUE(scheduler.reschedule(moved, 250ms)); // due at 300 ms, after "other" in scheduling order
    // Brings the time to 299 ms, well past the item's first due time of 100 ms, so a leftover of
    // the old schedule would show in the log.
    scheduler.advance(249ms);
    EXPECT_EQ(log, "");
    scheduler.advance(1ms);
    EXPECT_EQ(log, "other;moved;");

    EXPECT_FALSE(scheduler.reschedule(moved, 10ms)) << "it has run";
    const WorkItemPtr cancelled = scheduler.schedule(100ms, [&] { log += "never;"; });
    cancelled->cancel();
    EXPECT_FALSE(scheduler.reschedule(cancelled, 10ms));
    scheduler.advance(1s);
    EXPECT_EQ(log, "other;moved;");
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, PostedWorkWaitsForRunPostedAndRunsInOrder)
{
    ManualScheduler scheduler;
    std::string log;
    scheduler.post([&] {
        log += "a;";
        scheduler.post([&] { log += "c;"; }); // posted while running: runs in the same call, last
    });
    scheduler.post([&] { log += "b;"; });
    scheduler.advance(1s); // time does not run posted work
    EXPECT_EQ(log, "");
    EXPECT_EQ(scheduler.postedCount(), 2);

    // The count includes work posted during the call: "a" and "b" were waiting, and "c" was added
    // by "a".
    EXPECT_EQ(scheduler.runPosted(), 3);
    EXPECT_EQ(log, "a;b;c;");
    EXPECT_EQ(scheduler.postedCount(), 0);
    EXPECT_EQ(scheduler.runPosted(), 0);
}

TEST(ManualScheduler, TakesPostsFromOtherThreads)
{
    ManualScheduler scheduler;
    // Needs no lock: the threads only post, and the pushes happen later on the test's own thread,
    // inside runPosted().
    std::vector<int> ran;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&scheduler, &ran, t] {
            // Each value holds its thread and its position: item 5 of thread 2 is 2005, and 2005 /
            // 1000 gives back 2. With fewer than 1000 items per thread the ranges cannot overlap.
            for (int i = 0; i < 100; ++i)
                scheduler.post([&ran, t, i] { ran.push_back(t * 1000 + i); });
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(scheduler.runPosted(), 400);
    ASSERT_EQ(ran.size(), 400u);
    // Each thread's posts keep their order.
    for (int t = 0; t < 4; ++t) {
        std::vector<int> own;
        std::copy_if(ran.begin(), ran.end(), std::back_inserter(own), [t](int v) { return v / 1000 == t; });
        EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
        EXPECT_EQ(own.size(), 100u);
    }
}

TEST(MainScheduler, RunsWorkPostedFromAnotherThreadOnTheMainThread)
{
    std::thread::id ranOn;
    bool ran = false;
    // Joined at once, so the post has been made before the checks below. The posted work itself
    // runs later on this thread, so the two locals need no lock.
    std::thread([&] {
        Scheduler::main().post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    }).join();
    EXPECT_FALSE(ran); // nothing runs until the event loop turns
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

namespace {

// Turns the event loop until `done` or, as a bound against hanging, 10 s.
bool turnUntil(const std::function<bool()>& done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so the result tells whether the condition holds at the end, even if it came
    // true just as the time ran out.
    return done();
}

} // namespace

TEST(MainScheduler, RunsDelayedWorkInDueOrderAndNeverCancelledWork)
{
    // Each number is the place its item should take. The items are scheduled out of due order, and
    // -1 would appear if the cancelled one ran.
    std::vector<int> ran;
    Scheduler& main = Scheduler::main();
    main.schedule(30ms, [&] { ran.push_back(3); });
    const WorkItemPtr cancelled = main.schedule(1ms, [&] { ran.push_back(-1); });
    main.schedule(20ms, [&] { ran.push_back(2); });
    main.schedule(0ms, [&] { ran.push_back(0); });
    main.schedule(0ms, [&] { ran.push_back(1); }); // same moment: scheduled later, runs later
    cancelled->cancel();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the event loop turns";
    ASSERT_TRUE(turnUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<int>{ 0, 1, 2, 3 }));
    EXPECT_FALSE(cancelled->isPending());
}

TEST(MainScheduler, WorkScheduledByWorkRunsOnALaterTurn)
{
    // Work that keeps scheduling itself at once must not hold the event loop:
    // posted events still get through between its runs.
    int runs = 0;
    bool posted = false;
    // Stays -1 until the posted work runs, which the check for at least 0 relies on.
    int runsWhenPosted = -1;
    WorkItemPtr next;
    // Captured by reference so that it can schedule itself again, so it has to outlive each
    // pending run.
    std::function<void()> again = [&] {
        if (++runs < 1000)
            next = Scheduler::main().schedule(0ms, again);
    };
    next = Scheduler::main().schedule(0ms, again);
    Scheduler::main().post([&] {
        posted = true;
        runsWhenPosted = runs;
    });
    const bool got = turnUntil([&] { return posted && runs == 1000; });
    // On a timeout an item may still be pending, and it would call into locals that are gone after
    // the test.
    next->cancel();
    EXPECT_TRUE(got);
    EXPECT_GE(runsWhenPosted, 0);
    // If all the runs happened in one turn of the loop, the posted work could see 1000 here.
    EXPECT_LT(runsWhenPosted, 10);
}

TEST(MainScheduler, AnEarlierItemIsNotHeldUpByALaterOne)
{
    bool early = false;
    bool late = false;
    // Scheduled first, so the 1 ms item has to overtake it. It is cancelled at the end because it
    // refers to a local flag.
    const WorkItemPtr lateWork = Scheduler::main().schedule(10'000ms, [&] { late = true; });
    Scheduler::main().schedule(1ms, [&] { early = true; });
    EXPECT_TRUE(turnUntil([&] { return early; }));
    EXPECT_FALSE(late);
    lateWork->cancel();
}

TEST(MainScheduler, RescheduledWorkRunsOnceAtItsNewTime)
{
    std::vector<std::string> ran;
    Scheduler& main = Scheduler::main();
    // Moved later: the timer armed for it fires first and must not run it.
    const WorkItemPtr later = main.schedule(1ms, [&] { ran.push_back("later"); });
    main.schedule(40ms, [&] { ran.push_back("middle"); });
    // Moves the item from before "middle", due at 40 ms, to after it, so the order of the log
    // shows which due time was used.
    ASSERT_TRUE(main.reschedule(later, 80ms));
    ASSERT_TRUE(turnUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{ "middle", "later" }));
    EXPECT_FALSE(main.reschedule(later, 1ms)) << "it has run";

    // Moved before the time the timer is armed for: it must not wait for it.
    const WorkItemPtr earlier = main.schedule(60'000ms, [&] { ran.push_back("earlier"); });
    ASSERT_TRUE(main.reschedule(earlier, 0ms));
    EXPECT_TRUE(turnUntil([&] { return ran.size() == 3; }));
    // Has no work left to stop if the item ran. After a timeout it keeps the item from writing to
    // a vector that is gone.
    earlier->cancel();
}
