#pragma once

#include "Halvex/Services/Theme.h"

#include <QMenu>

namespace halvex {

// The one context menu of the program, drawn in the panel's colours rather
// than the desktop's: the theme's lower background colour behind the items,
// a hairline rim, the theme's foreground for text, the accent behind the item
// under the pointer and dimmed text for items that cannot be chosen. A menu
// takes the theme and text scale of the environment of the widget it opens
// for (Midnight at scale 1 without one); the status menu is told its theme.
class StyledMenu : public QMenu {
    Q_OBJECT

public:
    explicit StyledMenu(QWidget* parent = nullptr) : StyledMenu(parent, parent) { }
    StyledMenu(const QWidget* openedFor, QWidget* parent);

    const Theme& theme() const { return m_theme; }
    void setTheme(const Theme& theme);

    // The colour behind the items for the theme.
    static QColor backdrop(const Theme& theme);

private:
    void applyTheme();

    Theme m_theme;
};

} // namespace halvex
