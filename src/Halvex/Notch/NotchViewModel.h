#pragma once

#include "Halvex/Services/Clip.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QObject>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace halvex {

class Preferences;

// The tabs of the expanded notch, in tab-bar order; everything else about
// them is in the views' tab table (Views/TabTable.h).
enum class NotchTab { home, tasks, notes, focus, music, calendar, clips, agents, insights, mirror, settings };

// The size of the expanded panel.
enum class PanelSize { compact, regular, large };

namespace PanelSizes {
const std::vector<PanelSize>& all();
QString rawValue(PanelSize size); // "Compact", "Regular", "Large"
std::optional<PanelSize> fromRaw(const QString& raw);
} // namespace PanelSizes

// The area of a display that the collapsed notch takes. Linux displays have no
// camera housing, so it is always the stand-in area below the top edge.
namespace ScreenGeometry {
struct Notch {
    QSizeF size;
    bool physical = false;
};
// `frame` is the display's whole area and `available` the part not taken by
// panels; the height is the top panel's height, at least 24.
Notch notch(const QRect& frame, const QRect& available);
Notch notch(const QScreen* screen);
} // namespace ScreenGeometry

// The shared state of the notch: whether it is expanded, which tab shows, the
// notch's size, the toast, the screenshot peek and the chosen panel size. Every
// setter announces its change through the matching signal and through changed().
class NotchViewModel : public QObject {
    Q_OBJECT

public:
    explicit NotchViewModel(Preferences& preferences, Scheduler& scheduler, QObject* parent = nullptr);
    ~NotchViewModel() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded); // only the panel's controller calls this

    NotchTab tab() const { return m_tab; }
    void setTab(NotchTab tab);

    QSizeF notchSize() const { return m_notchSize; }
    void setNotchSize(QSizeF size);

    bool hasPhysicalNotch() const { return m_hasPhysicalNotch; }
    void setHasPhysicalNotch(bool physical);

    // Increased when the hot key opens the panel on Home or Tasks; their text
    // inputs take the focus on each change.
    int focusInputTick() const { return m_focusInputTick; }
    void increaseFocusInputTick();

    const std::optional<QString>& toast() const { return m_toast; }
    // Shows `text` as the toast for 2.5 s, replacing a current one at once.
    void showToast(const QString& text);

    // While true the panel does not collapse on leaving or on a click elsewhere.
    bool keepOpen() const { return m_keepOpen; }
    void setKeepOpen(bool keepOpen);

    const std::optional<Clip>& peek() const { return m_peek; }
    void setPeek(std::optional<Clip> peek);

    PanelSize panelSize() const { return m_panelSize; }
    // Stores the size and writes it to the preference "panelSize".
    void setPanelSize(PanelSize size);

    // What Settings tells about the shortcut that opens the panel (where it
    // works, how to bind one of the desktop's); empty when there is nothing to say.
    const QString& shortcutHint() const { return m_shortcutHint; }
    void setShortcutHint(const QString& hint);

    // Set by start-up; the collapsed notch calls it on a tap.
    std::function<void()> requestExpand;

    QSizeF expandedSize() const;
    QSizeF collapsedSize(bool liveActivity) const;

    // The preference "openToHome": true unless a Boolean false is stored.
    static bool openToHome(const Preferences& preferences);

Q_SIGNALS:
    void expandedChanged(bool expanded);
    void tabChanged(halvex::NotchTab tab);
    void notchSizeChanged(QSizeF size);
    void hasPhysicalNotchChanged(bool physical);
    void focusInputTickChanged(int tick);
    void toastChanged();
    void keepOpenChanged(bool keepOpen);
    void peekChanged();
    void panelSizeChanged(halvex::PanelSize size);
    void shortcutHintChanged();
    // Emitted after any of the above.
    void changed();

private:
    void announce();

    Preferences& m_preferences;
    Scheduler& m_scheduler;
    bool m_expanded = false;
    NotchTab m_tab = NotchTab::home;
    QSizeF m_notchSize{ 190, 32 };
    bool m_hasPhysicalNotch = true;
    int m_focusInputTick = 0;
    std::optional<QString> m_toast;
    bool m_keepOpen = false;
    std::optional<Clip> m_peek;
    PanelSize m_panelSize;
    WorkItemPtr m_toastWork;
    QString m_shortcutHint;
};

} // namespace halvex
