#pragma once

#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchController.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Views/ViewContext.h"

#include <QString>

#include <functional>
#include <memory>

namespace halvex {

class NotchViewModel;
class Preferences;
class Services;

// The notch panel as the application runs it: the window with its root view
// and controller, showing the tab table's pages and the live activity that
// start-up owns. Start-up builds one through factory().
class NotchPanelHost final : public NotchPanel {
public:
    NotchPanelHost(NotchViewModel& vm, Services& services, LiveActivity& activity, Preferences& preferences,
        NotchPlatform platform);
    ~NotchPanelHost() override;

    void expand(bool sticky) override { m_controller->expand(sticky); }
    void toggleFromHotkey(const Activation& activation) override { m_controller->toggleFromHotkey(activation); }
    void showWithKeyboard(const Activation& activation) override { m_controller->showWithKeyboard(activation); }
    void bringToFront() override { m_controller->bringToFront(); }
    void updateMouseTransparency() override { m_controller->updateMouseTransparency(); }

    NotchController& controller() { return *m_controller; }
    // What the collapsed notch and the controller read.
    LiveActivity& activity() { return m_activity; }

    // Builds the panel on this session's display.
    static NotchPanelFactory factory();

private:
    LiveActivity& m_activity;
    ViewContext m_context;
    std::unique_ptr<NotchController> m_controller;
};

// The snapshot mode: renders the panel's images into `folder` with a container
// of its own that loads the user's document and preferences but never saves,
// so it can run beside a running program.
void renderSnapshots(const QString& folder, NotchViewModel& vm);

} // namespace halvex
