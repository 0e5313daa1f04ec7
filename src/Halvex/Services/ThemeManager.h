#pragma once

#include "Halvex/Services/Theme.h"

#include <QObject>

namespace halvex {

class Preferences;

// The user's choice of theme, accent override, text size and top-bar style,
// kept in the preferences ("theme", "accent", "textSize", "topBar", all
// strings). Every assignment is announced and written, also an unchanged one.
class ThemeManager : public QObject {
    Q_OBJECT

public:
    explicit ThemeManager(Preferences& preferences, QObject* parent = nullptr);

    QString themeID() const { return m_themeID; }
    AccentChoice accent() const { return m_accent; }
    TextSize textSize() const { return m_textSize; }
    TopBarStyle topBar() const { return m_topBar; }

    void setThemeID(const QString& id);
    void setAccent(AccentChoice accent);
    void setTextSize(TextSize size);
    void setTopBar(TopBarStyle style);

    // The chosen built-in theme (Midnight when the id names none), with the
    // accent override applied. Resolved on every call.
    Theme theme() const;

Q_SIGNALS:
    // Emitted after any of the four values was assigned.
    void changed();

private:
    Preferences& m_preferences;
    QString m_themeID;
    AccentChoice m_accent;
    TextSize m_textSize;
    TopBarStyle m_topBar;
};

} // namespace halvex
