#include "Halvex/Views/Onboarding/OnboardingView.h"

#include "Halvex/Views/Onboarding/OnboardingLook.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/Settings/SettingsControls.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/FakeNotificationServer.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;

class OnboardingViewTest : public ::testing::Test {
protected:
    ManualClock clock{ dateFromUnixSeconds(1773133200) };
    ManualScheduler scheduler{ &clock };
    FakeLoginItem login;
    FakeNotificationServer notifications;
    int finished = 0;
    int broughtForward = 0;

    std::unique_ptr<OnboardingView> makePager(OnboardingPage page = OnboardingPage::welcome)
    {
        auto pager = std::make_unique<OnboardingView>(
            page, [this] { ++finished; },
            OnboardingSources{ scheduler, &login, &notifications, [this] { ++broughtForward; } });
        pager->show();
        return pager;
    }

    template <typename Page>
    static Page* pageOf(const OnboardingView& pager)
    {
        return qobject_cast<Page*>(pager.pageView());
    }
};

TEST_F(OnboardingViewTest, FooterWalksThroughThePagesAndOnlyTheLastFinishes)
{
    auto pager = makePager();
    EXPECT_EQ(pager->size(), QSize(760, 520));
    struct Step {
        OnboardingPage page;
        const char* primary;
        bool back;
    };
    const Step steps[] = {
        { OnboardingPage::welcome, "Get started", false },
        { OnboardingPage::features, "Next", true },
        { OnboardingPage::permissions, "Next", true },
        { OnboardingPage::done, "Start using Orvane", false },
    };
    for (const Step& step : steps) {
        EXPECT_EQ(pager->page(), step.page);
        EXPECT_EQ(pager->primaryButton()->text(), QString::fromUtf8(step.primary));
        EXPECT_EQ(pager->backButton()->isVisible(), step.back);
        // The current page's dot is the wide one.
        const auto dots = pager->dotRects();
        ASSERT_EQ(dots.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dots[static_cast<size_t>(i)].width(), i == static_cast<int>(step.page) ? 20 : 7);
        EXPECT_EQ(finished, 0);
        pager->primaryButton()->click();
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(pager->page(), OnboardingPage::done);
}

TEST_F(OnboardingViewTest, BackStepsOnePageAndBuildsThePageAnew)
{
    auto pager = makePager(OnboardingPage::permissions);
    ASSERT_NE(pageOf<PermissionsPage>(*pager), nullptr);
    pager->backButton()->click();
    EXPECT_EQ(pager->page(), OnboardingPage::features);
    ASSERT_NE(pageOf<FeaturesPage>(*pager), nullptr);
    pager->backButton()->click();
    EXPECT_EQ(pager->page(), OnboardingPage::welcome);
    EXPECT_FALSE(pager->backButton()->isVisible());
}

TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButton)
{
    auto pager = makePager(OnboardingPage::permissions);
    QTest::keyClick(pager.get(), Qt::Key_Return);
    EXPECT_EQ(pager->page(), OnboardingPage::done);
    QTest::keyClick(pager.get(), Qt::Key_Enter);
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingViewTest, WelcomePictureOpensAfterItsDelay)
{
    auto pager = makePager();
    auto* welcome = pageOf<WelcomePage>(*pager);
    ASSERT_NE(welcome, nullptr);
    EXPECT_FALSE(welcome->isOpen());
    scheduler.advance(340ms);
    EXPECT_FALSE(welcome->isOpen());
    scheduler.advance(10ms);
    EXPECT_TRUE(welcome->isOpen());
}

TEST_F(OnboardingViewTest, FeaturesAndTipsUseThisDesktopsKeys)
{
    ASSERT_EQ(FeaturesPage::features().size(), 6u);
    EXPECT_TRUE(FeaturesPage::features()[0].detail.endsWith(QStringLiteral("with Ctrl+Return.")));
    ASSERT_EQ(DonePage::tips().size(), 3u);
    EXPECT_EQ(DonePage::tips()[1].text, QStringLiteral("Or press Alt+N from any app"));
}

TEST_F(OnboardingViewTest, NotificationsAreAllowedWhenTheServiceAnswers)
{
    notifications.answers = false;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    PermissionRow* row = page->notificationsRow();
    EXPECT_FALSE(row->isGranted());
    EXPECT_TRUE(row->allowButton()->isVisible());
    EXPECT_EQ(broughtForward, 0); // showing the page asks no question

    notifications.answers = true;
    row->allowButton()->click();
    EXPECT_TRUE(row->isGranted());
    EXPECT_TRUE(row->allowedLabel()->isVisible());
    EXPECT_FALSE(row->allowButton()->isVisible());
    EXPECT_EQ(broughtForward, 1);
}

TEST_F(OnboardingViewTest, OpenAtLoginFollowsTheLoginItem)
{
    login.enabled = true;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loginSwitch()->isChecked());
    page->loginSwitch()->click();
    EXPECT_FALSE(login.enabled);
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_TRUE(page->loginError()->isHidden());
}

TEST_F(OnboardingViewTest, AFailedLoginChangeSaysSoAndShowsTheRealState)
{
    login.fails = true;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    page->loginSwitch()->click();
    EXPECT_FALSE(login.enabled);
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_FALSE(page->loginError()->isHidden());
    EXPECT_EQ(page->loginError()->text(), QStringLiteral("Couldn’t change Open at login: Permission denied"));

    login.fails = false;
    page->loginSwitch()->click();
    EXPECT_TRUE(login.enabled);
    EXPECT_TRUE(page->loginSwitch()->isChecked());
    EXPECT_TRUE(page->loginError()->isHidden());
}

} // namespace
} // namespace halvex
