#pragma once

#include "HalvexCore/Mcp/MCPTools.h"

namespace halvex {

class CalendarService;

// The calendar service as the events tool sees it. A reload answers later:
// the server waits for it (within its bound) before the tool lists the events.
class CalendarServiceEvents final : public MCPCalendar {
public:
    explicit CalendarServiceEvents(CalendarService& service) : m_service(service) { }

    CalendarAccess status() const override;
    void reload(std::function<void()> done) override;
    const std::vector<CalendarEvent>& events() const override;
    std::optional<QString> readError() const override;

private:
    CalendarService& m_service;
};

} // namespace halvex
