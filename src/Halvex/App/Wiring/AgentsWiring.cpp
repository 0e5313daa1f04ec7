#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Notch/LiveActivity.h"
#include "Halvex/Notch/NotchPanel.h"
#include "Halvex/Notch/NotchViewModel.h"
#include "Halvex/Services/Agents/AgentHub.h"
#include "Halvex/Services/Services.h"

#include <QPointer>

namespace halvex {

// Coding agents: a new question expands the notch sticky on the Agents tab,
// the hub's messages become toasts, and every change of the hub reaches the
// collapsed notch and the area where the panel takes pointer events.
void wireAgents(Startup& startup)
{
    AgentHub& hub = startup.services.agents();
    QPointer<QObject> owner(&startup.owner);
    NotchPanel* panel = startup.panel;
    NotchViewModel* vm = &startup.vm;
    hub.onQuestion = [owner, panel, vm] {
        if (!owner)
            return;
        if (panel)
            panel->expand(true);
        vm->setTab(NotchTab::agents);
    };
    hub.onToast = [owner, vm](const QString& text) {
        if (owner)
            vm->showToast(text);
    };

    startup.activity.agents = [hub = QPointer<AgentHub>(&hub)] {
        AgentActivity activity;
        if (!hub)
            return activity;
        activity.showsInNotch = hub->showsInNotch();
        activity.hasQuestions = !hub->questions().empty();
        if (const std::optional<AgentSession> session = hub->notchSession())
            activity.notchSession = AgentActivity::Session{ session->kind, session->status };
        return activity;
    };
    // The panel's host recomputes the pointer area on every announcement.
    LiveActivity* activity = &startup.activity;
    QObject::connect(&hub, &AgentHub::changed, activity, &LiveActivity::announce);
    activity->announce();
}

} // namespace halvex
