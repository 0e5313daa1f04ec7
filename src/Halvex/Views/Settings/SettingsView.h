#pragma once

#include "Halvex/Views/ViewContext.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace halvex {

class AccentDot;
class PillButton;
class Preferences;
class ScaledText;
class SegmentedControl;
class Switch;
class ColorDot;
class ThemeGrid;

// The Settings tab. It keeps no settings of its own: every control assigns a
// service's value or writes one preference, and takes effect at once. While
// changes do not reach the disk, a line above the sections says why. The
// sections, top to bottom: Theme, Top bar, Accent, Text size beside Panel
// size, Behaviour, then those of the services the program has, and the
// update row when a newer release is known. It scrolls, except in a still
// image, where it lays out its whole height.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(const ViewContext& context, QWidget* parent = nullptr);

    // In a still image, the page's full size.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The section titles as shown (in capitals), top to bottom.
    QStringList sectionTitles() const;
    // None in a still image.
    QScrollArea* scrollArea() const { return m_scroll; }

    // Why changes are not saved, above the sections; hidden while they are.
    ScaledText* storageProblem() const { return m_storageProblem; }
    ThemeGrid* themeGrid() const { return m_themeGrid; }
    SegmentedControl* topBarPicker() const { return m_topBar; }
    ScaledText* topBarNote() const { return m_topBarNote; }
    const std::vector<AccentDot*>& accentDots() const { return m_accents; }
    SegmentedControl* textSizePicker() const { return m_textSize; }
    SegmentedControl* panelSizePicker() const { return m_panelSize; }
    Switch* hoverSwitch() const { return m_hover; }
    Switch* openToHomeSwitch() const { return m_openToHome; }
    Switch* screenshotPeekSwitch() const { return m_screenshotPeek; }
    Switch* clipboardSwitch() const { return m_clipboard; }
    // The reminders sync: its switch, the sync's last failure (hidden while
    // none) and the note shown while it is on.
    Switch* remindersSwitch() const { return m_remindersSwitch; }
    ScaledText* remindersError() const { return m_remindersError; }
    ScaledText* remindersNote() const { return m_remindersNote; }
    // While reminders of missing tasks are kept: how many, and the user's
    // answer about the ones shown (remove them, or keep them unlinked).
    QWidget* remindersKept() const { return m_remindersKept; }
    ScaledText* remindersKeptText() const { return m_remindersKeptText; }
    PillButton* removeKeptButton() const { return m_removeKept; }
    PillButton* keepKeptButton() const { return m_keepKept; }
    // The coding agents: one connect switch per agent (off and disabled while
    // the agent is not installed, unless a connection is left to remove), ask
    // in the notch, forget the "Always" answers, the hub's last error.
    const std::vector<Switch*>& agentSwitches() const { return m_agentSwitches; }
    Switch* askInNotchSwitch() const { return m_askInNotch; }
    PillButton* forgetAlwaysButton() const { return m_forgetAlways; }
    ScaledText* agentsError() const { return m_agentsError; }
    // The MCP endpoint: its switch and, while it is on, the status line, the
    // token (masked until the user shows it), the copy buttons, "New token"
    // and where the token is kept and why.
    Switch* mcpSwitch() const { return m_mcpSwitch; }
    QWidget* mcpDetails() const { return m_mcpDetails; }
    ColorDot* mcpDot() const { return m_mcpDot; }
    ScaledText* mcpStatus() const { return m_mcpStatus; }
    ScaledText* tokenText() const { return m_tokenText; }
    PillButton* tokenRevealButton() const { return m_tokenReveal; }
    PillButton* copyTokenButton() const { return m_copyButtons.at(0).button; }
    PillButton* copyClaudeButton() const { return m_copyButtons.at(1).button; }
    PillButton* copyCursorButton() const { return m_copyButtons.at(2).button; }
    PillButton* newTokenButton() const { return m_newToken; }
    ScaledText* tokenStorageNote() const { return m_tokenStorageNote; }
    // What the user is told until they dismiss it when damaged preferences
    // were set aside: the text naming the set-aside file, and "Dismiss".
    QWidget* preferencesNotice() const { return m_preferencesNotice; }
    ScaledText* preferencesNoticeText() const { return m_preferencesNoticeText; }
    PillButton* dismissPreferencesNoticeButton() const { return m_dismissPreferencesNotice; }
    // The update row; hidden while no newer release is known.
    QWidget* updateRow() const { return m_updateRow; }
    ScaledText* updateText() const { return m_updateText; }
    PillButton* downloadButton() const { return m_download; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* section(const QString& title, QWidget* content);
    QWidget* buildTheme();
    QWidget* buildTopBar();
    QWidget* buildAccent();
    QWidget* buildSizes();
    QWidget* buildBehaviour();
    QWidget* buildReminders();
    QWidget* buildAgents();
    QWidget* buildMcp();
    PillButton* copyButton(const QString& label, std::function<QString()> text, QWidget* parent);
    QWidget* buildUpdateRow();
    QWidget* buildPreferencesNotice();
    void refreshPreferencesNotice();
    void refreshAppearance();
    void refreshUpdate();
    void refreshReminders();
    void refreshMcp();
    void refreshAgents();
    void refreshClipboard();
    void refreshStorage();

    ViewContext m_context;
    Preferences& m_preferences;
    QScrollArea* m_scroll = nullptr;
    // In a still image: the page, laid out at its full height.
    QWidget* m_stillBody = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QStringList m_titles;

    ScaledText* m_storageProblem = nullptr;
    ThemeGrid* m_themeGrid = nullptr;
    SegmentedControl* m_topBar = nullptr;
    ScaledText* m_topBarNote = nullptr;
    std::vector<AccentDot*> m_accents;
    SegmentedControl* m_textSize = nullptr;
    SegmentedControl* m_panelSize = nullptr;
    Switch* m_hover = nullptr;
    ScaledText* m_shortcutHint = nullptr;
    Switch* m_openToHome = nullptr;
    Switch* m_screenshotPeek = nullptr;
    Switch* m_clipboard = nullptr;
    Switch* m_remindersSwitch = nullptr;
    ScaledText* m_remindersError = nullptr;
    ScaledText* m_remindersNote = nullptr;
    ScaledText* m_remindersLists = nullptr;
    QWidget* m_remindersKept = nullptr;
    ScaledText* m_remindersKeptText = nullptr;
    PillButton* m_removeKept = nullptr;
    PillButton* m_keepKept = nullptr;
    std::set<QString> m_keptShown;
    std::vector<Switch*> m_agentSwitches;
    Switch* m_askInNotch = nullptr;
    PillButton* m_forgetAlways = nullptr;
    ScaledText* m_agentsError = nullptr;
    Switch* m_mcpSwitch = nullptr;
    QWidget* m_mcpDetails = nullptr;
    ColorDot* m_mcpDot = nullptr;
    ScaledText* m_mcpStatus = nullptr;
    ScaledText* m_tokenText = nullptr;
    PillButton* m_tokenReveal = nullptr;
    PillButton* m_newToken = nullptr;
    ScaledText* m_tokenStorageNote = nullptr;
    struct CopyButton {
        PillButton* button;
        QString label;
    };
    std::vector<CopyButton> m_copyButtons;
    // The label of the copy button used last; none since the tab was built
    // or the token renewed.
    std::optional<QString> m_copied;
    bool m_tokenShown = false;
    QWidget* m_preferencesNotice = nullptr;
    ScaledText* m_preferencesNoticeText = nullptr;
    PillButton* m_dismissPreferencesNotice = nullptr;
    QWidget* m_updateRow = nullptr;
    QLabel* m_updateIcon = nullptr;
    ScaledText* m_updateText = nullptr;
    PillButton* m_download = nullptr;
};

} // namespace halvex
