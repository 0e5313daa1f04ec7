/*
 * Builds the whole service container on fakes and checks what two rows of the tab table and the
 * peek strip do with it. An action on a service or a page queues work on a fake queue, the test
 * runs that queue, and the scheduler then hands the result back. Nothing moves on by itself, so an
 * expectation placed before those steps sees the old state. The pages are children of one host
 * widget and reach the services through a shared context.
 */
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Clips/CameraMirror.h"
#include "Halvex/Services/Clips/ClipboardHistory.h"
#include "Halvex/Services/Clips/ClipsService.h"
#include "Halvex/Services/Services.h"
#include "Halvex/Views/Clips/ClipsPages.h"
#include "Halvex/Views/Clips/ClipsView.h"
#include "Halvex/Views/Clips/MirrorView.h"
#include "Halvex/Views/Clips/ScreenshotPeekView.h"
#include "Halvex/Views/TabTable.h"
#include "Halvex/Views/ViewContext.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCamera.h"
#include "support/fakes/FakeFileDates.h"
#include "support/fakes/FakeFileManager.h"
#include "support/fakes/FakePlatformProviders.h"
#include "support/fakes/FakeUrlOpener.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// The Clips and Mirror rows of the tab table and the peek, built from the
// whole container on fakes, as the panel builds them.
class ClipsTabsTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so the home has to come
    // before the preferences file and the folder inside it, and the clock before the scheduler
    // that takes its address.
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    QString folder = QString::fromStdString((home.path() / "shots").string());
    ManualClock clock{ dateFromUnixSeconds(1'750'000'000) };
    ManualScheduler scheduler{ &clock };
    FakeUrlOpener urls;
    test::FakePlatform platform;
    std::unique_ptr<Services> services;
    std::unique_ptr<NotchViewModel> vm;
    std::unique_ptr<ViewContext> context;
    QWidget host; // last: its views go before the services they show

    ClipsTabsTest()
    {
        QDir().mkpath(folder);
        prefs.setString(QStringLiteral("screenshotFolder"), folder);
        services = std::make_unique<Services>(
            ServiceEnvironment{ prefs, clock, scheduler, [] { return Calendar::make("UTC"); }, home.path() / "data",
                nullptr, urls, std::nullopt, QStringLiteral("1.0"), platform.providers() });
        vm = std::make_unique<NotchViewModel>(prefs, scheduler);
        context = std::make_unique<ViewContext>(*vm, *services);
        host.resize(700, 420);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
    }

    // Writes a single byte, as no expectation here looks at the picture, and sets the age through
    // the fake dates: 60s means 60 seconds before the manual clock. A failed open ends this
    // helper, not the calling test, because ASSERT returns from the function it stands in.
    void shot(const QString& name, std::chrono::seconds age)
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        platform.fileDates->dates.insert(path, clock.now() - age);
    }
};

TEST_F(ClipsTabsTest, ChoosingTheClipsTabScansAndItsPageIsTheClipsView)
{
    const TabDescriptor& row = NotchTabs::descriptor(NotchTab::clips);
    ASSERT_TRUE(row.build);
    ASSERT_TRUE(row.chosen);
    shot(QStringLiteral("Screenshot 1.png"), 60s);
    EXPECT_TRUE(services->clips().clips().empty());
    row.chosen(*context);
    // The listing runs on the fake queue and its result comes back as a posted call, so both steps
    // are needed, in this order, before the list is read.
    platform.screenshotLister->runAll();
    scheduler.runPosted();
    ASSERT_EQ(services->clips().clips().size(), 1u);

    QWidget* page = row.build(*context, &host);
    auto* view = qobject_cast<ClipsView*>(page);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->section(), QStringLiteral("screenshots"));
    delete page;
}

TEST_F(ClipsTabsTest, TheMirrorPageRunsTheContainersCamera)
{
    const TabDescriptor& row = NotchTabs::descriptor(NotchTab::mirror);
    ASSERT_TRUE(row.build);
    QWidget* page = row.build(*context, &host);
    ASSERT_TRUE(qobject_cast<MirrorView*>(page));
    page->show();
    platform.cameraQueue->runAll();
    scheduler.runPosted();
    EXPECT_TRUE(services->camera().running());
    EXPECT_TRUE(platform.camera->running);
    page->hide();
    // The device is stopped through the camera queue, so its flag is read after another run of
    // that queue.
    platform.cameraQueue->runAll();
    EXPECT_FALSE(platform.camera->running);
    delete page;
}

TEST_F(ClipsTabsTest, ThePeekStripShowsInFilesAndOurSecretCopiesAreNeverRecorded)
{
    shot(QStringLiteral("Screenshot 2.png"), 1s);
    services->clips().scan();
    platform.screenshotLister->runAll();
    scheduler.runPosted();
    const Clip clip = services->clips().clips().front();
    QWidget* strip = screenshotPeekViews(*context)(clip, 32, &host);
    auto* peek = qobject_cast<ScreenshotPeekView*>(strip);
    ASSERT_TRUE(peek);
    peek->revealButton()->click();
    ASSERT_EQ(platform.fileManager->revealed.size(), 1u);
    EXPECT_EQ(QString::fromStdString(platform.fileManager->revealed.front().string()), clip.url.toLocalFile());
    delete strip;

    // The token copies of Settings go through the container's clipboard.
    ClipboardHistory& history = services->clipboard();
    history.setEnabled(true);
    services->desktopClipboard().putSecretText(QStringLiteral("token-123"));
    // Stepping the scheduler between the two writes lets the history take up the secret before the
    // plain text replaces it. With one step at the end, a single item would prove nothing about
    // the secret.
    scheduler.advance(0ms);
    services->desktopClipboard().putText(QStringLiteral("plain words"));
    scheduler.advance(0ms);
    ASSERT_EQ(history.items().size(), 1u);
    EXPECT_EQ(history.items().front().text, QStringLiteral("plain words"));
}

} // namespace
} // namespace halvex
