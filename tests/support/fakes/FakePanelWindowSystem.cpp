/*
 * Counts focus requests and carries them out through Qt's own focus calls.
 */
#include "support/fakes/FakePanelWindowSystem.h"

#include <QWidget>

namespace halvex {

void FakePanelWindowSystem::takeKeyFocus(QWidget& window, const Activation& activation)
{
    lastActivation = activation;
    ++focusTaken;
    if (activates)
        window.activateWindow();
}

void FakePanelWindowSystem::releaseKeyFocus(QWidget& window)
{
    ++focusReleased;
    // Without a focus widget only the count changes.
    if (QWidget* focus = window.focusWidget())
        focus->clearFocus();
}

} // namespace halvex
