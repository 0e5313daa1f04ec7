#pragma once

#include "HalvexCore/Mcp/MCPTools.h"

namespace halvex {

class CalendarService;

// The calendar service as the events tool sees it. A reload answers later,
// so the tool lists the events published by the last reload that finished:
// the service reloads whenever the user's calendars change, and the reload
// asked for here brings them up to date for the next call.
class CalendarServiceEvents final : public MCPCalendar {
public:
    explicit CalendarServiceEvents(CalendarService& service) : m_service(service) { }

    CalendarAccess status() const override;
    void reload() override;
    const std::vector<CalendarEvent>& events() const override;
    std::optional<QString> readError() const override;

private:
    CalendarService& m_service;
};

} // namespace halvex
