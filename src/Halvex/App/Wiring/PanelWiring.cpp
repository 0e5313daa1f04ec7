#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"

#include <QPointer>

namespace halvex {

// The notch itself: after each expansion Home shows when "openToHome" is on,
// and a tap on the collapsed notch expands it sticky.
void wirePanel(Startup& startup)
{
    NotchViewModel* vm = &startup.vm;
    Preferences* preferences = &startup.preferences;
    startup.onExpand.push_back([vm, preferences] {
        if (NotchViewModel::openToHome(*preferences))
            vm->setTab(NotchTab::home);
    });

    NotchPanel* panel = startup.panel;
    QPointer<QObject> owner(&startup.owner);
    vm->requestExpand = [owner, panel] {
        if (owner && panel)
            panel->expand(true);
    };
}

} // namespace halvex
