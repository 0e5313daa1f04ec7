#pragma once

#include "Halvex/Views/ViewContext.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace halvex {

class AccentDot;
class PillButton;
class Preferences;
class ScaledText;
class SettingsPicker;
class SettingsSwitch;
class ThemeGrid;

// The Settings tab. It keeps no settings of its own: every control assigns a
// service's value or writes one preference, and takes effect at once. The
// sections, top to bottom: Theme, Top bar, Accent, Text size beside Panel
// size, Behaviour, then those of the services the program has, and the
// update row when a newer release is known. It scrolls, except in a still
// image, where it lays out its whole height.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(const ViewContext& context, QWidget* parent = nullptr);

    // The section titles as shown (in capitals), top to bottom.
    QStringList sectionTitles() const;
    // None in a still image.
    QScrollArea* scrollArea() const { return m_scroll; }

    ThemeGrid* themeGrid() const { return m_themeGrid; }
    SettingsPicker* topBarPicker() const { return m_topBar; }
    ScaledText* topBarNote() const { return m_topBarNote; }
    const std::vector<AccentDot*>& accentDots() const { return m_accents; }
    SettingsPicker* textSizePicker() const { return m_textSize; }
    SettingsPicker* panelSizePicker() const { return m_panelSize; }
    SettingsSwitch* hoverSwitch() const { return m_hover; }
    SettingsSwitch* openToHomeSwitch() const { return m_openToHome; }
    // The reminders sync: its switch, the sync's last failure (hidden while
    // none) and the note shown while it is on.
    SettingsSwitch* remindersSwitch() const { return m_remindersSwitch; }
    ScaledText* remindersError() const { return m_remindersError; }
    ScaledText* remindersNote() const { return m_remindersNote; }
    // The update row; hidden while no newer release is known.
    QWidget* updateRow() const { return m_updateRow; }
    ScaledText* updateText() const { return m_updateText; }
    PillButton* downloadButton() const { return m_download; }

private:
    QWidget* section(const QString& title, QWidget* content);
    QWidget* buildTheme();
    QWidget* buildTopBar();
    QWidget* buildAccent();
    QWidget* buildSizes();
    QWidget* buildBehaviour();
    QWidget* buildReminders();
    QWidget* buildUpdateRow();
    void refreshAppearance();
    void refreshUpdate();
    void refreshReminders();

    ViewContext m_context;
    Preferences& m_preferences;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QStringList m_titles;

    ThemeGrid* m_themeGrid = nullptr;
    SettingsPicker* m_topBar = nullptr;
    ScaledText* m_topBarNote = nullptr;
    std::vector<AccentDot*> m_accents;
    SettingsPicker* m_textSize = nullptr;
    SettingsPicker* m_panelSize = nullptr;
    SettingsSwitch* m_hover = nullptr;
    SettingsSwitch* m_openToHome = nullptr;
    SettingsSwitch* m_remindersSwitch = nullptr;
    ScaledText* m_remindersError = nullptr;
    ScaledText* m_remindersNote = nullptr;
    QWidget* m_updateRow = nullptr;
    QLabel* m_updateIcon = nullptr;
    ScaledText* m_updateText = nullptr;
    PillButton* m_download = nullptr;
};

} // namespace halvex
