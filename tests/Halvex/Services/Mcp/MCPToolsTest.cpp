/*
 * Calls the MCP tools by name against an in-memory document, a fake calendar and a real focus
 * timer, and compares both the reply text and the state left behind. The fixture builds the tool
 * table once per test, over one shared context, so what one call changes is seen by the next.
 * Tests seed the document's data directly and read it back after a call. Sessions the timer logs
 * land in the same data through a callback, which is how the insight and status tools come to
 * count them. Time stands still until a test advances the clock or the scheduler.
 */
#include "HalvexCore/Mcp/MCPTools.h"

#include "Halvex/Services/Focus/FocusTimerFixture.h"
#include "HalvexCore/Foundation/Preferences.h"

#include "HalvexCore/Tasks/TaskLogic.h"
#include "HalvexCore/Tasks/TaskParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace halvex;
using Json = nlohmann::json;

namespace {

// The document as the store would keep it, with no saving and no alerts.
class MemoryDocument final : public MCPDocument {
public:
    // The clock is kept by reference, so it must outlive the document, and a test that advances it
    // moves the document's idea of now as well.
    MemoryDocument(const Clock& clock, Calendar calendar) : m_clock(clock), m_calendar(std::move(calendar)) { }

    // Public so that tests can seed and inspect tasks, notes and sessions without going through
    // the interface under test.
    AppData appData;

    const AppData& data() const override { return appData; }
    std::optional<TaskItem> addTask(const QString& text) override
    {
        const ParsedTask parsed = TaskParser::parse(text, m_calendar, m_clock.now());
        // A text that leaves no title, such as one of blanks, adds nothing and is reported as
        // nullopt.
        if (parsed.title.isEmpty())
            return std::nullopt;
        // The initializer is positional: its order must follow the member order of TaskItem, as
        // must the one in the fixture's addTask.
        TaskItem task{ QUuid::createUuid(), parsed.title, parsed.due, parsed.hasTime, false, std::nullopt,
            m_clock.now(), parsed.hasTime, QList<QUrl>(parsed.links.begin(), parsed.links.end()) };
        appData.tasks.push_back(task);
        return task;
    }
    // Hands out a copy, so a caller's task does not follow later changes to the document. An
    // unknown id gives nullopt.
    std::optional<TaskItem> task(const QUuid& id) const override
    {
        const auto it
            = std::find_if(appData.tasks.begin(), appData.tasks.end(), [&](const TaskItem& t) { return t.id == id; });
        return it == appData.tasks.end() ? std::nullopt : std::optional<TaskItem>(*it);
    }
    void toggle(const QUuid& id) override
    {
        // Flips whatever state the task has now, so a caller wanting a definite state has to
        // compare first. Going through TaskLogic keeps completedAt in step with done. An unknown
        // id is ignored.
        if (const auto t = task(id))
            TaskLogic::setDone(appData, id, !t->done, m_clock.now());
    }
    void deleteTask(const QUuid& id) override
    {
        erase_if(appData.tasks, [&](const TaskItem& t) { return t.id == id; });
    }
    void moveToInbox(const QUuid& id) override
    {
        // The three fields are cleared together, so a task without a date keeps neither a time
        // flag nor a reminder.
        change(id, [](TaskItem& t) {
            t.due.reset();
            t.hasTime = false;
            t.remind = false;
        });
    }
    void setDue(const QUuid& id, Date due, bool hasTime) override
    {
        change(id, [&](TaskItem& t) {
            // Without a time the due date is cut back to the start of its day: 7 March 15:00 with
            // hasTime false is stored as 7 March 00:00.
            t.due = hasTime ? due : m_calendar.startOfDay(due);
            t.hasTime = hasTime;
            // The reminder is raised for a timed date but not lowered for an untimed one, which
            // leaves it as it was.
            if (hasTime)
                t.remind = true;
        });
    }
    QString note(Date day) const override
    {
        // Notes are keyed by calendar day, so any moment of the day finds the same note. A lookup
        // with find leaves no empty entry behind for a day without a note.
        const auto it = appData.notes.find(DayKey::key(day, m_calendar));
        return it == appData.notes.end() ? QString() : it->second;
    }
    void appendToNote(const QString& text, Date day) override
    {
        // The first text of a day creates its note here, as an empty string.
        QString& note = appData.notes[DayKey::key(day, m_calendar)];
        // Puts each addition on its own line without a leading or doubled break: "first" and then
        // "second" give "first\nsecond", while a note already ending in a line break gets no
        // other.
        if (!note.isEmpty() && !note.endsWith(QLatin1Char('\n')))
            note += QLatin1Char('\n');
        note += text;
    }
    std::optional<QString> saveProblem() const override { return problem; }

    std::optional<QString> problem; // why saves fail, while they do

private:
    // Runs f on the stored task itself, not on a copy as task() would return, and stops at the
    // first match. With an unknown id f is not run.
    template <typename Change>
    void change(const QUuid& id, Change&& f)
    {
        for (TaskItem& t : appData.tasks) {
            if (t.id == id) {
                f(t);
                return;
            }
        }
    }

    const Clock& m_clock;
    Calendar m_calendar;
};

// Events as the calendar service would hold them.
class FakeCalendar final : public MCPCalendar {
public:
    // Access is granted by default, so a test has to set another status only when refusal is what
    // it checks.
    CalendarAccess access = CalendarAccess::fullAccess;
    std::vector<CalendarEvent> list;
    std::optional<QString> error;
    // Counts reloads, so that a test can tell a request refused up front from one that reached the
    // calendar.
    int reloads = 0;

    CalendarAccess status() const override { return access; }
    // Calls done before returning, so the list is ready by the time call() goes on to the handler
    // and no event loop is needed. The list stays as the test set it.
    void reload(std::function<void()> done) override
    {
        ++reloads;
        done();
    }
    const std::vector<CalendarEvent>& events() const override { return list; }
    std::optional<QString> readError() const override { return error; }
};

// Replies print ids in upper case. This one has digits only and looks the same either way; the
// next two have letters and show the difference.
const QUuid idA = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555"));
const QUuid idB = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
const QUuid idC = QUuid::fromString(QStringLiteral("0f0f0f0f-0000-0000-0000-000000000001"));

// Wednesday 5 March 2025, 10:00 UTC, in en_US.
class MCPToolsTest : public testing::Test {
protected:
    MCPToolsTest()
        : calendar(Calendar::make("UTC", "en_US")),
          clock(calendar.date(2025, 3, 5, 10, 0).value()),
          document(clock, calendar),
          context{ document, clock, [this] { return calendar; } }
    {
        // The order of these blocks fixes the positions the schema test relies on: tasks at 0 to
        // 4, notes at 5 and 6, insights at 7, events at 8, focus at 9 to 11.
        for (MCPTool& tool : MCPTools::taskTools(context))
            tools.push_back(std::move(tool));
        for (MCPTool& tool : MCPTools::noteTools(context))
            tools.push_back(std::move(tool));
        tools.push_back(MCPTools::insightsTool(context));
        tools.push_back(MCPTools::eventsTool(context, events));
        for (MCPTool& tool : MCPTools::focusTools(context, focus))
            tools.push_back(std::move(tool));
        // Stands in for the store's session log. Without this link a stopped session would never
        // show up in the document or in the minutes counted from it.
        focus.onSessionLogged
            = [this](const FocusSession& session) { document.appData.focusSessions.push_back(session); };
    }

    // A moment in March 2025 in the fixture's calendar: at(7, 15) is Friday 7 March, 15:00 UTC. A
    // day or time that does not exist makes value() throw.
    Date at(int day, int hour = 0, int minute = 0) const { return calendar.date(2025, 3, day, hour, minute).value(); }

    // The reference points into the task list. Adding another task may move the elements, so
    // finish with it before the next addTask.
    TaskItem& addTask(QUuid id, const char* title, std::optional<Date> due = std::nullopt, bool hasTime = false)
    {
        document.appData.tasks.push_back(
            TaskItem{ id, QString::fromUtf8(title), due, hasTime, false, std::nullopt, at(1), hasTime, {} });
        return document.appData.tasks.back();
    }

    // The reply text, or "ERROR: " and the failure text.
    std::string call(const std::string& name, const Json& arguments = Json::object())
    {
        // A misspelled tool name yields a text that matches no expected reply, so the test fails
        // with a readable message.
        const auto tool = std::find_if(tools.begin(), tools.end(), [&](const MCPTool& t) { return t.name() == name; });
        if (tool == tools.end())
            return "no such tool";
        // Preparation and handler share one try block, so a refusal from either, such as missing
        // calendar access, comes back in the same form.
        try {
            // As the server runs a tool: its preparation first.
            if (tool->prepare())
                tool->prepare()([] {});
            return tool->handler()(arguments);
        } catch (const MCPToolError& error) {
            // Other exceptions are not caught here and fail the test, which keeps a crash in a
            // tool from passing as a refusal.
            return "ERROR: " + error.message();
        }
    }

    // Declaration order matters from here on: the clock is set from the calendar, the document
    // uses both, and the context refers to the document and the clock. The tools come last, so
    // they are destroyed before what they refer to.
    Calendar calendar;
    ManualClock clock;
    MemoryDocument document;
    MCPToolContext context;
    FakeCalendar events;
    // Gives each test its own preferences file. Declared ahead of preferences so that the folder
    // outlives them.
    QTemporaryDir folder;
    Preferences preferences{ folder.path().toStdString() + "/preferences.json" };
    // Shares the fixture's clock, so advancing the scheduler moves the time the timer and the
    // tools read.
    ManualScheduler scheduler{ &clock };
    test::RecordingFocusEffects effects;
    FocusTimer focus{ preferences, effects, clock, scheduler };
    std::vector<MCPTool> tools;
};

} // namespace

// An agent used to be told "Added: ..." while nothing reached the disk.
TEST_F(MCPToolsTest, ToolsThatChangeTheDocumentSayWhenTheChangeIsNotOnDisk)
{
    // Starts with a line break: the notice is a last line of its own after the usual reply, ending
    // in the document's own problem text.
    const std::string line = "\nNot saved to disk yet: the disk is full.";
    struct Case {
        const char* tool;
        Json arguments;
        bool changes;
    };
    // The cases run in order on one document, so each changing case names a different task and
    // none depends on what an earlier one left. stop_focus is expected to carry the notice even
    // though no session is running here.
    const Case cases[] = {
        { "add_task", { { "text", "Buy milk" } }, true },
        { "complete_task", { { "title", "pay rent" } }, true },
        { "reschedule_task", { { "title", "call ann" }, { "when", "tomorrow" } }, true },
        { "delete_task", { { "title", "water" } }, true },
        { "append_to_today_note", { { "text", "a line" } }, true },
        { "stop_focus", Json::object(), true },
        { "list_tasks", Json::object(), false },
        { "get_today_note", Json::object(), false },
        { "get_insights", Json::object(), false },
        { "focus_status", Json::object(), false },
    };
    // The pass with working saves shows that the notice is absent then, and the second that it
    // appears.
    for (const bool failing : { false, true }) {
        document.problem = failing ? std::optional<QString>(QStringLiteral("the disk is full.")) : std::nullopt;
        // Starts each pass afresh, because the previous one completed, moved and deleted tasks and
        // wrote a note.
        document.appData = AppData{};
        addTask(idA, "Pay rent");
        addTask(idB, "Call Ann");
        addTask(idC, "Water plants");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tool) + (failing ? " while saves fail" : ""));
            const std::string reply = call(c.tool, c.arguments);
            // An error reply has no notice either, so without this check a failing read tool would
            // pass.
            EXPECT_EQ(reply.find("ERROR"), std::string::npos) << reply;
            // Tests whether the reply ends with the notice. The size is compared first because the
            // unsigned subtraction would wrap for a shorter reply, and compare would then throw.
            const bool told
                = reply.size() >= line.size() && reply.compare(reply.size() - line.size(), line.size(), line) == 0;
            EXPECT_EQ(told, failing && c.changes) << reply;
        }
    }
}

// Names are checked before anything else because the later checks pick tools by position, for
// example 8 for list_events and 10 for stop_focus.
TEST_F(MCPToolsTest, TableHasTheToolsInOrderWithTheirSchemas)
{
    std::vector<std::string> names;
    for (const MCPTool& tool : tools)
        names.push_back(tool.name());
    EXPECT_EQ(names,
        (std::vector<std::string>{ "list_tasks", "add_task", "complete_task", "reschedule_task", "delete_task",
            "get_today_note", "append_to_today_note", "get_insights", "list_events", "start_focus", "stop_focus",
            "focus_status" }));

    EXPECT_EQ(tools[0].inputSchema(), Json::parse(R"({"type":"object","properties":{}})"));
    // Schemas are compared as parsed JSON, so spacing and key order in these literals do not
    // matter, while a changed description or type does.
    EXPECT_EQ(tools[1].inputSchema(), Json::parse(R"({"type":"object","properties":{"text":{"type":"string",
        "description":"The task, optionally with a date/time"}},"required":["text"]})"));
    // Neither id nor title is listed as required, since either one is enough. Giving neither is
    // refused by the handler instead.
    EXPECT_EQ(tools[2].inputSchema(), Json::parse(R"({"type":"object","properties":{
        "id":{"type":"string","description":"Task id from list_tasks"},
        "title":{"type":"string","description":"Part of the task title, if the id is unknown"},
        "done":{"type":"boolean","description":"Default true"}}})"));
    EXPECT_EQ(tools[3].inputSchema(), Json::parse(R"({"type":"object","properties":{
        "id":{"type":"string","description":"Task id from list_tasks"},
        "title":{"type":"string","description":"Part of the task title, if the id is unknown"},
        "when":{"type":"string"}},"required":["when"]})"));
    EXPECT_EQ(tools[8].description(), "Upcoming calendar events from your calendar.");
    EXPECT_EQ(tools[8].inputSchema(), Json::parse(R"j({"type":"object","properties":{"days":{"type":"integer",
        "description":"How many days ahead, 1\u201314 (default 1 = today)"}}})j"));
    EXPECT_EQ(tools[9].inputSchema(), Json::parse(R"j({"type":"object","properties":{
        "minutes":{"type":"integer","description":"Length in minutes (default 25)"},
        "label":{"type":"string","description":"What the focus session is for"}}})j"));
    EXPECT_EQ(tools[10].description(), "Stop the running focus session (it is logged if longer than a minute).");
    EXPECT_EQ(tools[11].inputSchema(), Json::parse(R"({"type":"object","properties":{}})"));
    EXPECT_EQ(tools[6].inputSchema(),
        Json::parse(R"({"type":"object","properties":{"text":{"type":"string"}},"required":["text"]})"));
}

TEST_F(MCPToolsTest, DescribeWritesTheTaskLine)
{
    // A timed task due on the current day shows just the time, with the narrow no-break space
    // U+202F before PM. The count covers both attachments, the web link and the local file.
    TaskItem& task = addTask(idA, "Ship it", at(5, 17, 0), true);
    task.attachments = { QUrl(QStringLiteral("https://a.example")), QUrl(QStringLiteral("file:///tmp/b")) };
    EXPECT_EQ(MCPTools::describe(task, clock.now(), calendar).toStdString(),
        "[ ] Ship it \u2014 due 5:00\u202FPM \u2014 2 attachment(s)  (id: 11111111-2222-3333-4444-555555555555)");

    // Without a date or attachments those parts vanish altogether, leaving the title, two spaces
    // and the id. The box follows done.
    TaskItem& done = addTask(idB, "Old", std::nullopt);
    done.done = true;
    EXPECT_EQ(MCPTools::describe(done, clock.now(), calendar).toStdString(),
        "[x] Old  (id: AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE)");
}

TEST_F(MCPToolsTest, ListTasksGroupsBySection)
{
    EXPECT_EQ(call("list_tasks"), "No tasks.");

    // Both dated tasks are due on the 5th, yet the finished one must appear under "Done today" and
    // not under "Today" as well.
    addTask(idA, "Today's", at(5));
    TaskItem& done = addTask(idB, "Finished", at(5));
    done.done = true;
    done.completedAt = at(5, 9);
    addTask(idC, "Someday");
    EXPECT_EQ(call("list_tasks"),
        "## Today\n[ ] Today's \u2014 due Today  (id: 11111111-2222-3333-4444-555555555555)\n\n"
        "## Inbox\n[ ] Someday  (id: 0F0F0F0F-0000-0000-0000-000000000001)\n\n"
        "## Done today\n[x] Finished \u2014 due Today  (id: AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE)");
}

TEST_F(MCPToolsTest, AddTaskParsesTheText)
{
    // From Wednesday 5 March, "tomorrow at 5pm" becomes 6 March 17:00. The date words and the link
    // are both taken out of the text, leaving "Call mom" as the title.
    const std::string reply = call("add_task", { { "text", "Call mom tomorrow at 5pm https://example.com/x" } });
    // Stops the test here if nothing was added, since front() on an empty list is undefined.
    ASSERT_EQ(document.appData.tasks.size(), 1u);
    const TaskItem& task = document.appData.tasks.front();
    EXPECT_EQ(task.title.toStdString(), "Call mom");
    EXPECT_EQ(task.due, at(6, 17));
    EXPECT_TRUE(task.hasTime);
    ASSERT_EQ(task.attachments.size(), 1u);
    EXPECT_EQ(task.attachments.front().toString().toStdString(), "https://example.com/x");
    // The id is random, so the expected reply is built from the stored task, in the upper case
    // that replies use.
    EXPECT_EQ(reply,
        "Added: [ ] Call mom \u2014 due Tomorrow 5:00\u202FPM \u2014 1 attachment(s)  (id: "
            + task.id.toString(QUuid::WithoutBraces).toUpper().toStdString() + ")");

    // Only web links become attachments; other schemes stay in the title and open nothing.
    call("add_task", { { "text", "Check javascript:alert(1) and file:///etc/passwd" } });
    EXPECT_TRUE(document.appData.tasks.back().attachments.empty());

    // A missing text and one of blanks get the same reply, a number a different one. The size
    // check afterwards proves that none of the three added a task.
    EXPECT_EQ(call("add_task"), "ERROR: text is required");
    EXPECT_EQ(call("add_task", { { "text", 5 } }), "ERROR: text must be a string");
    EXPECT_EQ(call("add_task", { { "text", "   " } }), "ERROR: text is required");
    EXPECT_EQ(document.appData.tasks.size(), 2u);
}

TEST_F(MCPToolsTest, FindTaskByIdOrTitle)
{
    addTask(idA, "Write report");
    TaskItem& doneReport = addTask(idB, "Read report");
    doneReport.done = true;
    addTask(idC, "Water plants");
    // Calls findTask directly, so the chosen title is seen without a tool acting on it.
    const auto find = [&](const Json& arguments) {
        try {
            return MCPTools::findTask(arguments, document, clock.now(), calendar).title.toStdString();
        } catch (const MCPToolError& error) {
            return "ERROR: " + error.message();
        }
    };

    // Ids match in either letter case, and an id reaches a done task even while open ones exist.
    EXPECT_EQ(find({ { "id", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" } }), "Read report");
    EXPECT_EQ(find({ { "id", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE" } }), "Read report");
    // A well-formed id that no task has never falls back to the title.
    EXPECT_EQ(find({ { "id", "00000000-0000-0000-0000-00000000000a" }, { "title", "Water" } }),
        "ERROR: No task with id 00000000-0000-0000-0000-00000000000a");
    // A malformed id does.
    EXPECT_EQ(find({ { "id", "{0f0f0f0f-0000-0000-0000-000000000001}" }, { "title", "water" } }), "Water plants");
    // A null id counts as missing, so the title decides. Titles match on any part, regardless of
    // case.
    EXPECT_EQ(find({ { "id", nullptr }, { "title", "WATER" } }), "Water plants");
    // An open match wins over a done one; only done matches resolve among those.
    EXPECT_EQ(find({ { "title", "report" } }), "Write report");
    // "read" occurs in the done task alone, so with no open match the done one is returned.
    EXPECT_EQ(find({ { "title", "read" } }), "Read report");
    // The search text is lowered before matching, and the error quotes it in that form: "Zebra"
    // comes back as "zebra".
    EXPECT_EQ(find({ { "title", "Zebra" } }), "ERROR: No task matching \u201Czebra\u201D.");
    EXPECT_EQ(find({ { "title", "" } }), "ERROR: Provide the task's id (from list_tasks) or part of its title.");
    EXPECT_EQ(find(Json::object()), "ERROR: Provide the task's id (from list_tasks) or part of its title.");

    // A second open task containing "water" makes the title ambiguous. Nothing is picked; the
    // error lists the candidates in document order with their ids, so the caller can ask again by
    // id.
    addTask(QUuid::fromString(QStringLiteral("22222222-0000-0000-0000-000000000000")), "Water lawn");
    EXPECT_EQ(find({ { "title", "water" } }),
        "ERROR: Several tasks match \u2014 use an id:\n"
        "[ ] Water plants  (id: 0F0F0F0F-0000-0000-0000-000000000001)\n"
        "[ ] Water lawn  (id: 22222222-0000-0000-0000-000000000000)");
}

TEST_F(MCPToolsTest, CompleteTaskChangesOnlyWhatDiffers)
{
    addTask(idA, "Pay rent");
    // The task is already open, so the reply states the wished state and the document stays
    // untouched. As the document offers just a toggle, calling it unconditionally would complete
    // the task here.
    EXPECT_EQ(call("complete_task", { { "done", false }, { "title", "rent" } }), "Reopened: Pay rent");
    EXPECT_FALSE(document.appData.tasks[0].done);

    // With done left out the tool completes the task.
    EXPECT_EQ(call("complete_task", { { "title", "rent" } }), "Completed: Pay rent");
    EXPECT_TRUE(document.appData.tasks[0].done);
    EXPECT_EQ(document.appData.tasks[0].completedAt, clock.now());

    // Moves time on so that a second completion would be visible: it would stamp 11:00 over the
    // 10:00 already stored.
    clock.advance(std::chrono::hours(1));
    // The numbers 1 and 0 are taken as true and false; the next test shows that 2 is refused.
    EXPECT_EQ(call("complete_task", { { "title", "rent" }, { "done", 1 } }), "Completed: Pay rent");
    EXPECT_EQ(document.appData.tasks[0].completedAt, clock.now() - std::chrono::hours(1)) << "left as it was";

    EXPECT_EQ(call("complete_task", { { "title", "rent" }, { "done", 0 } }), "Reopened: Pay rent");
    EXPECT_FALSE(document.appData.tasks[0].completedAt.has_value());
    EXPECT_EQ(call("complete_task"), "ERROR: Provide the task's id (from list_tasks) or part of its title.");
}

// An argument of the wrong type is an error, never read as missing: "done": "false" once completed the task.
TEST_F(MCPToolsTest, AnArgumentOfTheWrongTypeIsAnErrorAndChangesNothing)
{
    addTask(idA, "Pay rent");
    // Arguments are kept as JSON text, so each case shows the exact type that reaches the tool.
    // Where a task is needed, "rent" would match, which leaves the wrong type as the reason for
    // the refusal.
    const struct {
        const char* tool;
        const char* arguments;
        const char* reply;
    } cases[] = {
        { "add_task", R"({"text":5})", "ERROR: text must be a string" },
        { "complete_task", R"({"title":"rent","done":"false"})", "ERROR: done must be true or false" },
        { "complete_task", R"({"title":"rent","done":2})", "ERROR: done must be true or false" },
        { "complete_task", R"({"title":"rent","done":[true]})", "ERROR: done must be true or false" },
        { "complete_task", R"({"id":7,"title":"rent"})", "ERROR: id must be a string" },
        { "reschedule_task", R"({"title":"rent","when":5})", "ERROR: when must be a string" },
        { "reschedule_task", R"({"title":["rent"],"when":"tomorrow"})", "ERROR: title must be a string" },
        { "delete_task", R"({"title":true})", "ERROR: title must be a string" },
        { "start_focus", R"({"minutes":"30"})", "ERROR: minutes must be a number" },
        { "start_focus", R"({"minutes":30,"label":7})", "ERROR: label must be a string" },
        { "list_events", R"({"days":"3"})", "ERROR: days must be a number" },
        { "append_to_today_note", R"({"text":{}})", "ERROR: text must be a string" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.tool, Json::parse(c.arguments)), c.reply) << c.tool << ' ' << c.arguments;
    // One check for each kind of change the refused calls could have made: a task added, deleted,
    // completed or dated, a session started, a note written.
    ASSERT_EQ(document.appData.tasks.size(), 1u);
    EXPECT_FALSE(document.appData.tasks[0].done);
    EXPECT_FALSE(document.appData.tasks[0].due.has_value());
    EXPECT_EQ(focus.state(), FocusTimer::State::idle);
    EXPECT_EQ(call("get_today_note"), "(Today's note is empty.)");

    // Null carries no value: it reads as missing.
    EXPECT_EQ(call("complete_task", Json::parse(R"({"title":"rent","done":null})")), "Completed: Pay rent");
}

TEST_F(MCPToolsTest, RescheduleTask)
{
    addTask(idA, "Dentist", at(5), false);
    // Friday after Wednesday 5 March is the 7th, so the due time becomes 7 March 15:00, and the
    // new time of day turns the reminder on.
    EXPECT_EQ(call("reschedule_task", { { "title", "dentist" }, { "when", "friday 3pm" } }),
        "Rescheduled: [ ] Dentist \u2014 due Fri 3:00\u202FPM  (id: 11111111-2222-3333-4444-555555555555)");
    EXPECT_EQ(document.appData.tasks[0].due, at(7, 15));
    EXPECT_TRUE(document.appData.tasks[0].remind);

    // "inbox" is a special word, matched regardless of case and surrounding blanks. It clears the
    // date and the reminder instead of being parsed as a date.
    EXPECT_EQ(call("reschedule_task", { { "title", "dentist" }, { "when", "  Inbox " } }),
        "Rescheduled: [ ] Dentist  (id: 11111111-2222-3333-4444-555555555555)");
    EXPECT_FALSE(document.appData.tasks[0].due.has_value());
    EXPECT_FALSE(document.appData.tasks[0].remind);

    // The date is quoted without its outer blanks. A text of blanks, in the next case, counts as
    // no date at all.
    EXPECT_EQ(call("reschedule_task", { { "title", "dentist" }, { "when", " whenever pigs fly " } }),
        "ERROR: Couldn\u2019t understand the date \u201Cwhenever pigs fly\u201D.");
    EXPECT_EQ(call("reschedule_task", { { "title", "dentist" }, { "when", "   " } }), "ERROR: when is required");
    EXPECT_EQ(call("reschedule_task", { { "title", "dentist" } }), "ERROR: when is required");
    // The reference is judged first.
    EXPECT_EQ(call("reschedule_task"), "ERROR: Provide the task's id (from list_tasks) or part of its title.");
}

TEST_F(MCPToolsTest, DeleteTaskRemovesTheOneCandidate)
{
    addTask(idA, "Keep me");
    addTask(idB, "Drop me");
    EXPECT_EQ(call("delete_task", { { "title", "drop" } }), "Deleted: Drop me");
    ASSERT_EQ(document.appData.tasks.size(), 1u);
    EXPECT_EQ(document.appData.tasks[0].id, idA);
    // Deleting the same task again by id is an error, not a silent success.
    EXPECT_EQ(call("delete_task", { { "id", idB.toString(QUuid::WithoutBraces).toStdString() } }),
        "ERROR: No task with id aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
}

TEST_F(MCPToolsTest, TodayNote)
{
    EXPECT_EQ(call("get_today_note"), "(Today's note is empty.)");
    EXPECT_EQ(call("append_to_today_note", { { "text", "first" } }), "Added to today's note.");
    // A single blank is accepted as note text, though add_task refuses one of blanks. It goes on a
    // new line, hence "first\n ".
    EXPECT_EQ(call("append_to_today_note", { { "text", " " } }), "Added to today's note.");
    EXPECT_EQ(call("get_today_note"), "first\n ");
    EXPECT_EQ(call("append_to_today_note", { { "text", "" } }), "ERROR: text is required");
    EXPECT_EQ(call("append_to_today_note"), "ERROR: text is required");
    EXPECT_EQ(call("append_to_today_note", { { "text", true } }), "ERROR: text must be a string");
    // The note is the same as before the three refused calls.
    EXPECT_EQ(call("get_today_note"), "first\n ");
}

TEST_F(MCPToolsTest, InsightsListSevenDaysThenTheStreaks)
{
    // Days run from oldest to newest and end with today. Days without activity are listed with
    // zeros, here across the end of February.
    EXPECT_EQ(call("get_insights"),
        "- Thu, Feb 27: 0 done, 0 min focus\n- Fri, Feb 28: 0 done, 0 min focus\n- Sat, Mar 1: 0 done, 0 min focus\n"
        "- Sun, Mar 2: 0 done, 0 min focus\n- Mon, Mar 3: 0 done, 0 min focus\n- Tue, Mar 4: 0 done, 0 min focus\n"
        "- Wed, Mar 5: 0 done, 0 min focus\nCurrent streak: 0 day(s). Best streak: 0 day(s).");

    TaskItem& done = addTask(idA, "Done yesterday");
    // The task counts for the day it was completed, the 4th. The session below lasts 239 seconds
    // and shows as 3 minutes, because the remainder is dropped.
    done.done = true;
    done.completedAt = at(4, 12);
    document.appData.focusSessions.push_back({ at(5, 8), 3 * 60 + 59, QStringLiteral("deep work") });
    const std::string reply = call("get_insights");
    EXPECT_NE(reply.find("- Tue, Mar 4: 1 done, 0 min focus\n- Wed, Mar 5: 0 done, 3 min focus\n"), std::string::npos)
        << reply;
    // The 4th has a completed task and the 5th just a focus session, so a streak of two shows that
    // either kind keeps it going.
    EXPECT_NE(reply.find("Current streak: 2 day(s). Best streak: 2 day(s)."), std::string::npos) << reply;
}

TEST_F(MCPToolsTest, ListEventsNeedsCalendarAccess)
{
    // Write-only access is refused like the rest, since listing events needs to read them.
    for (const CalendarAccess access : { CalendarAccess::notDetermined, CalendarAccess::denied,
             CalendarAccess::restricted, CalendarAccess::writeOnly }) {
        events.access = access;
        EXPECT_EQ(call("list_events"), "ERROR: Calendar isn\u2019t connected in Orvane yet.");
    }
    EXPECT_EQ(events.reloads, 0) << "the status is judged before anything is reloaded";
    events.access = CalendarAccess::fullAccess;
    EXPECT_EQ(call("list_events"), "No upcoming events.");
    EXPECT_EQ(events.reloads, 1);
    // A calendar that cannot be read fails rather than looking empty.
    events.error = QStringLiteral("The calendar service didn\u2019t answer");
    EXPECT_EQ(call("list_events"), "ERROR: Couldn\u2019t read your calendar: The calendar service didn\u2019t answer");
}

TEST_F(MCPToolsTest, ListEventsFromNowToTheEndOfTheLastDay)
{
    // The title doubles as the id, which keeps each event distinct with one name to write.
    const auto event
        = [](const char* title, Date start, Date end, bool allDay = false, std::optional<QUrl> meeting = std::nullopt) {
              CalendarEvent e;
              e.id = QString::fromUtf8(title);
              e.title = QString::fromUtf8(title);
              e.start = start;
              e.end = end;
              e.isAllDay = allDay;
              e.meetingURL = std::move(meeting);
              return e;
          };
    // Now is Wednesday 5 March, 10:00.
    events.list = {
        event("Ended a minute ago", at(5, 9, 0), at(5, 9, 59)),
        event("Holiday", at(5), at(6), true),
        event("Running", at(5, 9, 0), at(5, 11, 0)),
        event("Standup", at(5, 15, 0), at(5, 15, 30), false,
            QUrl(QStringLiteral("https://meet.example.com/abc-defg?pwd=x y"))),
        event("Thursday", at(6, 8, 0), at(6, 9, 0)),
        event("Last day", at(18, 23, 0), at(19, 1, 0)),
        event("Too late", at(19, 0, 0), at(19, 1, 0)),
    };
    // The event that ended at 9:59 is left out, while the one running until 11:00 is kept, as it
    // ends after now. The blank in the meeting link is written as %20.
    const std::string today = "- Mar 5, 2025 (all day): Holiday\n"
                              "- Mar 5, 2025, 9:00\u202FAM \u2013 11:00\u202FAM: Running\n"
                              "- Mar 5, 2025, 3:00\u202FPM \u2013 3:30\u202FPM: Standup [meeting: "
                              "https://meet.example.com/abc-defg?pwd=x%20y]";
    const std::string thursday = "\n- Mar 6, 2025, 8:00\u202FAM \u2013 9:00\u202FAM: Thursday";
    EXPECT_EQ(call("list_events"), today);
    // Values below 1 are raised to 1. A number that is not a whole signed 64-bit value counts as
    // the default of one day: 2.5 does not become 2, and 1e300 does not become the 14 that 100
    // does.
    for (const char* days : { "0", "-3", "1", "1.0", "2.5", "null", "1e300", "-1e300", "18446744073709551615" })
        EXPECT_EQ(call("list_events", Json::parse(std::string(R"({"days":)") + days + "}")), today) << days;
    EXPECT_EQ(call("list_events", { { "days", 2 } }), today + thursday);
    // Fourteen days counted from the 5th end with the 18th. An event starting at 23:00 that day is
    // in although it runs past midnight; one starting at 00:00 on the 19th is out.
    const std::string fortnight = today + thursday + "\n- Mar 18, 2025, 11:00\u202FPM \u2013 1:00\u202FAM: Last day";
    EXPECT_EQ(call("list_events", { { "days", 14 } }), fortnight);
    // Larger whole numbers are cut to 14 days, up to the largest 64-bit value.
    EXPECT_EQ(call("list_events", { { "days", 100 } }), fortnight);
    EXPECT_EQ(call("list_events", { { "days", INT64_MAX } }), fortnight);
}

TEST_F(MCPToolsTest, StartFocusTakesWholeMinutesFromOneTo480)
{
    EXPECT_EQ(call("start_focus"), "Started a 25-minute focus session.");
    EXPECT_EQ(focus.state(), FocusTimer::State::running);
    EXPECT_EQ(focus.mode(), FocusTimer::Mode::timer);
    EXPECT_EQ(focus.targetMinutes(), 25);
    EXPECT_EQ(call("stop_focus"), "Stopped focus session after 00:00.");

    // Leaves the timer in another mode with an old label, to show that start_focus sets both
    // itself and does not inherit them.
    focus.setMode(FocusTimer::Mode::stopwatch);
    focus.setLabel(QStringLiteral("left over"));
    EXPECT_EQ(
        call("start_focus", { { "label", "Writing" } }), "Started a 25-minute focus session for \u201CWriting\u201D.");
    EXPECT_EQ(focus.mode(), FocusTimer::Mode::timer);
    // Each session has to be stopped before the next start, which would otherwise be refused as
    // already running.
    call("stop_focus");
    EXPECT_EQ(call("start_focus", { { "label", nullptr } }), "Started a 25-minute focus session.");
    EXPECT_EQ(focus.label(), QString());
    call("stop_focus");

    // Minutes are written as JSON text so that forms such as -0.0 and 1e300 arrive as a client
    // would send them. Fractions are cut off before the range is judged: 1.9 gives 1, and 0.5
    // gives 0 and is refused. Out of range is an error here, not pulled to the nearest limit as
    // days is in list_events.
    const struct {
        const char* minutes;
        const char* reply;
    } cases[] = {
        { "480", "Started a 480-minute focus session." },
        { "1.9", "Started a 1-minute focus session." },
        { "null", "Started a 25-minute focus session." },
        { "481", "ERROR: minutes must be between 1 and 480" },
        { "0.5", "ERROR: minutes must be between 1 and 480" },
        { "0", "ERROR: minutes must be between 1 and 480" },
        { "-0", "ERROR: minutes must be between 1 and 480" },
        { "-0.0", "ERROR: minutes must be between 1 and 480" },
        { "-5", "ERROR: minutes must be between 1 and 480" },
        { "1e300", "ERROR: minutes must be between 1 and 480" },
        { "-1e300", "ERROR: minutes must be between 1 and 480" },
        { "18446744073709551615", "ERROR: minutes must be between 1 and 480" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("start_focus", Json::parse(std::string(R"({"minutes":)") + c.minutes + "}")), c.reply)
            << c.minutes;
        // Clears the way for the next case. After a refused one there is nothing to stop, and the
        // reply is ignored.
        call("stop_focus");
    }
    EXPECT_EQ(focus.state(), FocusTimer::State::idle);
}

TEST_F(MCPToolsTest, StartFocusRefusesWhileASessionRunsOrIsPaused)
{
    call("start_focus", { { "minutes", 10 } });
    EXPECT_EQ(call("start_focus"), "ERROR: A focus session is already running. Call stop_focus first.");
    // A paused session still blocks a new one.
    focus.pause();
    // Judged before the arguments.
    EXPECT_EQ(call("start_focus", { { "minutes", 1e300 } }),
        "ERROR: A focus session is already running. Call stop_focus first.");
    // The refused calls have not altered the session's length, neither to the default 25 nor to
    // the huge value.
    EXPECT_EQ(focus.targetMinutes(), 10);
}

TEST_F(MCPToolsTest, StopFocusLogsOnlyWhatRanAMinute)
{
    // Stopping with nothing running is an ordinary reply, not an error.
    EXPECT_EQ(call("stop_focus"), "No focus session is running.");
    call("start_focus");
    scheduler.advance(std::chrono::seconds(30));
    EXPECT_EQ(call("stop_focus"), "Stopped focus session after 00:30.");
    EXPECT_TRUE(document.appData.focusSessions.empty());
    for (const std::string& effect : effects.log)
        EXPECT_TRUE(effect.starts_with("shortcut")) << "stopping early plays and posts nothing: " << effect;

    // Two minutes are long enough to be logged, with the label given at the start, and reach the
    // document through onSessionLogged.
    call("start_focus", { { "label", "Deep work" } });
    scheduler.advance(std::chrono::minutes(2));
    EXPECT_EQ(call("stop_focus"), "Stopped focus session after 02:00.");
    ASSERT_EQ(document.appData.focusSessions.size(), 1u);
    EXPECT_EQ(document.appData.focusSessions[0].seconds, 120);
    EXPECT_EQ(document.appData.focusSessions[0].label.toStdString(), "Deep work");
}

TEST_F(MCPToolsTest, FocusStatus)
{
    document.appData.focusSessions.push_back({ at(5, 8), 3 * 60 + 59, QString() });
    document.appData.focusSessions.push_back({ at(4, 8), 60 * 60, QString() }); // yesterday: not counted
    EXPECT_EQ(call("focus_status"), "Idle. Focused 3 min today.");

    call("start_focus", { { "label", "Report" } });
    // Ten of the default 25 minutes pass, which leaves 15:00. The five paused minutes must not
    // lower that, and one second after resuming it reads 14:59.
    scheduler.advance(std::chrono::minutes(10));
    focus.pause();
    scheduler.advance(std::chrono::minutes(5)); // paused time does not count
    EXPECT_EQ(call("focus_status"), "Paused: 15:00 left \u2014 Report. Focused 3 min today (excluding this session).");
    focus.resume();
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(call("focus_status"), "Running: 14:59 left \u2014 Report. Focused 3 min today (excluding this session).");
    call("stop_focus"); // 10:01 logged: 3:59 + 10:01 = 14 min

    // A stopwatch has no target, so the status gives elapsed time: 125 seconds read 02:05. It is
    // started on the timer directly because start_focus always switches to timer mode.
    focus.setMode(FocusTimer::Mode::stopwatch);
    focus.setLabel(QString());
    focus.start();
    scheduler.advance(std::chrono::seconds(125));
    // Sessions are summed in seconds before rounding: 239 + 601 = 840 seconds is 14 minutes, where
    // adding the rounded 3 and 10 would give 13.
    EXPECT_EQ(call("focus_status"), "Running: 02:05 elapsed. Focused 14 min today (excluding this session).");
}
