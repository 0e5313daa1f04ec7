#pragma once

#include "Halvex/Platform/Window/Activation.h"

#include <QPoint>

#include <functional>
#include <memory>

namespace halvex {

class LiveActivity;
class NotchViewModel;
class Preferences;
class Services;

// What start-up, the hot key, the status menu and notification clicks need of
// the notch panel's controller. The panel (its window, root view and
// controller) plugs into the application through a NotchPanelFactory.
class NotchPanel {
public:
    virtual ~NotchPanel() = default;

    // Expands the panel; a sticky expansion survives the pointer leaving.
    virtual void expand(bool sticky) = 0;
    // Collapses an expanded panel, or expands a collapsed one sticky and gives
    // it the keyboard; `activation` is what asked (the key press).
    virtual void toggleFromHotkey(const Activation& activation) = 0;
    // Expands the panel as the hot key does, but never collapses it.
    virtual void showWithKeyboard(const Activation& activation) = 0;
    // Brings the panel to the front without activating the program.
    virtual void bringToFront() = 0;
    // Lets the panel take mouse events exactly where the pointer is over the notch.
    virtual void updateMouseTransparency() = 0;

    // Run after every expansion.
    std::function<void()> onExpand;
    // Ctrl+Q in the panel.
    std::function<void()> onQuit;
    // A right-click on the notch that nothing in it took, at this point of the desktop.
    std::function<void(QPoint)> onContextMenu;

    // The preference "hoverToExpand": true unless a Boolean false is stored.
    static bool hoverToExpand(const Preferences& preferences);
};

// Builds the root view and the controller with its panel (which it creates,
// places and shows). The collapsed notch and the controller both read
// `activity`, which outlives the panel.
using NotchPanelFactory
    = std::function<std::unique_ptr<NotchPanel>(NotchViewModel& vm, Services& services, LiveActivity& activity)>;

} // namespace halvex
