#include "Halvex/Views/Controls/StyledMenu.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/ViewEnvironment.h"

namespace halvex {

namespace {

QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

StyledMenu::StyledMenu(const QWidget* openedFor, QWidget* parent)
    : QMenu(parent), m_theme(ViewEnvironment::theme(openedFor))
{
    setFont(scaledFont(openedFor, 13));
    applyTheme();
}

void StyledMenu::setTheme(const Theme& theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    applyTheme();
}

QColor StyledMenu::backdrop(const Theme& theme)
{
    // The panel's lower colour, which most of the open panel shows; a popup
    // window is opaque, so the colour is too.
    QColor color = theme.bottom;
    color.setAlpha(255);
    return color;
}

void StyledMenu::applyTheme()
{
    // The base style draws the check marks from the palette, the sheet the rest.
    QPalette palette = panelPalette(m_theme);
    for (auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Window, backdrop(m_theme));
        palette.setColor(group, QPalette::Base, backdrop(m_theme));
    }
    setPalette(palette);
    setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px; color: %3; }"
                                 "QMenu::item { padding: 4px 20px 4px 12px; border-radius: 5px; "
                                 "background: transparent; }"
                                 "QMenu::item:selected { background: %4; color: %5; }"
                                 "QMenu::item:disabled { color: %6; }"
                                 "QMenu::separator { height: 1px; background: %2; margin: 4px 8px; }")
                      .arg(css(backdrop(m_theme)), css(foregroundColor(m_theme, 0.16)), css(foregroundColor(m_theme)),
                          css(m_theme.accent), css(NamedColor::white()), css(foregroundColor(m_theme, 0.35))));
}

} // namespace halvex
