/*
 * Checks a SymbolButton's colour and size against the theme and text scale in force around it.
 * Both are set on the host widget and read back through buttons that are its children, so the
 * tests cover inheritance from the parent as well as the button's own arithmetic.
 */
#include "Halvex/Views/Controls/Button.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(SymbolButtonTest, TakesTheThemesColourUntilGivenOneOfItsOwn)
{
    QWidget host;
    const Theme& light = Theme::all().back();
    ViewEnvironment::setTheme(&host, light);
    auto* plain = new SymbolButton(QStringLiteral("xmark"), 11, SymbolButton::Tint::foreground, 2, &host);
    auto* quiet = new SymbolButton(QStringLiteral("trash"), 10, SymbolButton::Tint::secondary, 2, &host);
    EXPECT_EQ(plain->color(), foregroundColor(light));
    EXPECT_EQ(quiet->color(), secondaryColor(light));
    // From here the button's own colour wins: the theme change below moves plain but must leave
    // quiet blue.
    quiet->setColor(NamedColor::blue());
    EXPECT_EQ(quiet->color(), NamedColor::blue());
    ViewEnvironment::setTheme(&host, Theme::all().front());
    EXPECT_EQ(plain->color(), foregroundColor(Theme::all().front()));
    EXPECT_EQ(quiet->color(), NamedColor::blue());
}

TEST(SymbolButtonTest, SizeFollowsTheTextScaleAndKeepsItsMargin)
{
    QWidget host;
    auto* button = new SymbolButton(QStringLiteral("chevron.left"), 13, SymbolButton::Tint::foreground, 2, &host);
    const int side = static_cast<int>(Icons::sideForFontSize(13));
    // The margin of 2 counts on both sides, hence 4. It is not scaled: only the symbol's side
    // grows with the text.
    EXPECT_EQ(button->sizeHint(), QSize(side + 4, side + 4));
    ViewEnvironment::setTextScale(&host, 1.15);
    const int scaled = static_cast<int>(Icons::sideForFontSize(13 * 1.15));
    EXPECT_EQ(button->sizeHint(), QSize(scaled + 4, scaled + 4));
    // Created after the scale was set, so it has to find 1.15 without being told of a change.
    auto* bare = new SymbolButton(QStringLiteral("circle"), 14, SymbolButton::Tint::secondary, 0, &host);
    EXPECT_EQ(bare->sizeHint().width(), static_cast<int>(Icons::sideForFontSize(14 * 1.15)));
}

} // namespace
} // namespace halvex
