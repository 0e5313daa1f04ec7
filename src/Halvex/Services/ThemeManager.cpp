/*
 * Loads four settings at construction, keeps them in members and combines theme and accent on
 * request. Each setter updates its member before it emits changed, so a directly connected slot
 * already reads the new value.
 */
#include "Halvex/Services/ThemeManager.h"

#include "HalvexCore/Foundation/Preferences.h"

#include <algorithm>

namespace halvex {

namespace {
const QString themeKey = QStringLiteral("theme");
const QString accentKey = QStringLiteral("accent");
const QString textSizeKey = QStringLiteral("textSize");
const QString topBarKey = QStringLiteral("topBar");
} // namespace

ThemeManager::ThemeManager(Preferences& preferences, QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_themeID(preferences.stringValue(themeKey).value_or(QStringLiteral("midnight"))),
      m_accent(
          accentChoiceFromRaw(preferences.stringValue(accentKey).value_or(QString())).value_or(AccentChoice::theme))
{
    // A missing size and an unknown one both end as medium.
    const QString size = preferences.stringValue(textSizeKey).value_or(QString());
    m_textSize = size == QLatin1String("Small") ? TextSize::small
        : size == QLatin1String("Large")        ? TextSize::large
                                                : TextSize::medium;
    // An absent preference compares unequal to any string, so it gives solid.
    m_topBar = preferences.stringValue(topBarKey) == QStringLiteral("Glass") ? TopBarStyle::glass : TopBarStyle::solid;
}

// The id is not checked against the built-in themes: an unknown one is kept and stored, and
// theme() falls back when it resolves it.
void ThemeManager::setThemeID(const QString& id)
{
    m_themeID = id;
    m_preferences.setString(themeKey, id);
    Q_EMIT changed();
}

void ThemeManager::setAccent(AccentChoice accent)
{
    m_accent = accent;
    m_preferences.setString(accentKey, rawValue(accent));
    Q_EMIT changed();
}

void ThemeManager::setTextSize(TextSize size)
{
    m_textSize = size;
    m_preferences.setString(textSizeKey, rawValue(size));
    Q_EMIT changed();
}

void ThemeManager::setTopBar(TopBarStyle style)
{
    m_topBar = style;
    m_preferences.setString(topBarKey, rawValue(style));
    Q_EMIT changed();
}

Theme ThemeManager::theme() const
{
    const auto& themes = Theme::all();
    const auto it = std::find_if(themes.begin(), themes.end(), [&](const Theme& t) { return t.id == m_themeID; });
    // Works on a copy, so the accent override below does not alter the shared table.
    Theme theme = it != themes.end() ? *it : themes.front();
    if (const auto color = accentColor(m_accent))
        theme.accent = *color;
    return theme;
}

} // namespace halvex
