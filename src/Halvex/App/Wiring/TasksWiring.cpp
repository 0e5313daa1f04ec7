#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Notifier.h"
#include "Halvex/Services/Services.h"
#include "HalvexCore/Foundation/Scheduler.h"

#include <QPointer>

namespace halvex {

// Tasks: a click on a due alert opens the Tasks tab (on the main loop's next
// turn, not inside the click), and every task's alert is planned afresh.
void wireTasks(Startup& startup)
{
    if (startup.installed) {
        QPointer<QObject> owner(&startup.owner);
        Scheduler* scheduler = &startup.scheduler;
        NotchPanel* panel = startup.panel;
        NotchViewModel* vm = &startup.vm;
        QObject::connect(&startup.services.notifier(), &Notifier::clicked, &startup.owner, [=] {
            scheduler->schedule(std::chrono::milliseconds(0), [=] {
                if (!owner)
                    return;
                if (panel)
                    panel->expand(true);
                vm->setTab(NotchTab::tasks);
            });
        });
    }
    startup.services.store().resyncReminders();
}

} // namespace halvex
