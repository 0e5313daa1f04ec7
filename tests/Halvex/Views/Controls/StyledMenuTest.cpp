#include "Halvex/Views/Controls/StyledMenu.h"

#include "Halvex/Views/ViewEnvironment.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The colour the menu shows a few points inside its top edge, in its padding.
QColor backdropShown(QMenu& menu)
{
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    return image.pixelColor(image.width() / 2, 2);
}

QColor colourAt(QMenu& menu, const QPoint& point)
{
    return menu.grab().toImage().pixelColor(point);
}

const Theme& themeNamed(const QString& id)
{
    for (const Theme& theme : Theme::all()) {
        if (theme.id == id)
            return theme;
    }
    return Theme::all().front();
}

// Every theme, dark or light, reaches the menu of a widget inside it, and the
// item under the pointer sits on the accent.
TEST(StyledMenu, TakesTheColoursOfTheThemeItOpensIn)
{
    for (const QString& id : { QStringLiteral("midnight"), QStringLiteral("ocean"), QStringLiteral("paper") }) {
        const Theme& theme = themeNamed(id);
        QWidget host;
        ViewEnvironment::setTheme(&host, theme);
        auto* inside = new QWidget(&host);
        StyledMenu menu(inside, nullptr);
        QAction* first = menu.addAction(QStringLiteral("Today"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete"));
        EXPECT_EQ(menu.theme(), theme) << id.toStdString();
        EXPECT_EQ(backdropShown(menu), StyledMenu::backdrop(theme)) << id.toStdString();

        menu.setActiveAction(first);
        const QRect item = menu.actionGeometry(first);
        EXPECT_EQ(colourAt(menu, QPoint(item.right() - 4, item.center().y())), theme.accent) << id.toStdString();
    }
}

TEST(StyledMenu, AMenuWithoutAnEnvironmentIsToldItsTheme)
{
    StyledMenu menu;
    menu.addAction(QStringLiteral("Open"));
    EXPECT_EQ(menu.theme(), Theme::all().front());
    const Theme& sand = themeNamed(QStringLiteral("sand"));
    menu.setTheme(sand);
    EXPECT_EQ(backdropShown(menu), StyledMenu::backdrop(sand));
    EXPECT_TRUE(StyledMenu::backdrop(sand).lightness() > 200);
    EXPECT_TRUE(StyledMenu::backdrop(Theme::all().front()).lightness() < 40);
}

} // namespace
} // namespace halvex
