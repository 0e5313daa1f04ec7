/*
 * Lists the subsystems' wiring functions in start-up order, as function pointers built once on
 * first use.
 */
#include "Halvex/App/Wiring/Startup.h"

namespace halvex {

// Each in its own file, Wiring/<Subsystem>Wiring.cpp.
void wirePreferences(Startup& startup);
void wireDocument(Startup& startup);
void wirePanel(Startup& startup);
void wireTasks(Startup& startup);
void wireCalendar(Startup& startup);
void wireMcp(Startup& startup);
void wireMedia(Startup& startup);
void wireAgents(Startup& startup);
void wireClips(Startup& startup);
void wireFocus(Startup& startup);

const std::vector<SubsystemWiring>& subsystemWirings()
{
    // The order shows in Startup::onExpand: the reset-settings toast comes first, then the switch
    // to Home, the calendar reload and the media refresh.
    static const std::vector<SubsystemWiring> wirings = {
        &wirePreferences,
        &wireDocument,
        &wirePanel,
        &wireTasks,
        &wireCalendar,
        &wireMcp,
        &wireMedia,
        &wireAgents,
        &wireClips,
        &wireFocus,
    };
    return wirings;
}

} // namespace halvex
