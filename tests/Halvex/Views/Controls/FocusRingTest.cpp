/*
 * Drives a FocusRing in a real, active window with key presses and clicks, and compares its target
 * and rectangle with the focused control. Focus moved by Tab or Backtab shows the ring, while
 * focus moved by the mouse does not. The ring is read straight after each change, without running
 * the event loop by hand.
 */
#include "Halvex/Views/Controls/FocusRing.h"

#include "Halvex/Views/Controls/Button.h"
#include "Halvex/Views/Controls/Look.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// How far the ring reaches beyond its control on each side; the cast drops any fraction.
constexpr int reach = static_cast<int>(Look::focusRingGap + Look::focusRingWidth);

// A window with a field at the top and, in a view that scrolls, a button far below its top.
class FocusRingTest : public ::testing::Test {
protected:
    QWidget scope;
    QLineEdit* field = new QLineEdit(&scope);
    QScrollArea* area = new QScrollArea(&scope);
    // Has no parent until SetUp gives it to the scroll area, which then owns it and the button
    // inside it.
    QWidget* column = new QWidget;
    PillButton* button = new PillButton(QStringLiteral("Far down"), column);
    // Declared last, so it is destroyed first, while the scope it was given still exists.
    FocusRing ring{ &scope };

    void SetUp() override
    {
        scope.resize(300, 220);
        field->setGeometry(10, 10, 200, 24);
        area->setGeometry(0, 60, 300, 120);
        column->resize(280, 600);
        button->move(20, 400);
        button->resize(button->sizeHint());
        area->setWidget(column);
        // A scroll area takes Tab focus by default and would be a stop between the field and the
        // button.
        area->setFocusPolicy(Qt::NoFocus);
        scope.show();
        scope.activateWindow();
        // A widget gets the keyboard focus only in an active window, so the tests cannot start
        // before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&scope));
        field->setFocus(Qt::OtherFocusReason);
    }

    // The mapping passes through the scrolled column, so the result changes with the scroll
    // position and must be computed again after a scroll.
    QRect expectedRing() const
    {
        return QRect(button->mapTo(&scope, QPoint(0, 0)), button->size()).adjusted(-reach, -reach, reach, reach);
    }
};

TEST_F(FocusRingTest, TheRingFollowsItsControlAsTheViewScrollsAndIsCutWhereTheViewCutsIt)
{
    // Tab from outside the view: the view scrolls the button into sight, with its whole ring.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(ring.target(), button);
    EXPECT_EQ(ring.ringGeometry(), expectedRing());
    EXPECT_TRUE(area->geometry().contains(ring.ringGeometry())) << area->verticalScrollBar()->value();
    const QRect before = ring.ringGeometry();
    // A scroll value 30 lower moves the content 30 points down, so the ring's y grows by 30.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() - 30);
    EXPECT_EQ(ring.ringGeometry(), before.translated(0, 30));
    EXPECT_EQ(ring.ringGeometry(), expectedRing());

    // Back to the field: the ring goes with the focus.
    QTest::keyClick(button, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(ring.target(), field);
    EXPECT_EQ(ring.ringGeometry(), field->geometry().adjusted(-reach, -reach, reach, reach));
}

TEST_F(FocusRingTest, AControlThatGoesTakesItsRingWithIt)
{
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(ring.target(), button);
    const QRect where = ring.ringGeometry();
    // Deleting a child also removes it from its parent, so the column does not delete it a second
    // time.
    delete button;
    button = nullptr;
    EXPECT_NE(ring.ringGeometry(), where);
    QWidget* now = ring.target();
    // Qt may pass the focus on or leave none; either will do, as long as the ring lets go of the
    // deleted button.
    EXPECT_TRUE(now == nullptr || now == QApplication::focusWidget());
}

TEST_F(FocusRingTest, AClickOnAControlTheViewCutsLeavesTheViewWhereItIs)
{
    // The keyboard has moved the focus before; the view shows only the button's top.
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(button, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    QScrollBar* bar = area->verticalScrollBar();
    // Puts the bottom edge of the viewport at half the button's height, so the point clicked
    // below, a quarter of the way down, is in sight.
    bar->setValue(button->y() + button->height() / 2 - area->viewport()->height());
    const int scrolled = bar->value();
    const QPoint shown(button->width() / 2, button->height() / 4);
    ASSERT_TRUE(area->viewport()->rect().contains(button->mapTo(area->viewport(), shown)));

    QTest::mouseClick(button, Qt::LeftButton, {}, shown);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(ring.target(), nullptr);
}

TEST_F(FocusRingTest, AClickMovesTheFocusWithoutARing)
{
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(ring.target(), button);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(ring.target(), nullptr);
    EXPECT_TRUE(ring.ringGeometry().isEmpty());
}

} // namespace
} // namespace halvex
