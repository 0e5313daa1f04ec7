/*
 * Turns tool calls with JSON arguments into operations on the document, the focus timer and the
 * calendar, and answers in text. The five factory functions at the end pair each schema with a
 * lambda that calls a handler from the unnamed namespace; answering() converts the reply to UTF-8,
 * and changing() also adds a warning while saves fail. Handlers that act on an existing task
 * resolve it through findTask first. The factories copy the context but only borrow the focus
 * timer and the calendar, so both must outlive the tools.
 */
#include "HalvexCore/Mcp/MCPTools.h"

#include "HalvexCore/Focus/FocusControl.h"
#include "HalvexCore/Mcp/MCPArguments.h"
#include "HalvexCore/Mcp/MCPDateText.h"
#include "HalvexCore/Tasks/DueLabel.h"
#include "HalvexCore/Tasks/Insights.h"
#include "HalvexCore/Tasks/TaskLogic.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <QStringList>

#include <algorithm>

namespace halvex::MCPTools {

namespace {

using Json = nlohmann::json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Without a description the key is left out altogether, rather than set to null.
Json property(const char* type, const char* description = nullptr)
{
    Json schema = { { "type", type } };
    if (description)
        schema["description"] = description;
    return schema;
}

// The two optional properties every tool that names one task takes.
Json taskReference()
{
    // Both stay optional in the schema; findTask refuses the call when neither of them leads to a
    // task.
    return {
        { "id", property("string", "Task id from list_tasks") },
        { "title", property("string", "Part of the task title, if the id is unknown") },
    };
}

// One reading of the time together with the calendar to interpret it. A handler takes it once and
// passes it on, so a reply that lists many dates judges them all against the same moment, even if
// midnight passes meanwhile.
struct Now {
    Date now;
    Calendar calendar;
};

Now nowIn(const MCPToolContext& context)
{
    return { context.clock.now(), context.calendar() };
}

// Keeps the order in which TaskLogic returns the sections and puts a blank line between them. The
// ids in the task lines are what the other task tools accept.
QString listTasks(const MCPToolContext& context)
{
    const Now n = nowIn(context);
    const std::vector<TaskGroup> groups = TaskLogic::sections(context.document.data(), n.now, n.calendar);
    if (groups.empty())
        return QStringLiteral("No tasks.");
    QStringList parts;
    for (const TaskGroup& group : groups) {
        QStringList lines;
        for (const TaskItem& task : group.tasks)
            lines << describe(task, n.now, n.calendar);
        parts << QStringLiteral("## ") + displayName(group.section) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString addTask(const MCPToolContext& context, const Json& arguments)
{
    const std::optional<std::string> text = MCPArguments::text(arguments, "text");
    if (!text)
        throw MCPToolError("text is required");
    // The document decides whether a title remains after parsing. If none does, nothing was added,
    // and the caller gets the same answer as for a missing text.
    const std::optional<TaskItem> task = context.document.addTask(QString::fromStdString(*text));
    if (!task)
        throw MCPToolError("text is required");
    const Now n = nowIn(context);
    return QStringLiteral("Added: ") + describe(*task, n.now, n.calendar);
}

QString completeTask(const MCPToolContext& context, const Json& arguments)
{
    const Now n = nowIn(context);
    const TaskItem task = findTask(arguments, context.document, n.now, n.calendar);
    const bool done = MCPArguments::boolean(arguments, "done").value_or(true);
    // toggle() flips the state, so it is called only when the state differs from the wanted one.
    // Completing a task that is already done changes nothing and still answers "Completed: ", so a
    // repeated call does not reopen it.
    if (task.done != done)
        context.document.toggle(task.id);
    return (done ? QStringLiteral("Completed: ") : QStringLiteral("Reopened: ")) + task.title;
}

QString rescheduleTask(const MCPToolContext& context, const Json& arguments)
{
    const Now n = nowIn(context);
    const TaskItem task = findTask(arguments, context.document, n.now, n.calendar);
    const QString when
        = QString::fromStdString(MCPArguments::text(arguments, "when").value_or(std::string())).trimmed();
    if (when.isEmpty())
        throw MCPToolError("when is required");

    // These two words are tested before parsing because they name no date. The lower-case copy
    // serves only this test; the parser and the error message get the text in its own case.
    const QString lower = when.toLower();
    if (lower == QLatin1String("inbox") || lower == QLatin1String("none")) {
        context.document.moveToInbox(task.id);
    } else {
        const ParsedTask parsed = TaskParser::parse(QStringLiteral("x ") + when, n.calendar, n.now);
        // Thrown before the document is touched, so a date that is not understood leaves the old
        // due date in place.
        if (!parsed.due)
            throw MCPToolError(
                utf8(QStringLiteral("Couldn\u2019t understand the date \u201C") + when + QStringLiteral("\u201D.")));
        context.document.setDue(task.id, *parsed.due, parsed.hasTime);
    }
    // The copy found above stands in when the change made the task vanish.
    const TaskItem updated = context.document.task(task.id).value_or(task);
    return QStringLiteral("Rescheduled: ") + describe(updated, n.now, n.calendar);
}

QString deleteTask(const MCPToolContext& context, const Json& arguments)
{
    const Now n = nowIn(context);
    const TaskItem task = findTask(arguments, context.document, n.now, n.calendar);
    context.document.deleteTask(task.id);
    // findTask returned a copy, so the title can still be read after the document has dropped the
    // task.
    return QStringLiteral("Deleted: ") + task.title;
}

// Whole minutes of a number of seconds, rounded down.
std::int64_t wholeMinutes(std::int64_t seconds)
{
    // Plain division rounds toward zero, which is wrong below zero, hence the second branch: -61
    // gives -((60) / 60) - 1 = -2, and -60 gives -(59 / 60) - 1 = -1. Adding 1 before negating
    // also keeps the smallest 64-bit value from overflowing.
    return seconds >= 0 ? seconds / 60 : -((-(seconds + 1)) / 60) - 1;
}

QString startFocus(FocusControl& focus, const Json& arguments)
{
    // Checked before the setters run, so a refused call leaves the mode, length and label of the
    // current session alone. A paused session is not idle and is refused too.
    if (focus.state() != FocusControl::State::idle)
        throw MCPToolError("A focus session is already running. Call stop_focus first.");
    std::int64_t minutes = 25;
    if (const std::optional<double> requested = MCPArguments::number(arguments, "minutes")) {
        // A value that yields no whole number from 1 to 480 is refused, unlike the days of
        // list_events, which are clamped. The range also makes the later cast to int lossless.
        const std::optional<std::int64_t> whole = MCPArguments::wholePartWithin(*requested, 1, 480);
        if (!whole)
            throw MCPToolError("minutes must be between 1 and 480");
        minutes = *whole;
    }
    const std::string label = MCPArguments::text(arguments, "label").value_or(std::string());
    focus.setMode(FocusControl::Mode::timer);
    focus.setTargetMinutes(static_cast<int>(minutes));
    // Set even when the label is empty, so that the label of an earlier session does not carry
    // over.
    focus.setLabel(QString::fromStdString(label));
    focus.start();
    QString reply = QStringLiteral("Started a %1-minute focus session").arg(minutes);
    // The label is read back from the timer, so the reply shows what the session holds rather than
    // what was asked for.
    if (!focus.label().isEmpty())
        reply += QStringLiteral(" for \u201C") + focus.label() + QStringLiteral("\u201D");
    return reply + QLatin1Char('.');
}

QString stopFocus(FocusControl& focus)
{
    if (focus.state() == FocusControl::State::idle)
        return QStringLiteral("No focus session is running.");
    // Taken while the session still exists; after stop() the timer need not hold the elapsed time
    // any more.
    const QString time = FocusControl::format(focus.elapsed());
    focus.stop();
    return QStringLiteral("Stopped focus session after ") + time + QLatin1Char('.');
}

QString focusStatus(const MCPToolContext& context, const FocusControl& focus)
{
    const Now n = nowIn(context);
    // The total is computed from the document's data, not from the timer, which is why the reply
    // for a current session says that it is not included.
    const std::int64_t minutes = wholeMinutes(Insights::focusSeconds(context.document.data(), n.now, n.calendar));
    if (focus.state() == FocusControl::State::idle)
        return QStringLiteral("Idle. Focused %1 min today.").arg(minutes);
    QString reply
        = focus.state() == FocusControl::State::paused ? QStringLiteral("Paused: ") : QStringLiteral("Running: ");
    // A stopwatch has no end to count down to, so it reports the time spent; the timer mode
    // reports what remains.
    if (focus.mode() == FocusControl::Mode::stopwatch)
        reply += FocusControl::format(focus.elapsed()) + QStringLiteral(" elapsed");
    else
        reply += FocusControl::format(focus.displaySeconds()) + QStringLiteral(" left");
    if (!focus.label().isEmpty())
        reply += QStringLiteral(" \u2014 ") + focus.label();
    return reply + QStringLiteral(". Focused %1 min today (excluding this session).").arg(minutes);
}

QString listEvents(const MCPToolContext& context, MCPCalendar& calendar, const Json& arguments)
{
    // The preparation reloaded the events, after judging the status. Access
    // withdrawn meanwhile, or a calendar that cannot be read, is a failure, not an empty list.
    if (calendar.status() != CalendarAccess::fullAccess)
        throw MCPToolError("Calendar isn\u2019t connected in Orvane yet.");
    if (const std::optional<QString> error = calendar.readError())
        throw MCPToolError(utf8(QStringLiteral("Couldn\u2019t read your calendar: ") + *error));

    // The number is clamped rather than refused: 0 becomes 1, 30 becomes 14, and a missing value
    // means 1. The upper bound matches the 14 days that MCPCalendar::events() covers; a larger one
    // would promise events that are not loaded.
    const std::int64_t days = std::clamp<std::int64_t>(MCPArguments::wholeNumber(arguments, "days").value_or(1), 1, 14);
    const Now n = nowIn(context);
    const Date today = n.calendar.startOfDay(n.now);
    // The window closes at a midnight: with days = 1 it ends at the start of tomorrow, not 24
    // hours from now. Counting in calendar days allows for days of 23 or 25 hours at a clock
    // change; fixed 24-hour days serve only when the calendar gives no date.
    const Date windowEnd = n.calendar.addingDays(static_cast<int>(days), today)
                               .value_or(today + std::chrono::hours(24) * static_cast<int>(days));

    QStringList lines;
    for (const CalendarEvent& event : calendar.events()) {
        // Tests for overlap, not for a start in the future: a meeting from 9:00 to 10:00 is listed
        // at 9:30 but no longer at 10:00. An event that starts exactly at the window's end belongs
        // to the next day and is left out.
        if (!(event.end > n.now && event.start < windowEnd))
            continue;
        QString line = event.isAllDay
            ? QStringLiteral("- ") + MCPDateText::date(event.start, n.calendar) + QStringLiteral(" (all day)")
            : QStringLiteral("- ") + MCPDateText::dateTime(event.start, n.calendar) + QStringLiteral(" \u2013 ")
                + MCPDateText::time(event.end, n.calendar);
        line += QStringLiteral(": ") + event.title;
        // The encoded form contains no spaces, so the link stays in one piece within the line.
        if (event.meetingURL)
            line += QStringLiteral(" [meeting: ") + event.meetingURL->toString(QUrl::FullyEncoded) + QLatin1Char(']');
        lines << line;
    }
    return lines.isEmpty() ? QStringLiteral("No upcoming events.") : lines.join(QLatin1Char('\n'));
}

QString todayNote(const MCPToolContext& context)
{
    const QString note = context.document.note(context.clock.now());
    // An empty note is answered with a sentence, so the caller can tell it from a reply that went
    // missing.
    return note.isEmpty() ? QStringLiteral("(Today's note is empty.)") : note;
}

QString appendToTodayNote(const MCPToolContext& context, const Json& arguments)
{
    const std::optional<std::string> text = MCPArguments::text(arguments, "text");
    if (!text || text->empty())
        throw MCPToolError("text is required");
    // The current moment stands for the day; finding the note that belongs to it is the document's
    // job.
    context.document.appendToNote(QString::fromStdString(*text), context.clock.now());
    return QStringLiteral("Added to today's note.");
}

QString insights(const MCPToolContext& context)
{
    const Now n = nowIn(context);
    const AppData& data = context.document.data();
    QStringList lines;
    for (const DayStat& day : Insights::dailyStats(data, 7, n.now, n.calendar)) {
        // Seconds are rounded down for each day on its own: 119 seconds appear as 1 min, 59 as 0.
        lines << QStringLiteral("- %1: %2 done, %3 min focus")
                     .arg(MCPDateText::statisticsDay(day.day, n.calendar))
                     .arg(day.completed)
                     .arg(wholeMinutes(day.focusSeconds));
    }
    // Both streaks are computed from the whole document, so they can be longer than the seven days
    // listed above.
    return lines.join(QLatin1Char('\n'))
        + QStringLiteral("\nCurrent streak: %1 day(s). Best streak: %2 day(s).")
              .arg(Insights::streak(data, n.now, n.calendar))
              .arg(Insights::longestStreak(data, n.calendar));
}

// Wraps a handler that answers in QString into the core's UTF-8 form.
MCPTool::Handler answering(std::function<QString(const Json&)> handler)
{
    // The returned lambda takes over the handler, since the tool keeps running long after this
    // parameter is gone. An MCPToolError thrown by the handler passes through unchanged.
    return [handler = std::move(handler)](const Json& arguments) { return utf8(handler(arguments)); };
}

// The same for a tool that changes the document: while saves fail, the reply
// says that the change is not on disk yet, so the caller does not take it as kept.
MCPTool::Handler changing(const MCPToolContext& context, std::function<QString(const Json&)> handler)
{
    // Captures the document's address instead of the context: the factories pass in their own
    // local copy of the context, which no longer exists when the tool runs.
    return answering([document = &context.document, handler = std::move(handler)](const Json& arguments) {
        QString reply = handler(arguments);
        // Asked after the handler has run, so that trouble with saving this very change can show
        // up in the reply. A handler that throws never gets here, and its error goes out alone.
        if (const std::optional<QString> problem = document->saveProblem())
            reply += QStringLiteral("\nNot saved to disk yet: ") + *problem;
        return reply;
    });
}

} // namespace

bool isUuidText(const QString& text)
{
    // 32 digits and four hyphens. QUuid::fromString also takes a form in braces, which is 38 long
    // and is refused here.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at these four indexes; a digit there
        // is as wrong as a hyphen elsewhere.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// The id closes the line so that a caller can hand it back as "id". findTask prints the same lines
// when a title fits several tasks, so a change of format shows up in its error text as well.
QString describe(const TaskItem& task, Date now, const Calendar& calendar)
{
    const QString due
        = task.due ? DueLabel::text(*task.due, task.hasTime, now, calendar, calendar.locale()) : QString();
    // The id in upper case; a UUID's text is ASCII, so no Unicode case mapping is needed.
    const QByteArray id = task.id.toByteArray(QUuid::WithoutBraces).toUpper();
    QString line;
    // An estimate with 64 characters for the fixed parts, which saves repeated growth; a low guess
    // would cost an allocation, not text.
    line.reserve(task.title.size() + due.size() + id.size() + 64);
    line += task.done ? u"[x] " : u"[ ] ";
    line += task.title;
    if (task.due) {
        line += u" \u2014 due ";
        line += due;
    }
    if (!task.attachments.empty())
        line += QStringLiteral(" \u2014 %1 attachment(s)").arg(task.attachments.size());
    line += u"  (id: ";
    line += QLatin1StringView(id);
    line += u')';
    return line;
}

// Returns a copy, which stays usable after the document has changed or dropped the task. The time
// and the calendar serve only the list in the error for several matches.
TaskItem findTask(const Json& arguments, const MCPDocument& document, Date now, const Calendar& calendar)
{
    if (const std::optional<std::string> id = MCPArguments::text(arguments, "id")) {
        const QString idText = QString::fromStdString(*id);
        // Text in UUID form settles the matter: if no task has that id, the call fails instead of
        // falling back to the title, so an outdated id cannot end up changing another task. Any
        // other text in "id" is ignored and the title decides.
        if (isUuidText(idText)) {
            if (std::optional<TaskItem> task = document.task(QUuid::fromString(idText)))
                return std::move(*task);
            throw MCPToolError("No task with id " + *id);
        }
    }

    const QString query
        = QString::fromStdString(MCPArguments::text(arguments, "title").value_or(std::string())).toLower();
    // An empty query has to stop here, because every title contains the empty string: with a
    // single task in the document, a call that names nothing would delete or complete it.
    if (query.isEmpty())
        throw MCPToolError("Provide the task's id (from list_tasks) or part of its title.");

    // Pointers into the document's own list. They hold because nothing in this function changes
    // the document, and the chosen task is copied on return.
    std::vector<const TaskItem*> matches;
    for (const TaskItem& task : document.data().tasks) {
        if (task.title.toLower().contains(query))
            matches.push_back(&task);
    }
    std::vector<const TaskItem*> candidates;
    for (const TaskItem* task : matches) {
        if (!task->done)
            candidates.push_back(task);
    }
    // Done tasks count only when no open one matches. With "Buy milk" once open and once done,
    // "milk" picks the open one; when both are done, both remain and the call is ambiguous.
    if (candidates.empty())
        candidates = matches;

    if (candidates.empty())
        throw MCPToolError(utf8(QStringLiteral("No task matching \u201C") + query + QStringLiteral("\u201D.")));
    // Several matches are not settled by picking the first: the error lists each with its id, so
    // the caller can repeat the call with the right one.
    if (candidates.size() > 1) {
        QStringList lines;
        for (const TaskItem* task : candidates)
            lines << describe(*task, now, calendar);
        throw MCPToolError(
            utf8(QStringLiteral("Several tasks match \u2014 use an id:\n") + lines.join(QLatin1Char('\n'))));
    }
    return *candidates.front();
}

std::vector<MCPTool> taskTools(const MCPToolContext& context)
{
    // The lambdas capture this copy by value, so they do not depend on the caller's context
    // object, only on what it refers to.
    const MCPToolContext c = context;
    Json completeProperties = taskReference();
    completeProperties["done"] = property("boolean", "Default true");
    Json rescheduleProperties = taskReference();
    rescheduleProperties["when"] = property("string");

    std::vector<MCPTool> tools;
    // Goes through answering(), as reading changes nothing that would have to be saved.
    tools.emplace_back("list_tasks", "List the user's tasks grouped as Overdue, Today, Upcoming, Inbox and Done today.",
        MCPTool::schema(Json::object()), answering([c](const Json&) { return listTasks(c); }));
    tools.emplace_back("add_task",
        "Add a task. Natural language dates and times in the text are understood, e.g. 'Call mom tomorrow at "
        "5pm'. Links become attachments.",
        MCPTool::schema({ { "text", property("string", "The task, optionally with a date/time") } }, { "text" }),
        changing(c, [c](const Json& arguments) { return addTask(c, arguments); }));
    tools.emplace_back("complete_task", "Mark a task as done (or not done with done=false).",
        MCPTool::schema(std::move(completeProperties)),
        changing(c, [c](const Json& arguments) { return completeTask(c, arguments); }));
    tools.emplace_back("reschedule_task",
        "Change when a task is due. 'when' is natural language like 'tomorrow', 'friday 3pm', or 'inbox' to "
        "remove the date.",
        MCPTool::schema(std::move(rescheduleProperties), { "when" }),
        changing(c, [c](const Json& arguments) { return rescheduleTask(c, arguments); }));
    tools.emplace_back("delete_task", "Permanently delete a task.", MCPTool::schema(taskReference()),
        changing(c, [c](const Json& arguments) { return deleteTask(c, arguments); }));
    return tools;
}

std::vector<MCPTool> focusTools(const MCPToolContext& context, FocusControl& focus)
{
    const MCPToolContext c = context;
    // A pointer, so that the lambdas copy an address and act on the caller's timer itself.
    FocusControl* timer = &focus;
    std::vector<MCPTool> tools;
    tools.emplace_back("start_focus", "Start a focus countdown timer in the notch.",
        MCPTool::schema({ { "minutes", property("integer", "Length in minutes (default 25)") },
            { "label", property("string", "What the focus session is for") } }),
        answering([timer](const Json& arguments) { return startFocus(*timer, arguments); }));
    // Stopping can log the session, so this reply carries the save warning; start_focus and
    // focus_status do without it.
    tools.emplace_back("stop_focus", "Stop the running focus session (it is logged if longer than a minute).",
        MCPTool::schema(Json::object()), changing(c, [timer](const Json&) { return stopFocus(*timer); }));
    tools.emplace_back("focus_status", "Current focus timer state and today's focus total.",
        MCPTool::schema(Json::object()), answering([c, timer](const Json&) { return focusStatus(c, *timer); }));
    return tools;
}

MCPTool eventsTool(const MCPToolContext& context, MCPCalendar& calendar)
{
    const MCPToolContext c = context;
    MCPCalendar* source = &calendar;
    // Reloading may finish later, so it sits in a preparation step that signals through a
    // callback, and the handler can then read the events without waiting. Both branches must lead
    // to ready, or the call would not go on.
    return MCPTool("list_events", "Upcoming calendar events from your calendar.",
        MCPTool::schema({ { "days", property("integer", "How many days ahead, 1\u201314 (default 1 = today)") } }),
        answering([c, source](const Json& arguments) { return listEvents(c, *source, arguments); }))
        .preparedBy([source](std::function<void()> ready) {
            // Without access nothing is reloaded: the handler refuses.
            if (source->status() == CalendarAccess::fullAccess)
                source->reload(std::move(ready));
            else
                ready();
        });
}

std::vector<MCPTool> noteTools(const MCPToolContext& context)
{
    const MCPToolContext c = context;
    std::vector<MCPTool> tools;
    tools.emplace_back("get_today_note", "Read today's note from the Orvane notepad.", MCPTool::schema(Json::object()),
        answering([c](const Json&) { return todayNote(c); }));
    // The schema marks the text as required, and the handler checks again, refusing an empty one
    // too.
    tools.emplace_back("append_to_today_note", "Append text to today's note.",
        MCPTool::schema({ { "text", property("string") } }, { "text" }),
        changing(c, [c](const Json& arguments) { return appendToTodayNote(c, arguments); }));
    return tools;
}

MCPTool insightsTool(const MCPToolContext& context)
{
    const MCPToolContext c = context;
    // Computed anew at each call; no figures are kept between calls.
    return MCPTool("get_insights", "Productivity stats: tasks done and focus time for the last 7 days, and streaks.",
        MCPTool::schema(Json::object()), answering([c](const Json&) { return insights(c); }));
}

} // namespace halvex::MCPTools
