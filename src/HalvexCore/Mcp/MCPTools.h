#pragma once

// The twelve tools of the MCP endpoint: five task tools, three focus tools, the
// events tool, two note tools and the statistics tool. Each handler runs on the caller's thread,
// reads "now" and the user's calendar afresh, and answers with short plain
// text; failures are thrown as MCPToolError.

#include "HalvexCore/Calendar/CalendarEvent.h"
#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Mcp/MCPServerCore.h"
#include "HalvexCore/Model/AppData.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace halvex {

class FocusControl;

// What the tools need of the document's owner; the application's store stands
// behind it, each operation with the store's own meaning.
class MCPDocument {
public:
    virtual ~MCPDocument() = default;

    virtual const AppData& data() const = 0;
    // Parses the text into a new task; none when nothing is left for a title.
    virtual std::optional<TaskItem> addTask(const QString& text) = 0;
    virtual std::optional<TaskItem> task(const QUuid& id) const = 0;
    // Completes an open task or reopens a done one.
    virtual void toggle(const QUuid& id) = 0;
    virtual void deleteTask(const QUuid& id) = 0;
    // No due date, no time, no reminder.
    virtual void moveToInbox(const QUuid& id) = 0;
    // Due at `due` when hasTime, else at the start of its day.
    virtual void setDue(const QUuid& id, Date due, bool hasTime) = 0;
    virtual QString note(Date day) const = 0;
    // Adds the text on a new line of the day's note.
    virtual void appendToNote(const QString& text, Date day) = 0;
    // Why changes do not reach the disk now (saves failing, a data file left
    // alone); none while they do.
    virtual std::optional<QString> saveProblem() const = 0;
};

// What the events tool needs of the calendar service.
class MCPCalendar {
public:
    virtual ~MCPCalendar() = default;

    virtual CalendarAccess status() const = 0;
    // Brings the events up to date; `done` once they are (at once where that
    // takes no time).
    virtual void reload(std::function<void()> done) = 0;
    // From the start of today to 14 days later, sorted by start.
    virtual const std::vector<CalendarEvent>& events() const = 0;
    // Why the events could not be read from the user's calendars; none when they were.
    virtual std::optional<QString> readError() const = 0;
};

// Where the tools find the document, the time and the user's calendar. The
// referenced objects must outlive every tool made from the context.
struct MCPToolContext {
    MCPDocument& document;
    const Clock& clock;
    std::function<Calendar()> calendar;
};

namespace MCPTools {

// list_tasks, add_task, complete_task, reschedule_task, delete_task.
std::vector<MCPTool> taskTools(const MCPToolContext& context);
// start_focus, stop_focus, focus_status.
std::vector<MCPTool> focusTools(const MCPToolContext& context, FocusControl& focus);
// list_events.
MCPTool eventsTool(const MCPToolContext& context, MCPCalendar& calendar);
// get_today_note, append_to_today_note.
std::vector<MCPTool> noteTools(const MCPToolContext& context);
// get_insights.
MCPTool insightsTool(const MCPToolContext& context);

// The one-line form of a task: "[ ] Title — due Tomorrow — 2 attachment(s)  (id: UPPER-CASE-UUID)".
QString describe(const TaskItem& task, Date now, const Calendar& calendar);

// The task an arguments object names: by "id" when it is a UUID (either case),
// else by a unique part of its "title" (open tasks before done ones).
TaskItem findTask(const nlohmann::json& arguments, const MCPDocument& document, Date now, const Calendar& calendar);

// Whether the text is a UUID in its 8-4-4-4-12 hexadecimal form, either letter case.
bool isUuidText(const QString& text);

} // namespace MCPTools

} // namespace halvex
