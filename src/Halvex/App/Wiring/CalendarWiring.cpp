#include "Halvex/App/Wiring/Startup.h"
#include "Halvex/Services/Calendar/CalendarService.h"
#include "Halvex/Services/Services.h"

namespace halvex {

// Calendar: the events are read afresh after every expansion of the panel
// (choosing the Calendar tab reloads them too, from the tab table). The
// reminders sync keeps itself in step with the store and takes the due alerts
// over from the notifier while it is on (the service container joins them).
void wireCalendar(Startup& startup)
{
    CalendarService* calendar = &startup.services.calendar();
    startup.onExpand.push_back([calendar] { calendar->reload(); });
}

} // namespace halvex
