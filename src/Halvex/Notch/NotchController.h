#pragma once

#include "Halvex/Notch/NotchWindow.h"
#include "Halvex/Platform/Window/CompositorWatch.h"
#include "Halvex/Platform/Window/PanelWindowSystem.h"
#include "Halvex/Platform/Window/PointerSource.h"
#include "Halvex/Platform/Window/Screens.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QRectF>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

namespace halvex {

class NotchViewModel;
class Preferences;

// The desktop facilities the panel's controller works through.
struct NotchPlatform {
    std::unique_ptr<ScreenSource> screens;
    std::unique_ptr<PointerSource> pointer;
    std::unique_ptr<PanelWindowSystem> windows;
    // Whether a compositing manager blends the panel with what lies below it;
    // none counts as one that always does.
    std::unique_ptr<CompositorWatch> compositor;

    // The real ones of this session (X11 where available).
    static NotchPlatform forDisplay();
};

// Owns the notch panel and decides everything about it: on which display it
// sits (hanging from the top of the display's work area, below any top panel
// or dock), when it follows the pointer to another display, when it expands
// and collapses (hovering with delays, a click elsewhere, Escape, the hot key,
// taps and requests), where it takes pointer events (only inside the notch's
// active rectangle, so that everything else reaches the windows below), and,
// without a compositing manager, what of it shows at all (what is drawn).
class NotchController : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds expandDelay{ 150 };
    static constexpr std::chrono::milliseconds collapseDelay{ 350 };

    // Builds, places and shows the panel with `rootView` as its content and
    // starts watching the pointer, the keyboard and the displays.
    // `liveActivity` tells whether the collapsed notch shows live activity.
    NotchController(QWidget* rootView, NotchViewModel& vm, std::function<bool()> liveActivity, Preferences& preferences,
        NotchPlatform platform, Scheduler& scheduler, QObject* parent = nullptr);
    ~NotchController() override;

    // Expands the panel; a sticky expansion survives the pointer leaving.
    void expand(bool sticky);
    // Collapses the panel and clears all pending work and stickiness.
    void collapse();
    // Collapses an expanded panel, or expands a collapsed one sticky on the
    // pointer's display, gives it the keyboard and asks for the text input.
    // `activation` is what asked, for the window manager.
    void toggleFromHotkey(const Activation& activation = {});
    // Expands the panel as the hot key does; an expanded one comes to the
    // front and takes the keyboard, or closes when it has the keyboard already.
    void showWithKeyboard(const Activation& activation = {});

    // Where the notch reacts to the pointer and takes pointer events, in global
    // coordinates; empty when the panel sits on no display.
    QRectF activeRect() const;
    // Whether the point (a pixel of the desktop) lies in the active rectangle.
    bool activeRectContains(QPoint point) const;

    // Makes the active rectangle the window's input region (pointer events
    // elsewhere pass through) and notes whether the pointer is outside it;
    // writes the window system's input region always.
    void updateMouseTransparency();
    bool ignoresMouseEvents() const { return m_ignoresMouse; }

    // Runs after every expansion.
    std::function<void()> onExpand;
    // Ctrl+Q in the panel.
    std::function<void()> onQuit;
    // A right-click on the notch that nothing in it took, at this point of the desktop.
    std::function<void(QPoint)> onContextMenu;

    // What the root view draws now, in the panel's coordinates: without a
    // compositing manager only that shows (until it is first told, all of the
    // window does).
    void setDrawnRegion(const QRegion& region);
    // The region the window shows now (in the window's coordinates); none: all of it.
    const std::optional<QRegion>& visibleRegion() const { return m_writtenVisible; }

    // Cancels pending work, stops watching and closes the panel.
    void tearDown();

    // Shows the panel above other windows without giving it the keyboard.
    void bringToFront();

    NotchWindow& panel() { return *m_panel; }
    const std::optional<ScreenInfo>& screen() const { return m_screen; }
    bool isSticky() const { return m_sticky; }
    bool isExpandPending() const { return m_expandWork && m_expandWork->isPending(); }
    bool isCollapsePending() const { return m_collapseWork && m_collapseWork->isPending(); }
    // The panel is key and a text field in it holds text.
    bool isEditingText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(const ScreenInfo& screen);
    void placeOnPointerScreen();
    std::optional<ScreenInfo> screenWithMouse() const;
    // The display the panel belongs on: the pointer's, else the primary one,
    // else the first; none without any display.
    std::optional<ScreenInfo> screenToUse() const;
    void mouseChanged();
    void clickElsewhere();
    void setMouseTransparency(bool ignore, bool force);
    // Where the window system ignores the input region, cuts the window to
    // the active rectangle and what is drawn; answers whether the window
    // moved or changed its size.
    bool updateCut();
    void updateVisibleRegion();
    void takeKeyFocus(const Activation& activation);
    // The top of the notch on the display: the top of its work area.
    static int topOf(const ScreenInfo& screen);

    NotchViewModel& m_vm;
    std::function<bool()> m_liveActivity;
    Preferences& m_preferences;
    NotchPlatform m_platform;
    Scheduler& m_scheduler;
    std::unique_ptr<NotchWindow> m_panel;
    std::optional<ScreenInfo> m_screen;
    std::vector<QMetaObject::Connection> m_monitors;
    WorkItemPtr m_expandWork;
    WorkItemPtr m_collapseWork;
    bool m_sticky = false;
    // The panel asked the window system for the keyboard since it last expanded.
    bool m_askedForKeyboard = false;
    QMetaObject::Connection m_screenObserver;
    bool m_ignoresMouse = true;
    std::optional<QRegion> m_writtenRegion;
    std::optional<QRegion> m_drawnRegion;
    std::optional<QRegion> m_writtenVisible;
    bool m_visibleWritten = false;
    bool m_tornDown = false;
};

} // namespace halvex
