/*
 * Hands the events tool's questions straight to the calendar service and keeps nothing itself; the
 * service is held by reference and must outlive this object.
 */
#include "Halvex/Services/Mcp/CalendarServiceEvents.h"

#include "Halvex/Services/Calendar/CalendarService.h"

namespace halvex {

CalendarAccess CalendarServiceEvents::status() const
{
    return m_service.status();
}

void CalendarServiceEvents::reload(std::function<void()> done)
{
    m_service.reload(std::move(done));
}

const std::vector<CalendarEvent>& CalendarServiceEvents::events() const
{
    return m_service.events();
}

std::optional<QString> CalendarServiceEvents::readError() const
{
    return m_service.lastLoadError();
}

} // namespace halvex
