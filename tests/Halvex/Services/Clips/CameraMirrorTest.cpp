/*
 * Drives a CameraMirror with a fake camera and a hand-run queue, so a test decides when waiting
 * work happens and can check the state in between. make() moves both fakes into the mirror and
 * keeps raw pointers to steer and count with. Tests then call start() or stop(), check what holds
 * at once, and call settle() before checking what reached the camera.
 */
#include "Halvex/Services/Clips/CameraMirror.h"

#include "support/fakes/FakeCamera.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using Permission = CameraDevice::Permission;

class CameraMirrorTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    FakeCamera* camera = nullptr;
    ManualQueue* queue = nullptr;
    // Declared last so that it is destroyed first, while the scheduler it was given still exists.
    std::unique_ptr<CameraMirror> mirror;

    void make(Permission permission = Permission::authorized)
    {
        auto device = std::make_unique<FakeCamera>();
        device->permissionNow = permission;
        auto work = std::make_unique<ManualQueue>();
        camera = device.get();
        queue = work.get();
        // The raw pointers are taken before the moves empty the unique_ptrs. On a second make()
        // they already name the new fakes when the old mirror is destroyed.
        mirror = std::make_unique<CameraMirror>(std::move(device), std::move(work), scheduler);
    }

    // Runs what waits for the main thread and the camera queue until neither has more.
    void settle()
    {
        // Posted calls may fill the queue and queued work may post results back, hence both sides
        // and the loop. Needs make() first, as queue is null until then.
        do {
            scheduler.runPosted();
            queue->runAll();
            scheduler.runPosted();
        } while (queue->pending() > 0);
    }
};

TEST_F(CameraMirrorTest, IdleUntilStartedThenRunsAndStops)
{
    make();
    EXPECT_EQ(mirror->status(), Permission::authorized);
    EXPECT_FALSE(mirror->running());
    settle();
    EXPECT_EQ(camera->configurations, 0); // nothing until the tab opens

    mirror->start();
    EXPECT_FALSE(mirror->running()); // the spinner shows until the camera reports
    settle();
    EXPECT_TRUE(mirror->running());
    EXPECT_EQ(camera->configurations, 1);

    mirror->stop();
    EXPECT_FALSE(mirror->running()); // at once
    EXPECT_TRUE(camera->running);
    settle();
    EXPECT_FALSE(camera->running);

    mirror->start(); // the same camera again, not set up again
    settle();
    EXPECT_TRUE(mirror->running());
    EXPECT_EQ(camera->configurations, 1);
    EXPECT_EQ(camera->starts, 2);
}

TEST_F(CameraMirrorTest, StoppedBeforeTheQueueRanStaysStopped)
{
    make();
    mirror->start();
    mirror->stop();
    settle();
    EXPECT_FALSE(mirror->running());
    EXPECT_FALSE(camera->running);
    // Zero starts shows the camera was never switched on, not merely switched off again.
    EXPECT_EQ(camera->starts, 0);
}

TEST_F(CameraMirrorTest, NoCamera)
{
    make();
    camera->hasCamera = false;
    mirror->start();
    settle();
    EXPECT_TRUE(mirror->noCamera());
    EXPECT_FALSE(mirror->running());
    mirror->stop();
    mirror->start(); // tried again, and still none
    settle();
    // A failed setup is not kept: two starts give two configurations, where a working camera stays
    // at one.
    EXPECT_EQ(camera->configurations, 2);
    EXPECT_TRUE(mirror->noCamera());
}

TEST_F(CameraMirrorTest, ACameraThatDoesNotStartKeepsTheSpinner)
{
    make();
    camera->startsRunning = false;
    mirror->start();
    settle();
    EXPECT_FALSE(mirror->running());
    EXPECT_FALSE(mirror->noCamera());
}

TEST_F(CameraMirrorTest, DeniedStartsNothing)
{
    make(Permission::denied);
    EXPECT_EQ(mirror->status(), Permission::denied);
    mirror->start();
    settle();
    EXPECT_EQ(camera->configurations, 0);
    EXPECT_EQ(camera->accessRequests, 0);
}

TEST_F(CameraMirrorTest, AccessGrantedWhileOpenStartsAndAfterClosingDoesNot)
{
    make(Permission::notDetermined);
    mirror->start();
    EXPECT_EQ(camera->accessRequests, 1);
    EXPECT_EQ(mirror->status(), Permission::notDetermined);
    camera->answerAccess(Permission::authorized);
    settle();
    EXPECT_EQ(mirror->status(), Permission::authorized);
    EXPECT_TRUE(mirror->running());

    make(Permission::notDetermined);
    mirror->start();
    mirror->stop();
    camera->answerAccess(Permission::authorized);
    settle();
    // The late answer is still recorded; only the start is dropped.
    EXPECT_EQ(mirror->status(), Permission::authorized);
    EXPECT_FALSE(mirror->running());
    EXPECT_EQ(camera->starts, 0);
}

TEST_F(CameraMirrorTest, FramesReachTheMainThreadOneAnnouncementAtATime)
{
    make();
    int announced = 0;
    QObject::connect(mirror.get(), &CameraMirror::frameChanged, [&] { ++announced; });
    QImage first(4, 2, QImage::Format_RGB32);
    first.fill(Qt::red);
    QImage second(4, 2, QImage::Format_RGB32);
    second.fill(Qt::blue);
    // Both frames arrive before the main thread runs, so red is replaced by blue and announced
    // once.
    camera->frameHandler(first);
    camera->frameHandler(second);
    scheduler.runPosted();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(mirror->frame().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(CameraMirrorTest, StopsAndReleasesTheCameraWhenGone)
{
    make();
    mirror->start();
    settle();
    // Begins true so the test fails if the release hook never runs. The result is kept in a local
    // because camera must not be read after the reset.
    bool wasRunning = true;
    camera->onRelease = [this, &wasRunning] { wasRunning = camera->running; };
    mirror.reset(); // runs the queued work, the release last
    EXPECT_FALSE(wasRunning);
}

} // namespace
} // namespace halvex
