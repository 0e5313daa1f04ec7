#include "Halvex/Views/Onboarding/OnboardingView.h"

#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Calendar/RemindersSync.h"
#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Controls/Switch.h"
#include "Halvex/Views/ScaledText.h"
#include "Halvex/Views/ViewEnvironment.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "support/Drawn.h"
#include "support/TempDir.h"
#include "support/TestFonts.h"
#include "support/TextLines.h"
#include "support/fakes/FakeEventStore.h"
#include "support/fakes/FakeLoginItem.h"
#include "support/fakes/FakeNotificationServer.h"
#include "support/fakes/FakeReminderStore.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace halvex {
namespace {

using namespace std::chrono_literals;

// The pager gets callbacks that capture this fixture and pointers to its members, so it must not
// outlive the fixture. Tests keep it in a local unique_ptr, which is gone before the members are
// destroyed.
class OnboardingViewTest : public ::testing::Test {
protected:
    // Declared before the scheduler, which takes its address.
    ManualClock clock{ dateFromUnixSeconds(1773133200) };
    ManualScheduler scheduler{ &clock };
    FakeLoginItem login;
    FakeNotificationServer notifications;
    // Must stand before prefs, whose initialiser asks it for a path.
    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    FakeEventStore calendarStore;
    FakeReminderStore reminderStore;
    // A counter rather than a flag, so that a callback run twice fails a test that expects 1.
    int finished = 0;
    int broughtForward = 0;

    // The pager reads this through a lambda, not as a copied value. Tests that need false set it
    // before they call makePager, so the page is built with it.
    bool trayAvailable = true;

    std::unique_ptr<OnboardingView> makePager(OnboardingPage page = OnboardingPage::welcome)
    {
        auto pager = std::make_unique<OnboardingView>(
            page, [this] { ++finished; },
            OnboardingSources{ scheduler, &login, &notifications, [this] { ++broughtForward; }, &prefs, &calendarStore,
                &reminderStore, [this] { return trayAvailable; } });
        pager->show();
        return pager;
    }

    // Gives the current page as the wanted type, or null when another kind of page is showing.
    // Asserting that the result is not null therefore also checks which page is up.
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
    // What the footer should show on one page: the primary button's text and whether Back is
    // offered.
    struct Step {
        OnboardingPage page;
        const char* primary;
        bool back;
    };
    // Listed in the order the primary button walks through them, since the loop clicks once per
    // entry.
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
        // An assertion that stops the test, because the loop below indexes four entries.
        ASSERT_EQ(dots.size(), 4u);
        // The page's enum value is used as the index of its dot. For a page of value 1 the
        // expected widths are 7, 20, 7, 7.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dots[static_cast<size_t>(i)].width(), i == static_cast<int>(step.page) ? 20 : 7);
        // Checked before the click, so it still holds in the fourth round; the click after it is
        // the one that finishes.
        EXPECT_EQ(finished, 0);
        pager->primaryButton()->click();
    }
    EXPECT_EQ(finished, 1);
    // Finishing reports through the callback and leaves the last page in place.
    EXPECT_EQ(pager->page(), OnboardingPage::done);
}

// Starts in the middle and goes back twice. The casts show that the page widget itself was
// exchanged, not just the value that page() returns.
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

// Qt has separate codes for the main Return key and the keypad's Enter, so both are tried. The
// keys go to the pager, not to the button.
TEST_F(OnboardingViewTest, ReturnPressesThePrimaryButton)
{
    auto pager = makePager(OnboardingPage::permissions);
    QTest::keyClick(pager.get(), Qt::Key_Return);
    EXPECT_EQ(pager->page(), OnboardingPage::done);
    // The pager is on the last page now, so this press finishes instead of moving on.
    QTest::keyClick(pager.get(), Qt::Key_Enter);
    EXPECT_EQ(finished, 1);
}

// Brackets the delay from both sides: still closed after 340 ms, open after 340 + 10 = 350 ms. A
// delay of 340 ms or less, or of more than 350 ms, fails.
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

// The glow is a soft shadow: below and beside the open notch it fades out
// without a step (no bands) and without an edge where the picture ends.
TEST_F(OnboardingViewTest, TheWelcomeGlowFadesOutWithoutStepsOrEdges)
{
    auto pager = makePager();
    auto* welcome = pageOf<WelcomePage>(*pager);
    ASSERT_NE(welcome, nullptr);
    // Puts the picture fully open at once, without running its delay or animation.
    welcome->setOpenness(1);
    const QImage image = pager->grab().toImage();
    // notchFrame is in the page's coordinates. It is shifted by the page's place in the pager so
    // that it can index the grabbed image, which works while one widget unit is one image pixel.
    const QRect notch = welcome->notchFrame().translated(welcome->mapTo(pager.get(), QPointF(0, 0))).toRect();
    auto level = [&](int x, int y) { return qRed(image.pixel(x, y)); }; // the accent is mostly red
    // Down the middle, from under the notch (past the picture's own bottom) to the title.
    const int x = notch.center().x();
    const QLabel* title = welcome->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    const int titleTop = title->mapTo(pager.get(), QPoint(0, 0)).y();
    // Guarantees rows to walk through. With the title right under the notch, the loop would not
    // run and a largest step of 0 would pass unmeasured.
    ASSERT_GT(titleTop, notch.bottom() + 20);
    int largest = 0;
    // Compares each row with the one below it. The last y is titleTop - 2, which reads titleTop -
    // 1, so the title's own pixels stay out.
    for (int y = notch.bottom() + 2; y < titleTop - 1; ++y)
        largest = std::max(largest, std::abs(level(x, y + 1) - level(x, y)));
    // The step is between neighbouring pixels on a scale of 0 to 255: going from 120 to 123
    // passes, from 120 to 124 fails.
    EXPECT_LE(largest, 3) << "down the middle";
    // Sideways, level with the notch's lower half.
    largest = 0;
    const int y = notch.bottom() - 20;
    // This x hides the outer one, which keeps the notch's middle for the last check of the test.
    // QRect::right() is the last column inside, so right() + 1 is the first one outside.
    for (int x = notch.right() + 1; x < notch.right() + 80; ++x)
        largest = std::max(largest, std::abs(level(x + 1, y) - level(x, y)));
    EXPECT_LE(largest, 3) << "sideways";
    // And it is there: brighter near the notch than far from it.
    EXPECT_GT(level(x, notch.bottom() + 12), level(20, notch.bottom() + 12) + 20);
}

// The glow reaches above the welcome page into the pager's margin: what the
// window shows after Next (its backing store, not a fresh rendering) has no
// amber left there, on the following pages as after Back.
TEST_F(OnboardingViewTest, NoGlowIsLeftAfterThePageChanges)
{
    auto pager = makePager();
    auto* welcome = pageOf<WelcomePage>(*pager);
    ASSERT_NE(welcome, nullptr);
    welcome->setOpenness(1);
    // Lets the pending paint reach the window first, because the picture is taken from what the
    // window shows.
    QApplication::processEvents();
    auto shown = [&] { return pager->screen()->grabWindow(pager->winId()).toImage(); };
    const int middle = pager->width() / 2;
    // Taken once, on the welcome page, and kept for the later pages so that the same pixels are
    // compared throughout.
    const int row = pager->pageView()->mapTo(pager.get(), QPoint(0, 0)).y() - 8; // in the margin above the page
    // Subtracting the red near the left edge cancels the window's own background. Red of 90 in the
    // middle and 40 at the edge gives 50; an even row gives 0.
    auto amber = [&](const QImage& image) { return qRed(image.pixel(middle, row)) - qRed(image.pixel(20, row)); };
    // Shows that the glow does reach this row. Without that, the checks after the page changes
    // would pass even if the row had never been lit.
    ASSERT_GT(amber(shown()), 10) << "the open welcome page glows above itself";

    pager->primaryButton()->click();
    QApplication::processEvents();
    EXPECT_LE(amber(shown()), 1) << "features";
    pager->primaryButton()->click();
    QApplication::processEvents();
    EXPECT_LE(amber(shown()), 1) << "permissions";
    pager->backButton()->click();
    QApplication::processEvents();
    EXPECT_LE(amber(shown()), 1) << "back to features";
}

// Where the introduction's first sentence takes two lines of the page (it
// does in DejaVu Sans and Noto Sans), they come out even, with no word or two
// alone on the second.
TEST_F(OnboardingViewTest, TheIntroductionWrapsInEvenLines)
{
    auto pager = makePager();
    QApplication::processEvents();
    const ScaledText* intro = nullptr;
    // The page holds other texts of this type, so the introduction is picked by its opening words.
    for (const ScaledText* text : pager->pageView()->findChildren<ScaledText*>()) {
        if (text->text().startsWith(QStringLiteral("The notch")))
            intro = text;
    }
    ASSERT_NE(intro, nullptr);
    const QStringList lines = intro->shownLines();
    // With one line there is no wrap to judge.
    ASSERT_GE(lines.size(), 2);
    // Pins the place of the break: this phrase has to begin the last line, not just appear on it.
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("always one hover away")));
    for (const QString& line : lines)
        EXPECT_GE(test::wordCount(line), 3) << lines.join(QLatin1Char('|')).toStdString();
}

// Both lists come from static functions, so no window is built. The size assertions guard the
// indexing that follows them.
TEST_F(OnboardingViewTest, FeaturesAndTipsUseThisDesktopsKeys)
{
    ASSERT_EQ(FeaturesPage::features().size(), 6u);
    EXPECT_TRUE(FeaturesPage::features()[0].detail.endsWith(QStringLiteral("with Ctrl+Return.")));
    ASSERT_EQ(DonePage::tips(true).size(), 3u);
    EXPECT_EQ(DonePage::tips(true)[1].text, QStringLiteral("Or press Alt+N from any app"));
}

TEST_F(OnboardingViewTest, TheLastTipSaysWhereSettingsAndQuitAreOnThisDesktop)
{
    for (const bool tray : { true, false }) {
        // Set before the pager is made; each round builds a new one, so the text follows the flag.
        trayAvailable = tray;
        auto pager = makePager(OnboardingPage::done);
        QStringList texts;
        for (const QLabel* label : pager->pageView()->findChildren<QLabel*>())
            texts << label->text();
        // Matched against whole label texts, because QStringList::contains compares complete
        // entries. An extra word in the label would fail.
        const QString where = tray ? QStringLiteral("Settings and Quit live in the tray icon")
                                   : QStringLiteral("Right-click the notch for Settings and Quit, or press Ctrl+Q in "
                                                    "the open panel");
        EXPECT_TRUE(texts.contains(where)) << "tray " << tray << ": " << texts.join(QLatin1Char('|')).toStdString();
    }
}

// Every text wraps within its page instead of running past its edges, in the face of this run (FontMatrix runs
// it in each common desktop face).
TEST_F(OnboardingViewTest, EveryTextFitsItsPage)
{
    // Qt silently substitutes another family when the wanted one is not installed, and the
    // measurements would then describe the wrong face.
    ASSERT_EQ(QFontInfo(scaledFont(15, 1.0)).family().toStdString(), test::fontUnderTest())
        << "the face under test is not installed";
    // The tip on the last page differs with and without a tray, so both wordings are measured.
    for (const bool tray : { true, false }) {
        trayAvailable = tray;
        for (int n = 0; n < OnboardingView::pageCount; ++n) {
            auto pager = makePager(static_cast<OnboardingPage>(n));
            // Well past the 350 ms by which the welcome picture opens, so that page is measured in
            // its open state.
            scheduler.advance(1s);
            QApplication::processEvents();
            const QWidget* page = pager->pageView();
            const QRect pageRect(page->mapTo(pager.get(), QPoint(0, 0)), page->size());
            EXPECT_TRUE(pager->rect().contains(pageRect)) << "page " << n;
            for (const QLabel* label : page->findChildren<QLabel*>()) {
                // Labels that are hidden on purpose, such as an error line with nothing to report,
                // are left out: their size need not suit their text.
                if (!label->isVisibleTo(pager.get()) || label->text().isEmpty())
                    continue;
                const std::string what = "page " + std::to_string(n) + ": " + label->text().toStdString();
                const QRect inPage(label->mapTo(page, QPoint(0, 0)), label->size());
                EXPECT_TRUE(page->rect().contains(inPage)) << what;
                const QRect text = label->contentsRect();
                // A wrapping label can run out of height. If its text needs 60 pixels at the
                // label's width and the label is 40 high, the rest would be cut off.
                if (label->wordWrap()) {
                    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << what;
                    continue;
                }
                // A label that does not wrap can run out of width instead. Its text is measured
                // line by line, since horizontalAdvance takes a line break as part of one line.
                const QFontMetrics metrics(label->font());
                for (const QString& line : label->text().split(QLatin1Char('\n')))
                    EXPECT_LE(metrics.horizontalAdvance(line), text.width()) << what;
            }
        }
    }
}

TEST_F(OnboardingViewTest, NotificationsAreAllowedWhenTheServiceAnswers)
{
    // Set before the page is built, so the row starts out not granted.
    notifications.answers = false;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    PermissionRow* row = page->notificationsRow();
    EXPECT_FALSE(row->isGranted());
    EXPECT_TRUE(row->allowButton()->isVisible());
    EXPECT_EQ(broughtForward, 0); // showing the page asks no question

    // Changed before the click, because the click is what makes the row ask again.
    notifications.answers = true;
    row->allowButton()->click();
    EXPECT_TRUE(row->isGranted());
    EXPECT_TRUE(row->allowedLabel()->isVisible());
    EXPECT_FALSE(row->allowButton()->isVisible());
    EXPECT_EQ(broughtForward, 1);
}

TEST_F(OnboardingViewTest, CalendarAndRemindersRowsShowTheStoredConsent)
{
    // The consent has three states: never asked, allowed and turned off. An absent preference
    // stands for the first, so it must not be read as false.
    struct Case {
        std::optional<bool> consent;
        PermissionRow::State state;
    };
    const Case cases[] = {
        { std::nullopt, PermissionRow::State::ask },
        { true, PermissionRow::State::granted },
        { false, PermissionRow::State::turnedOff },
    };
    for (const Case& c : cases) {
        // The preferences outlive each round, so both keys are written or removed every time;
        // otherwise the previous case would leak into the next.
        for (const QString& key : { CalendarService::consentKey, RemindersSync::consentKey }) {
            if (c.consent)
                prefs.setBool(key, *c.consent);
            else
                prefs.remove(key);
        }
        auto pager = makePager(OnboardingPage::permissions);
        auto* page = pageOf<PermissionsPage>(*pager);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->rows().size(), 3u);
        EXPECT_EQ(page->rows()[0], page->calendarRow());
        EXPECT_EQ(page->rows()[1], page->remindersRow());
        for (PermissionRow* row : { page->calendarRow(), page->remindersRow() }) {
            EXPECT_EQ(row->state(), c.state) << row->title().toStdString();
            EXPECT_EQ(row->allowedLabel()->isVisible(), c.state == PermissionRow::State::granted);
            // A row that was turned off keeps its Allow button, so the user can change their mind.
            EXPECT_EQ(row->allowButton()->isVisible(), c.state != PermissionRow::State::granted);
            EXPECT_EQ(row->turnedOffLabel()->isVisible(), c.state == PermissionRow::State::turnedOff);
        }
    }
    // The preferences still hold the last case, false. The temporary pager lives until the end of
    // the full expression, long enough for its label to be read.
    EXPECT_EQ(
        pageOf<PermissionsPage>(*makePager(OnboardingPage::permissions))->remindersRow()->turnedOffLabel()->text(),
        QStringLiteral("Previously turned off"));
}

TEST_F(OnboardingViewTest, AllowRecordsTheConsentOnceTheStoreAnswers)
{
    // Starts refused, so that the test can show that allowing the calendar leaves this row alone.
    prefs.setBool(RemindersSync::consentKey, false);
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);

    // A store that cannot be reached records nothing, but the window still comes back.
    calendarStore.openError = QStringLiteral("no bus");
    page->calendarRow()->allowButton()->click();
    // Absent, not false: a failed attempt is not a refusal, and the row keeps asking.
    EXPECT_EQ(prefs.boolValue(CalendarService::consentKey), std::nullopt);
    EXPECT_EQ(page->calendarRow()->state(), PermissionRow::State::ask);
    EXPECT_EQ(broughtForward, 1);

    calendarStore.openError.reset();
    page->calendarRow()->allowButton()->click();
    EXPECT_EQ(prefs.boolValue(CalendarService::consentKey), true);
    EXPECT_EQ(page->calendarRow()->state(), PermissionRow::State::granted);
    // Each row has its own consent; granting one does not touch the other.
    EXPECT_EQ(page->remindersRow()->state(), PermissionRow::State::turnedOff);
    EXPECT_EQ(broughtForward, 2);

    // Turned off before, allowed again: consent only; the sync stays off.
    page->remindersRow()->allowButton()->click();
    EXPECT_EQ(prefs.boolValue(RemindersSync::consentKey), true);
    EXPECT_EQ(prefs.boolValue(RemindersSync::enabledKey), std::nullopt);
    EXPECT_EQ(page->remindersRow()->state(), PermissionRow::State::granted);
    EXPECT_FALSE(page->remindersRow()->turnedOffLabel()->isVisible());
    // One for each of the three clicks, the failed one included.
    EXPECT_EQ(broughtForward, 3);
}

TEST_F(OnboardingViewTest, OpenAtLoginFollowsTheLoginItem)
{
    // Set before the page is built, since the switch takes its first state from the login item.
    login.enabled = true;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->loginSwitch()->isChecked());
    page->loginSwitch()->click();
    EXPECT_FALSE(login.enabled);
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    // isHidden reports whether this widget itself is hidden, whatever its parents' state.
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
    // The click was refused, so the switch has to show the login item's state again and not the
    // one the user asked for.
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_FALSE(page->loginError()->isHidden());
    EXPECT_EQ(page->loginError()->text(), QStringLiteral("Couldn’t change Open at login: Permission denied"));

    // The same switch is tried again on the same page; a success also takes the old error away.
    login.fails = false;
    page->loginSwitch()->click();
    EXPECT_TRUE(login.enabled);
    EXPECT_TRUE(page->loginSwitch()->isChecked());
    EXPECT_TRUE(page->loginError()->isHidden());
}

TEST_F(OnboardingViewTest, EveryControlShowsTheFocusRingWhenTabbedTo)
{
    auto pager = makePager(OnboardingPage::permissions);
    pager->activateWindow();
    // QApplication::focusWidget gives null while no window of the application is active, so the
    // Tab loop needs this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pager.get()));
    const auto* page = pageOf<PermissionsPage>(*pager);
    const QColor ring = focusRingColor(ViewEnvironment::theme(pager.get()));
    // Taken before the first Tab and used as the picture without a ring.
    const QImage plain = pager->grab().toImage();
    std::set<QWidget*> ringed;
    // More presses than the page is expected to have stops; the set built below tells whether each
    // expected control was reached.
    for (int step = 0; step < 10; ++step) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : pager.get(), Qt::Key_Tab);
        QWidget* control = QApplication::focusWidget();
        ASSERT_NE(control, nullptr);
        // The pager can hold the focus itself, and it is not a control with a ring.
        if (control == pager.get())
            continue;
        const auto* button = qobject_cast<QAbstractButton*>(control);
        const QString name = QString::fromUtf8(control->metaObject()->className()) + QStringLiteral(" ")
            + (button ? button->text() : QString());
        const QImage drawn = pager->grab().toImage();
        EXPECT_GT(test::ringPixelsAround(drawn, pager.get(), control, ring), test::ringShowsAbove(control))
            << name.toStdString();
        // The same spot has no pixel of the ring's colour without focus, so the ones counted above
        // come from the ring.
        EXPECT_EQ(test::ringPixelsAround(plain, pager.get(), control, ring), 0) << name.toStdString();
        // The ring lies beside the control, following its round ends: the
        // control is drawn as before.
        const QRect at(control->mapTo(pager.get(), QPoint(0, 0)), control->size());
        // Cuts half the height off each end, where the ring follows the curve. A control of 100 by
        // 30 is compared over its middle 70 pixels.
        const QRect body = at.adjusted(at.height() / 2, 0, -at.height() / 2, 0);
        EXPECT_EQ(drawn.copy(body), plain.copy(body)) << name.toStdString();
        ringed.insert(control);
    }
    std::set<QWidget*> controls{ pager->backButton(), pager->primaryButton(), page->loginSwitch() };
    // A granted row hides its Allow button, which Tab cannot reach then, so just the visible ones
    // are expected.
    for (const PermissionRow* row : page->findChildren<PermissionRow*>()) {
        if (row->allowButton()->isVisible())
            controls.insert(row->allowButton());
    }
    // Three fixed controls and at least two Allow buttons. Without this floor, a page that lost
    // its rows would pass.
    EXPECT_GE(controls.size(), 5u);
    for (QWidget* control : controls)
        EXPECT_TRUE(ringed.count(control)) << control->metaObject()->className();
}

// Two clicks bring the switch back to its starting value, so the whole window can be compared with
// the first picture and a ring left by the mouse would show as a difference.
TEST_F(OnboardingViewTest, AClickShowsNoRing)
{
    auto pager = makePager(OnboardingPage::permissions);
    pager->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pager.get()));
    const QImage plain = pager->grab().toImage();
    QTest::mouseClick(pageOf<PermissionsPage>(*pager)->loginSwitch(), Qt::LeftButton);
    QTest::mouseClick(pageOf<PermissionsPage>(*pager)->loginSwitch(), Qt::LeftButton);
    EXPECT_EQ(pager->grab().toImage(), plain);
}

TEST_F(OnboardingViewTest, TheStateTextsReadOnTheWindowInTheirOwnColours)
{
    // Calendar allowed, task lists turned off, and a failed change of Open at login.
    prefs.setBool(CalendarService::consentKey, true);
    prefs.setBool(RemindersSync::consentKey, false);
    // Makes the click below fail, which is what brings up the login error.
    login.fails = true;
    auto pager = makePager(OnboardingPage::permissions);
    auto* page = pageOf<PermissionsPage>(*pager);
    ASSERT_NE(page, nullptr);
    page->loginSwitch()->click();
    QApplication::processEvents();
    struct Case {
        const char* name;
        QWidget* text;
        QColor hue;
    };
    const Case cases[] = {
        { "allowed", page->calendarRow()->allowedLabel(), NamedColor::green() },
        { "turned off", page->remindersRow()->turnedOffLabel(), NamedColor::orange() },
        { "login error", page->loginError(), NamedColor::orange() },
    };
    const QImage drawn = pager->grab().toImage();
    for (const Case& c : cases) {
        // A hidden text would leave nothing but background in its area, and the colours below
        // would mean nothing.
        ASSERT_TRUE(c.text->isVisible()) << c.name;
        const QRect area(c.text->mapTo(pager.get(), QPoint(0, 0)), c.text->size());
        // The background covers most of a text's area, so its commonest colour is the ground. The
        // letters' edges are blended with it, so the text's colour is read from the pixel that
        // stands out most.
        const QColor ground = test::commonestColor(drawn, area);
        const QColor text = test::strongestPixel(drawn, area, ground);
        EXPECT_GE(contrastRatio(text, ground), 4.5) << c.name << " " << text.name().toStdString();
        // The contrast check alone would accept plain black or white; this one keeps the text near
        // its own hue.
        EXPECT_LT(test::hueDistance(text, c.hue), 0.04) << c.name << " " << text.name().toStdString();
    }
}

} // namespace
} // namespace halvex
