#include "Halvex/Notch/NotchController.h"

#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Views/TabTable.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeCompositorWatch.h"
#include "support/fakes/FakePanelWindowSystem.h"
#include "support/fakes/FakePointerSource.h"
#include "support/fakes/FakeScreenSource.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace halvex {
namespace {

using std::chrono::milliseconds;

// One 1440 x 900 display without a top panel, where the notch is 180 x 24, and
// one 1920 x 1080 display to its right with a 32-pixel top panel, below which
// a 180 x 32 notch hangs.
const ScreenInfo mainScreen{ QStringLiteral("main"), QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900) };
const ScreenInfo sideScreen{ QStringLiteral("side"), QRect(1440, 0, 1920, 1080), QRect(1440, 32, 1920, 1048) };

class NotchControllerTest : public ::testing::Test {
public:
    void SetUp() override { build(); }

    void build()
    {
        controller.reset();
        auto screensOwned = std::make_unique<FakeScreenSource>(std::vector<ScreenInfo>{ mainScreen, sideScreen });
        auto pointerOwned = std::make_unique<FakePointerSource>();
        auto windowsOwned = std::make_unique<FakePanelWindowSystem>();
        windowsOwned->ignoresInput = ignoresInputRegion;
        auto compositorOwned = std::make_unique<FakeCompositorWatch>(compositing);
        screens = screensOwned.get();
        pointer = pointerOwned.get();
        windows = windowsOwned.get();
        compositor = compositorOwned.get();
        pointer->place(QPoint(100, 500)); // on the main display, away from the notch
        root = new QWidget;
        auto* layout = new QVBoxLayout(root);
        field = new QLineEdit(root);
        layout->addWidget(field);
        controller = std::make_unique<NotchController>(
            root, vm, [this] { return live; }, prefs,
            NotchPlatform{
                std::move(screensOwned), std::move(pointerOwned), std::move(windowsOwned), std::move(compositorOwned) },
            scheduler);
        controller->onExpand = [this] { ++expansions; };
    }

    // A point inside the collapsed notch of the main display.
    static QPoint onNotch() { return { 720, 10 }; }
    static QPoint away() { return { 720, 700 }; }

    void hoverExpand()
    {
        pointer->moveTo(onNotch());
        scheduler.advance(milliseconds(150));
        ASSERT_TRUE(vm.expanded());
    }

    test::TempHome home;
    Preferences prefs{ home.path() / "prefs.json" };
    ManualScheduler scheduler;
    NotchViewModel vm{ prefs, scheduler };
    bool live = false;
    int expansions = 0;
    FakeScreenSource* screens = nullptr;
    FakePointerSource* pointer = nullptr;
    FakePanelWindowSystem* windows = nullptr;
    FakeCompositorWatch* compositor = nullptr;
    bool compositing = true;
    bool ignoresInputRegion = false;
    QWidget* root = nullptr;
    QLineEdit* field = nullptr;
    std::unique_ptr<NotchController> controller;
};

TEST_F(NotchControllerTest, PlacesThePanelAtTheTopCentreOfThePointersDisplay)
{
    EXPECT_EQ(controller->screen(), mainScreen);
    EXPECT_EQ(controller->panel().geometry(), QRect(720 - 520, 0, 1040, 560));
    EXPECT_EQ(vm.notchSize(), QSizeF(180, 24));
    EXPECT_FALSE(vm.hasPhysicalNotch());
    EXPECT_TRUE(controller->ignoresMouseEvents());
    // Only the collapsed notch (180 x 24, padded by 4) takes clicks.
    EXPECT_EQ(windows->inputRegion, QRegion(520 - 100, 0, 200, 28));
    EXPECT_EQ(windows->prepared, 1);
}

TEST_F(NotchControllerTest, WhereClicksCannotPassTheWindowItCoversOnlyTheActiveRectangleAndTheDrawnNotch)
{
    ignoresInputRegion = true;
    compositing = false;
    build();
    // The panel is at (200, 0); the collapsed notch's active rectangle is
    // 200 x 29 from (620, -1), cut at the top of the display.
    EXPECT_EQ(controller->panel().geometry(), QRect(620, 0, 200, 28));
    EXPECT_EQ(windows->inputRegion, QRegion(0, 0, 200, 28)); // all of the window
    // The content stays where it was on the desktop.
    EXPECT_EQ(root->mapToGlobal(QPoint(0, 0)), QPoint(200, 0));
    controller->setDrawnRegion(QRegion(430, 0, 180, 24));
    EXPECT_EQ(controller->visibleRegion(), QRegion(10, 0, 180, 24));

    controller->expand(true);
    EXPECT_EQ(controller->panel().geometry(), QRect(370, 0, 700, 420));
    EXPECT_EQ(windows->inputRegion, QRegion(0, 0, 700, 420));
    EXPECT_EQ(controller->visibleRegion(), QRegion(260, 0, 180, 24));
    // While the notch grows past its active rectangle, the window covers it.
    controller->setDrawnRegion(QRegion(160, 0, 720, 430));
    EXPECT_EQ(controller->panel().geometry(), QRect(360, 0, 720, 430));
    EXPECT_EQ(windows->inputRegion, QRegion(0, 0, 720, 430));
    EXPECT_EQ(root->mapToGlobal(QPoint(0, 0)), QPoint(200, 0));

    // On the other display, below its top panel.
    controller->collapse();
    controller->setDrawnRegion(QRegion(430, 0, 180, 32));
    pointer->moveTo(QPoint(2400, 600));
    EXPECT_EQ(controller->panel().panelGeometry(), QRect(1440 + 960 - 520, 32, 1040, 560));
    EXPECT_EQ(controller->panel().geometry(), QRect(1440 + 960 - 100, 32, 200, 36));
}

TEST_F(NotchControllerTest, ActiveRectangleOfTheCollapsedNotch)
{
    // 185-point notch, 32 high, no live activity: 4 points around it and 1 above.
    vm.setNotchSize({ 185, 32 });
    EXPECT_EQ(controller->activeRect(), QRectF(720 - 102.5, -1, 205, 37));
    live = true;
    EXPECT_EQ(controller->activeRect().width(), 185 + 12 + 128 + 8);
    vm.setExpanded(true);
    EXPECT_EQ(controller->activeRect(), QRectF(720 - 350, -1, 700, 421));

    vm.setExpanded(false);
    live = false;
    struct Case {
        QPoint point;
        bool inside;
    };
    const Case cases[] = { { { 720, 0 }, true }, { { 720, 35 }, true }, { { 720, 36 }, false }, { { 617, 10 }, true },
        { { 616, 10 }, false }, { { 821, 10 }, true }, { { 822, 10 }, false } };
    for (const Case& c : cases)
        EXPECT_EQ(controller->activeRectContains(c.point), c.inside) << c.point.x() << "," << c.point.y();
}

TEST_F(NotchControllerTest, HoverExpandsAfterTheDelayAndLeavingCollapsesAfterItsDelay)
{
    pointer->moveTo(onNotch());
    EXPECT_TRUE(controller->isExpandPending());
    EXPECT_FALSE(controller->ignoresMouseEvents());
    scheduler.advance(milliseconds(149));
    EXPECT_FALSE(vm.expanded());
    scheduler.advance(milliseconds(1));
    EXPECT_TRUE(vm.expanded());
    EXPECT_FALSE(controller->isSticky());
    EXPECT_EQ(expansions, 1);

    pointer->moveTo(away());
    EXPECT_TRUE(controller->isCollapsePending());
    EXPECT_TRUE(controller->ignoresMouseEvents());
    scheduler.advance(milliseconds(349));
    EXPECT_TRUE(vm.expanded());
    scheduler.advance(milliseconds(1));
    EXPECT_FALSE(vm.expanded());
}

TEST_F(NotchControllerTest, StateTransitions)
{
    struct Step {
        const char* what;
        std::function<void(NotchControllerTest&)> act;
        bool expanded;
        bool sticky;
        bool expandPending;
        bool collapsePending;
    };
    auto move = [](QPoint p) { return [p](NotchControllerTest& t) { t.pointer->moveTo(p); }; };
    auto wait = [](int ms) { return [ms](NotchControllerTest& t) { t.scheduler.advance(milliseconds(ms)); }; };
    const Step steps[] = {
        { "pointer in", move(onNotch()), false, false, true, false },
        { "out within the delay cancels", move(away()), false, false, false, false },
        { "timer time passes", wait(500), false, false, false, false },
        { "in again", move(onNotch()), false, false, true, false },
        { "expands", wait(150), true, false, false, false },
        { "out", move(away()), true, false, false, true },
        { "back in cancels", move(onNotch()), true, false, false, false },
        { "out again", move(away()), true, false, false, true },
        { "tap makes it sticky", [](NotchControllerTest& t) { t.controller->expand(true); }, true, true, false, true },
        { "old collapse timer still collapses", wait(350), false, false, false, false },
        { "tap on the collapsed notch", [](NotchControllerTest& t) { t.controller->expand(true); }, true, true, false,
            false },
        { "leaving does not collapse a sticky panel", move(away()), true, true, false, false },
        { "click elsewhere collapses", [](NotchControllerTest& t) { t.pointer->click(); }, false, false, false, false },
    };
    for (const Step& step : steps) {
        step.act(*this);
        EXPECT_EQ(vm.expanded(), step.expanded) << step.what;
        EXPECT_EQ(controller->isSticky(), step.sticky) << step.what;
        EXPECT_EQ(controller->isExpandPending(), step.expandPending) << step.what;
        EXPECT_EQ(controller->isCollapsePending(), step.collapsePending) << step.what;
    }
}

TEST_F(NotchControllerTest, WhatKeepsTheNotchFromExpandingOrCollapsing)
{
    // Hovering off: no expansion on hover, a tap still expands.
    prefs.setBool(QStringLiteral("hoverToExpand"), false);
    pointer->moveTo(onNotch());
    EXPECT_FALSE(controller->isExpandPending());
    controller->expand(true);
    EXPECT_TRUE(vm.expanded());
    controller->collapse();
    prefs.setBool(QStringLiteral("hoverToExpand"), true);

    // A screenshot peek below the collapsed notch.
    vm.setPeek(Clip{ QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")), Date{} });
    pointer->moveTo(away());
    pointer->moveTo(onNotch());
    EXPECT_FALSE(controller->isExpandPending());
    vm.setPeek(std::nullopt);

    // keepOpen: neither leaving nor clicking elsewhere collapses; Escape does.
    pointer->moveTo(away());
    hoverExpand();
    vm.setKeepOpen(true);
    pointer->moveTo(away());
    EXPECT_FALSE(controller->isCollapsePending());
    pointer->click();
    EXPECT_TRUE(vm.expanded());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    controller->panel().winId();
    EXPECT_TRUE(QApplication::sendEvent(controller->panel().windowHandle(), &escape) && escape.isAccepted());
    EXPECT_FALSE(vm.expanded());
    vm.setKeepOpen(false);

    // A button held while leaving (dragging out) schedules nothing.
    hoverExpand();
    pointer->setButtonDown(true);
    pointer->moveTo(away());
    EXPECT_FALSE(controller->isCollapsePending());
    EXPECT_TRUE(vm.expanded());
    pointer->place(onNotch());
    pointer->setButtonDown(false);
    EXPECT_TRUE(vm.expanded());
    controller->collapse();
}

TEST_F(NotchControllerTest, TextBeingEditedKeepsTheKeyPanelOpen)
{
    struct Case {
        QString text;
        bool collapsePending;
    };
    for (const Case& c : { Case{ QStringLiteral("Buy milk"), false }, Case{ QString(), true } }) {
        controller->collapse();
        pointer->moveTo(away());
        hoverExpand();
        controller->panel().activateWindow();
        QApplication::processEvents();
        field->setFocus();
        field->setText(c.text);
        ASSERT_TRUE(controller->panel().isKey());
        ASSERT_EQ(controller->isEditingText(), !c.text.isEmpty());
        pointer->moveTo(away());
        EXPECT_EQ(controller->isCollapsePending(), c.collapsePending) << c.text.toStdString();
    }
}

TEST_F(NotchControllerTest, WhereAClickLeavesTheKeyboardAClickIntoTheOpenPanelAsksForIt)
{
    for (const bool leaves : { false, true }) {
        ignoresInputRegion = leaves; // as under XWayland
        build();
        QWindow* window = controller->panel().windowHandle();
        ASSERT_NE(window, nullptr);
        const auto click = [&] {
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(520, 10));
            QCoreApplication::processEvents();
        };
        // Collapsed: nothing to type into.
        click();
        EXPECT_EQ(windows->focusTaken, 0);
        controller->expand(true);
        click();
        EXPECT_EQ(windows->focusTaken, leaves ? 1 : 0);
        EXPECT_EQ(windows->lastActivation.startupId, QString());
        controller->collapse();
    }
}

TEST_F(NotchControllerTest, TheKeyboardTheOpenPanelAskedForGoesBackWhenItClosesThoughQtNeverCalledItActive)
{
    windows->activates = false; // a keyboard grab under XWayland
    controller->toggleFromHotkey();
    ASSERT_EQ(windows->focusTaken, 1);
    ASSERT_FALSE(controller->panel().isKey());
    controller->collapse();
    EXPECT_EQ(windows->focusReleased, 1);
    // Opened without asking (hovering): nothing to give back.
    hoverExpand();
    controller->collapse();
    EXPECT_EQ(windows->focusReleased, 1);
}

// Under XWayland a click into a Wayland program's window reaches the program
// only as the keyboard going there.
TEST_F(NotchControllerTest, TheOpenPanelClosesWhenAnotherWindowTakesItsKeyboard)
{
    windows->activates = false;
    controller->toggleFromHotkey();
    ASSERT_TRUE(vm.expanded());
    ASSERT_TRUE(windows->onKeyboardTaken);
    windows->onKeyboardTaken();
    EXPECT_FALSE(vm.expanded());
    EXPECT_EQ(windows->focusReleased, 1);
    // Unless something in it keeps it open.
    controller->toggleFromHotkey();
    vm.setKeepOpen(true);
    windows->onKeyboardTaken();
    EXPECT_TRUE(vm.expanded());
}

TEST_F(NotchControllerTest, HotKeyTogglesAndAsksForTheTextInput)
{
    struct Case {
        NotchTab tab;
        bool openToHome;
        int tickIncrease;
    };
    const Case cases[] = { { NotchTab::notes, false, 0 }, { NotchTab::tasks, false, 1 }, { NotchTab::home, false, 1 },
        { NotchTab::notes, true, 1 } };
    for (const Case& c : cases) {
        controller->onExpand = [this, c] {
            if (c.openToHome)
                vm.setTab(NotchTab::home);
        };
        vm.setTab(c.tab);
        const int before = vm.focusInputTick();
        controller->toggleFromHotkey();
        EXPECT_TRUE(vm.expanded());
        EXPECT_TRUE(controller->isSticky());
        EXPECT_EQ(vm.focusInputTick() - before, c.tickIncrease) << NotchTabs::rawValue(c.tab).toStdString();
        pointer->moveTo(away());
        EXPECT_TRUE(vm.expanded());
        controller->toggleFromHotkey();
        EXPECT_FALSE(vm.expanded());
        EXPECT_FALSE(controller->isSticky());
    }
    EXPECT_GE(windows->focusTaken, 4);
}

TEST_F(NotchControllerTest, EscapeOnlyWhileExpanded)
{
    controller->panel().winId();
    QKeyEvent collapsedEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    collapsedEscape.ignore();
    QApplication::sendEvent(controller->panel().windowHandle(), &collapsedEscape);
    EXPECT_FALSE(vm.expanded());

    controller->toggleFromHotkey();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(controller->panel().windowHandle(), &other);
    EXPECT_TRUE(vm.expanded());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(controller->panel().windowHandle(), &escape);
    EXPECT_FALSE(vm.expanded());
}

TEST_F(NotchControllerTest, FollowsThePointerToAnotherDisplayOnlyWhileCollapsed)
{
    pointer->moveTo(QPoint(2000, 500));
    EXPECT_EQ(controller->screen(), sideScreen);
    EXPECT_EQ(vm.notchSize(), QSizeF(180, 32));
    EXPECT_EQ(controller->panel().geometry(), QRect(1440 + 960 - 520, 32, 1040, 560)); // below its top panel

    controller->expand(true);
    pointer->moveTo(QPoint(300, 500));
    EXPECT_EQ(controller->screen(), sideScreen);
    controller->collapse();
    pointer->moveTo(QPoint(300, 501));
    EXPECT_EQ(controller->screen(), mainScreen);

    // A display change moves the panel to the pointer's display, expanded or not.
    controller->expand(true);
    pointer->place(QPoint(2500, 700));
    screens->setScreens({ mainScreen, sideScreen });
    EXPECT_EQ(controller->screen(), sideScreen);
    // No display at all: the panel stays where it was.
    screens->setScreens({});
    EXPECT_EQ(controller->screen(), sideScreen);
}

// A top panel or dock (GNOME's top bar, a KDE or Xfce panel) reserves a strip
// of the display; the notch hangs below it instead of under it, and follows
// when the strip changes.
TEST_F(NotchControllerTest, HangsFromTheTopOfTheWorkAreaAndFollowsItsChanges)
{
    const ScreenInfo withPanel{ QStringLiteral("main"), QRect(0, 0, 1440, 900), QRect(0, 40, 1440, 860) };
    screens->setScreens({ withPanel, sideScreen });
    EXPECT_EQ(controller->panel().geometry(), QRect(720 - 520, 40, 1040, 560));
    // The collapsed notch (180 x 40 here), padded by 4 but not into the panel above it.
    EXPECT_EQ(controller->activeRect(), QRectF(720 - 100, 40, 200, 44));
    EXPECT_FALSE(controller->activeRectContains(QPoint(720, 39))); // on the top panel
    pointer->moveTo(QPoint(720, 45));
    scheduler.advance(milliseconds(150));
    EXPECT_TRUE(vm.expanded());
    EXPECT_EQ(controller->activeRect(), QRectF(720 - 350, 40, 700, 420));
    EXPECT_EQ(windows->inputRegion.boundingRect(), QRect(520 - 350, 0, 700, 420));

    controller->collapse();
    screens->setScreens({ mainScreen, sideScreen }); // the panel went away
    EXPECT_EQ(controller->panel().geometry(), QRect(720 - 520, 0, 1040, 560));
    EXPECT_EQ(controller->activeRect().top(), -1);
}

// Without a compositing manager the window's clear parts would show black over
// everything below it: only the notch as drawn shows.
TEST_F(NotchControllerTest, WithoutACompositorOnlyTheDrawnNotchShows)
{
    compositing = false;
    build();
    // Until the view says what it draws, nothing is cut.
    EXPECT_FALSE(windows->visibleRegion.has_value());
    const QRegion collapsed(QRect(520 - 96, 0, 192, 24));
    controller->setDrawnRegion(collapsed);
    EXPECT_EQ(windows->visibleRegion, collapsed);
    const int writes = windows->visibleRegionWrites;
    controller->setDrawnRegion(collapsed);
    EXPECT_EQ(windows->visibleRegionWrites, writes); // written only on change

    compositor->setActive(true); // a compositor starts: all of the window shows, its clear parts clear
    EXPECT_FALSE(windows->visibleRegion.has_value());
    const QRegion expanded(QRect(520 - 350, 0, 700, 420));
    controller->setDrawnRegion(expanded);
    EXPECT_FALSE(windows->visibleRegion.has_value());
    compositor->setActive(false); // and stops
    EXPECT_EQ(windows->visibleRegion, expanded);
    EXPECT_EQ(controller->visibleRegion(), expanded);
}

// Escape closes the innermost thing first: an open menu, then a field that
// takes Escape (a rename, which it cancels), and only then the panel.
TEST_F(NotchControllerTest, EscapeClosesTheInnermostThingFirst)
{
    class RenameField : public QLineEdit {
    public:
        using QLineEdit::QLineEdit;
        int cancelled = 0;

    protected:
        void keyPressEvent(QKeyEvent* event) override
        {
            if (event->key() == Qt::Key_Escape) {
                ++cancelled;
                event->accept();
                setParent(nullptr); // the rename ends
                deleteLater();
                return;
            }
            QLineEdit::keyPressEvent(event);
        }
    };
    auto* rename = new RenameField(root);
    root->layout()->addWidget(rename);
    controller->toggleFromHotkey();
    ASSERT_TRUE(vm.expanded());

    QMenu menu(&controller->panel());
    menu.addAction(QStringLiteral("Move to Tomorrow"));
    menu.popup(QPoint(700, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Keys come through the windows, as the window system delivers them.
    QTest::keyClick(menu.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(vm.expanded());

    rename->setFocus();
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(rename->cancelled, 1);
    EXPECT_TRUE(vm.expanded());

    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(vm.expanded());
}

TEST_F(NotchControllerTest, CtrlQInThePanelAsksToQuit)
{
    int quits = 0;
    controller->onQuit = [&] { ++quits; };
    controller->toggleFromHotkey();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->panel()));
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    QTest::keyClick(controller->panel().windowHandle(), Qt::Key_Q);
    EXPECT_EQ(quits, 1);
}

TEST_F(NotchControllerTest, ARightClickThatNothingTookAsksForTheMenu)
{
    std::vector<QPoint> asked;
    controller->onContextMenu = [&](QPoint at) { asked.push_back(at); };
    QContextMenuEvent onNotchArea(QContextMenuEvent::Mouse, QPoint(520, 10), QPoint(720, 10));
    QApplication::sendEvent(root, &onNotchArea);
    EXPECT_EQ(asked, std::vector<QPoint>{ QPoint(720, 10) });
    // A field with a menu of its own keeps the click.
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QContextMenuEvent onField(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(205, 5));
    QApplication::sendEvent(field, &onField);
    EXPECT_EQ(asked.size(), 1u);
}

// A second start of the program brings the panel forward as the hot key does,
// but never closes it.
TEST_F(NotchControllerTest, ShowWithKeyboardGivesTheKeyboardAndClosesAPanelThatHasIt)
{
    controller->showWithKeyboard();
    EXPECT_TRUE(vm.expanded());
    EXPECT_TRUE(controller->isSticky());
    EXPECT_EQ(windows->focusTaken, 1);
    // Asked again while the panel has the keyboard: as Alt+N in the panel, it closes.
    controller->showWithKeyboard();
    EXPECT_FALSE(vm.expanded());
    EXPECT_EQ(windows->focusTaken, 1);
    EXPECT_EQ(windows->focusReleased, 1);

    // Open by hovering, without the keyboard: it takes the keyboard and stays open.
    controller->expand(false);
    controller->showWithKeyboard();
    EXPECT_TRUE(vm.expanded());
    EXPECT_EQ(windows->focusTaken, 2);
    controller->showWithKeyboard();
    EXPECT_FALSE(vm.expanded());
}

TEST_F(NotchControllerTest, InputRegionIsTheActiveRectangleAndIsWrittenOnlyOnChange)
{
    pointer->moveTo(away());
    const int writes = windows->regionWrites;
    pointer->moveTo(away() + QPoint(5, 5));
    pointer->moveTo(onNotch());
    pointer->moveTo(onNotch() + QPoint(1, 1));
    EXPECT_EQ(windows->regionWrites, writes + 1); // only whether the pointer is inside changed
    // The collapsed notch (180 x 24, padded by 4) in the panel's coordinates.
    EXPECT_EQ(windows->inputRegion, QRegion(520 - 100, 0, 200, 28));

    controller->expand(true);
    EXPECT_EQ(windows->inputRegion, QRegion(520 - 350, 0, 700, 420));
    controller->collapse();
    pointer->moveTo(away());
    EXPECT_EQ(windows->inputRegion, QRegion(520 - 100, 0, 200, 28));
}

TEST_F(NotchControllerTest, APeekTakesClicksThoughThePointerArrivedUnreported)
{
    // The pointer was warped onto where the peek shows: the desktop-wide watch
    // saw no motion and still places it away from the notch.
    pointer->moveTo(away());
    vm.setPeek(Clip{ QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")), Date{} });
    controller->updateMouseTransparency(); // as a new peek does
    EXPECT_TRUE(controller->ignoresMouseEvents());
    // 400 x 90 below the top edge, padded by 4: its buttons and its hover reach the panel.
    EXPECT_EQ(windows->inputRegion, QRegion(520 - 204, 0, 408, 94));
}

TEST_F(NotchControllerTest, TearDownStopsEverything)
{
    pointer->moveTo(onNotch());
    ASSERT_TRUE(controller->isExpandPending());
    controller->tearDown();
    scheduler.advance(milliseconds(1000));
    EXPECT_FALSE(vm.expanded());
    pointer->moveTo(away());
    pointer->moveTo(onNotch());
    EXPECT_FALSE(controller->isExpandPending());
    EXPECT_FALSE(controller->panel().isVisible());
}

} // namespace
} // namespace halvex
