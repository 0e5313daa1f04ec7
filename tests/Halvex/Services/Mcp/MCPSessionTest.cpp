// A whole client session against the running service, checked against golden
// replies: initialize, tools/list, and every tool with its main path and its errors.
#include "Halvex/Services/Mcp/ServiceFixture.h"

#include <gtest/gtest.h>

#include "HalvexCore/Model/DocumentCoding.h"
#include "support/HeldReading.h"

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

using namespace halvex;
using namespace halvex::test;
using namespace std::chrono_literals;

namespace {

// One exchange of a session. Replies are compared as whole strings, so key order and spacing in
// the golden text count.
struct Step {
    std::string request; // the JSON-RPC body
    std::string reply; // the golden reply, task ids written as <id>; empty: 202 with no body
};

// Task ids are made afresh by the store, so replies carry them as <id>.
std::string withoutIds(const std::string& text)
{
    // Matches the 8-4-4-4-12 form of a UUID anywhere in the text, so an id that a test sent itself
    // is replaced too: the refusal of 00000000-0000-0000-0000-000000000000 is compared as "No task
    // with id <id>". Static, so the expression is compiled once.
    static const std::regex uuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    return std::regex_replace(text, uuid, "<id>");
}

// The arguments are raw JSON and go in unquoted. toolCall(11, "complete_task", ...) with
// {"title":"zebra"} ends in "arguments":{"title":"zebra"}}}.
std::string toolCall(int id, const std::string& name, const std::string& arguments = "{}")
{
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name
        + R"(","arguments":)" + arguments + "}}";
}

// Builds the golden result of a tool. The content must be a finished JSON string with its quotes
// and escapes, so a line break is written as backslash and n. A tool's own failure is still a
// JSON-RPC result, only with isError true; an unknown tool gets an error object and so cannot be
// written with this.
std::string text(int id, const std::string& content, bool isError = false)
{
    return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{"content":[{"text":)" + content
        + R"(,"type":"text"}],"isError":)" + (isError ? "true" : "false") + "}}";
}

// Starts a service for each test and plays whole conversations against it. Tests that need a
// service on another store first reset this one.
class MCPSessionTest : public ServiceFixture {
protected:
    MCPSessionTest() { service = makeService(); }

    // Plays the steps in order, each over a connection of its own. What a step changes in the
    // store stays for the steps after it, so steps cannot be reordered or left out without
    // changing later replies.
    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            const HttpReply reply = roundTrip(port, post(port, step.request, serviceToken));
            // An empty golden reply marks a notification, which is acknowledged with 202 and gets
            // no JSON. The other checks would not fit it, so the step ends here.
            if (step.reply.empty()) {
                EXPECT_EQ(reply.status, 202) << step.request;
                EXPECT_EQ(reply.body, "") << step.request;
                continue;
            }
            EXPECT_EQ(reply.status, 200) << step.request;
            EXPECT_EQ(withoutIds(reply.body), step.reply) << step.request;
        }
    }

    std::unique_ptr<MCPService> service;
};

} // namespace

TEST_F(MCPSessionTest, InitializeAndListTheTools)
{
    // Already quoted, since it is inserted into the golden reply as a JSON value.
    const std::string instructions
        = R"("Orvane is the user's notch to-do list, focus timer and daily notepad on Linux. Task ids are UUIDs )"
          R"(returned by list_tasks. add_task understands natural language dates like 'tomorrow at 5pm'.")";
    run({
        { R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
          R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})",
            R"({"id":0,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":)"
                + instructions
                + R"(,"protocolVersion":"2025-03-26","serverInfo":{"name":"halvex","version":"1.0"}}})" },
        { R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "" },
        { R"({"jsonrpc":"2.0","id":"list","method":"tools/list"})",
            R"({"id":"list","jsonrpc":"2.0","result":{"tools":[)"
            R"({"description":"List the user's tasks grouped as Overdue, Today, Upcoming, Inbox and Done today.",)"
            R"("inputSchema":{"properties":{},"type":"object"},"name":"list_tasks"},)"
            R"({"description":"Add a task. Natural language dates and times in the text are understood, e.g. )"
            R"('Call mom tomorrow at 5pm'. Links become attachments.","inputSchema":{"properties":{"text":)"
            R"({"description":"The task, optionally with a date/time","type":"string"}},"required":["text"],)"
            R"("type":"object"},"name":"add_task"},)"
            R"({"description":"Mark a task as done (or not done with done=false).","inputSchema":{"properties":)"
            R"({"done":{"description":"Default true","type":"boolean"},"id":{"description":"Task id from )"
            R"(list_tasks","type":"string"},"title":{"description":"Part of the task title, if the id is )"
            R"(unknown","type":"string"}},"type":"object"},"name":"complete_task"},)"
            R"({"description":"Change when a task is due. 'when' is natural language like 'tomorrow', 'friday )"
            R"(3pm', or 'inbox' to remove the date.","inputSchema":{"properties":{"id":{"description":"Task id )"
            R"(from list_tasks","type":"string"},"title":{"description":"Part of the task title, if the id is )"
            R"(unknown","type":"string"},"when":{"type":"string"}},"required":["when"],"type":"object"},)"
            R"("name":"reschedule_task"},)"
            R"({"description":"Permanently delete a task.","inputSchema":{"properties":{"id":{"description":)"
            R"("Task id from list_tasks","type":"string"},"title":{"description":"Part of the task title, if the )"
            R"(id is unknown","type":"string"}},"type":"object"},"name":"delete_task"},)"
            R"({"description":"Start a focus countdown timer in the notch.","inputSchema":{"properties":{"label":)"
            R"({"description":"What the focus session is for","type":"string"},"minutes":{"description":"Length )"
            R"x(in minutes (default 25)","type":"integer"}},"type":"object"},"name":"start_focus"},)x"
            R"({"description":"Stop the running focus session (it is logged if longer than a minute).",)"
            R"("inputSchema":{"properties":{},"type":"object"},"name":"stop_focus"},)"
            R"({"description":"Current focus timer state and today's focus total.","inputSchema":{"properties":)"
            R"({},"type":"object"},"name":"focus_status"},)"
            R"({"description":"Upcoming calendar events from your calendar.","inputSchema":{"properties":{"days":)"
            "{\"description\":\"How many days ahead, 1\u201314 (default 1 = today)\",\"type\":\"integer\"}},"
            R"("type":"object"},"name":"list_events"},)"
            R"({"description":"Read today's note from the Orvane notepad.","inputSchema":{"properties":{},)"
            R"("type":"object"},"name":"get_today_note"},)"
            R"({"description":"Append text to today's note.","inputSchema":{"properties":{"text":{"type":)"
            R"("string"}},"required":["text"],"type":"object"},"name":"append_to_today_note"},)"
            R"({"description":"Productivity stats: tasks done and focus time for the last 7 days, and streaks.",)"
            R"("inputSchema":{"properties":{},"type":"object"},"name":"get_insights"}]}})" },
    });
    // The notification counts as a request although it gets no reply body.
    EXPECT_EQ(service->requestCount(), 3);
}

TEST_F(MCPSessionTest, TaskTools)
{
    // The steps build on each other. After steps 2 to 4 there are three tasks, and "a" in step 12
    // occurs in all of them, so the tool refuses and lists them. Step 9 repeats step 8 to show
    // that reopening an open task is no error. In step 10 the title would match, but an id that is
    // given decides alone. Step 15 shows that "inbox" is accepted with spaces and a capital.
    run({
        { toolCall(1, "list_tasks"), text(1, R"("No tasks.")") },
        { toolCall(2, "add_task", R"({"text":"Call mom tomorrow at 5pm"})"),
            text(2, "\"Added: [ ] Call mom \u2014 due Tomorrow 5:00\u202FPM  (id: <id>)\"") },
        { toolCall(3, "add_task", R"({"text":"Read https://example.com/paper friday"})"),
            text(3, "\"Added: [ ] Read \u2014 due Fri \u2014 1 attachment(s)  (id: <id>)\"") },
        { toolCall(4, "add_task", R"({"text":"Water plants"})"), text(4, "\"Added: [ ] Water plants  (id: <id>)\"") },
        { toolCall(5, "add_task", R"({"text":"  "})"), text(5, R"("text is required")", true) },
        { toolCall(6, "add_task"), text(6, R"("text is required")", true) },
        { toolCall(7, "complete_task", R"({"title":"WATER"})"), text(7, R"("Completed: Water plants")") },
        { toolCall(8, "complete_task", R"({"title":"water","done":false})"), text(8, R"("Reopened: Water plants")") },
        { toolCall(9, "complete_task", R"({"title":"water","done":false})"), text(9, R"("Reopened: Water plants")") },
        { toolCall(10, "complete_task", R"({"id":"00000000-0000-0000-0000-000000000000","title":"water"})"),
            text(10, R"("No task with id <id>")", true) },
        { toolCall(11, "complete_task", R"({"title":"zebra"})"),
            text(11, "\"No task matching \u201Czebra\u201D.\"", true) },
        { toolCall(12, "complete_task", R"({"title":"a"})"),
            text(12,
                "\"Several tasks match \u2014 use an id:\\n[ ] Call mom \u2014 due Tomorrow 5:00\u202FPM  (id: "
                "<id>)\\n[ ] Read \u2014 due Fri \u2014 1 attachment(s)  (id: <id>)\\n[ ] Water plants  (id: <id>)\"",
                true) },
        { toolCall(13, "complete_task"),
            text(13, R"x("Provide the task's id (from list_tasks) or part of its title.")x", true) },
        { toolCall(14, "reschedule_task", R"({"title":"water","when":"today 3pm"})"),
            text(14, "\"Rescheduled: [ ] Water plants \u2014 due 3:00\u202FPM  (id: <id>)\"") },
        { toolCall(15, "reschedule_task", R"({"title":"call","when":" Inbox "})"),
            text(15, R"x("Rescheduled: [ ] Call mom  (id: <id>)")x") },
        { toolCall(16, "reschedule_task", R"({"title":"call","when":"when pigs fly"})"),
            text(16, "\"Couldn\u2019t understand the date \u201Cwhen pigs fly\u201D.\"", true) },
        { toolCall(17, "reschedule_task", R"({"title":"call"})"), text(17, R"("when is required")", true) },
        { toolCall(18, "reschedule_task", R"({"when":"tomorrow"})"),
            text(18, R"x("Provide the task's id (from list_tasks) or part of its title.")x", true) },
        { toolCall(19, "complete_task", R"({"title":"read"})"), text(19, R"("Completed: Read")") },
        { toolCall(20, "list_tasks"),
            text(20,
                "\"## Today\\n[ ] Water plants \u2014 due 3:00\u202FPM  (id: <id>)\\n\\n## Inbox\\n[ ] Call mom  "
                "(id: <id>)\\n\\n## Done today\\n[x] Read \u2014 due Fri \u2014 1 attachment(s)  (id: <id>)\"") },
        { toolCall(21, "delete_task", R"({"title":"call"})"), text(21, R"("Deleted: Call mom")") },
        { toolCall(22, "delete_task", R"({"title":"call"})"),
            text(22, "\"No task matching \u201Ccall\u201D.\"", true) },
        { toolCall(23, "no_such_tool"),
            R"({"error":{"code":-32602,"message":"Unknown tool: no_such_tool"},"id":23,"jsonrpc":"2.0"})" },
    });
    // Three were added and "Call mom" was deleted, which leaves "Read" in front of "Water plants".
    ASSERT_EQ(store.data().tasks.size(), 2u);
    EXPECT_EQ(store.data().tasks[0].title.toStdString(), "Read");
    EXPECT_TRUE(store.data().tasks[0].done);
    // The link has left the title and become an attachment.
    EXPECT_EQ(store.data().tasks[0].attachments.at(0).toString().toStdString(), "https://example.com/paper");
}

TEST_F(MCPSessionTest, NoteAndInsightTools)
{
    // Draws the line between empty and blank text: a single space is appended, an empty string is
    // refused, and a number is refused for its type. Step 6 shows the resulting note, where the
    // second entry follows on a new line. The insights cover seven days ending with the clock's
    // own day, Wed, Mar 5, so the one completed task appears in the last line and makes a streak
    // of 1.
    run({
        { toolCall(1, "get_today_note"), text(1, R"x("(Today's note is empty.)")x") },
        { toolCall(2, "append_to_today_note", R"({"text":"Standup at 9"})"), text(2, R"("Added to today's note.")") },
        { toolCall(3, "append_to_today_note", R"({"text":" "})"), text(3, R"("Added to today's note.")") },
        { toolCall(4, "append_to_today_note", R"({"text":""})"), text(4, R"("text is required")", true) },
        { toolCall(5, "append_to_today_note", R"({"text":7})"), text(5, R"("text must be a string")", true) },
        { toolCall(6, "get_today_note"), text(6, R"("Standup at 9\n ")") },
        { toolCall(7, "add_task", R"({"text":"Ship"})"), text(7, "\"Added: [ ] Ship  (id: <id>)\"") },
        { toolCall(8, "complete_task", R"({"title":"ship"})"), text(8, R"("Completed: Ship")") },
        { toolCall(9, "get_insights"),
            text(9,
                R"("- Thu, Feb 27: 0 done, 0 min focus\n- Fri, Feb 28: 0 done, 0 min focus\n- Sat, Mar 1: 0 done, )"
                R"(0 min focus\n- Sun, Mar 2: 0 done, 0 min focus\n- Mon, Mar 3: 0 done, 0 min focus\n- Tue, Mar )"
                R"(4: 0 done, 0 min focus\n- Wed, Mar 5: 1 done, 0 min focus\nCurrent streak: 1 day(s). Best )"
                R"(streak: 1 day(s).")") },
    });
    // Checks the note in the store itself, so the trailing space is shown to be kept and not just
    // reported.
    EXPECT_EQ(store.note(clock.now()).toStdString(), "Standup at 9\n ");
}

TEST_F(MCPSessionTest, FocusTools)
{
    // The second start must be refused and must leave the first session running, since the steps
    // after the pause still report "Deep work".
    run({
        { toolCall(1, "focus_status"), text(1, R"("Idle. Focused 0 min today.")") },
        { toolCall(2, "stop_focus"), text(2, R"("No focus session is running.")") },
        { toolCall(3, "start_focus", R"({"minutes":50,"label":"Deep work"})"),
            text(3, "\"Started a 50-minute focus session for \u201CDeep work\u201D.\"") },
        { toolCall(4, "start_focus"),
            text(4, R"("A focus session is already running. Call stop_focus first.")", true) },
    });
    // Ninety seconds of a 50-minute session leave 50:00 - 01:30 = 48:30, the value expected next.
    scheduler.advance(std::chrono::seconds(90));
    // The running session is left out of today's total until it is stopped. Its 90 seconds are
    // then shown as 1 min, the part minute being dropped. The last two calls try numbers outside
    // the range: 1e300 fits no integer type, and -0 is simply zero.
    run({
        { toolCall(5, "focus_status"),
            text(5, "\"Running: 48:30 left \u2014 Deep work. Focused 0 min today (excluding this session).\"") },
        { toolCall(6, "stop_focus"), text(6, R"("Stopped focus session after 01:30.")") },
        { toolCall(7, "focus_status"), text(7, R"("Idle. Focused 1 min today.")") },
        { toolCall(8, "start_focus", R"({"minutes":1e300})"), text(8, R"("minutes must be between 1 and 480")", true) },
        { toolCall(9, "start_focus", R"({"minutes":-0})"), text(9, R"("minutes must be between 1 and 480")", true) },
    });
    // One entry only: the refused starts have logged nothing. The store keeps the full 90 seconds,
    // though the tool speaks of whole minutes.
    ASSERT_EQ(store.data().focusSessions.size(), 1u);
    EXPECT_EQ(store.data().focusSessions[0].seconds, 90);
    EXPECT_EQ(focus.state(), FocusTimer::State::idle);
}

TEST_F(MCPSessionTest, CalendarTool)
{
    // Makes an event on a day in March 2025 in the fixture's calendar, so the times do not depend
    // on the time zone of the machine. value() throws if the calendar has no such time.
    const auto event = [this](const char* id, const char* title, int day, int startHour, int endHour) {
        StoreEvent e;
        e.itemID = QString::fromUtf8(id);
        e.title = QString::fromUtf8(title);
        e.start = calendar.date(2025, 3, day, startHour, 0).value();
        e.end = calendar.date(2025, 3, day, endHour, 0).value();
        return e;
    };
    // One event that is over, one still to be reported today and one tomorrow. The first must not
    // appear in any reply, and the third only when two days are asked for.
    eventStore.storeEvents
        = { event("a", "Ended", 5, 8, 9), event("b", "Standup", 5, 9, 11), event("c", "Review", 6, 14, 15) };
    const std::string notConnected = "\"Calendar isn\u2019t connected in Orvane yet.\"";
    const std::string standup = "- Mar 5, 2025, 9:00\u202FAM \u2013 11:00\u202FAM: Standup";
    // Starts with an escaped line break, so it can be joined directly to the line before it inside
    // the same JSON string.
    const std::string review = "\\n- Mar 6, 2025, 2:00\u202FPM \u2013 3:00\u202FPM: Review";
    // Events exist already, but without access the tool must answer with an error and reveal none
    // of them.
    run({ { toolCall(1, "list_events"), text(1, notConnected, true) } });

    calendarService.requestAccess();
    ASSERT_EQ(calendarService.status(), CalendarAccess::fullAccess);
    // Without an argument the range is one day, which is today; with days=2 it reaches Mar 6 and
    // takes in the review.
    run({
        { toolCall(2, "list_events"), text(2, "\"" + standup + "\"") },
        { toolCall(3, "list_events", R"({"days":2})"), text(3, "\"" + standup + review + "\"") },
    });

    // A calendar that cannot be read is a failure, not an empty list; once it answers again, so does the tool.
    eventStore.readError = QStringLiteral("a calendar did not answer");
    // Standup was reported a moment ago, yet the tool must not fall back on it here: a failed
    // reading is reported with its reason.
    run({ { toolCall(4, "list_events"),
        text(4, "\"Couldn\u2019t read your calendar: a calendar did not answer\"", true) } });
    eventStore.readError.reset();
    run({ { toolCall(5, "list_events"), text(5, "\"" + standup + "\"") } });

    // Consent withdrawn: the tool refuses again.
    preferences.setBool(CalendarService::consentKey, false);
    // The events are still in the store; the withdrawn consent alone must stop the tool.
    run({ { toolCall(6, "list_events"), text(6, notConnected, true) } });
}

namespace {

// One call on its own thread while the event loop turns here; `each` runs at every turn.
HttpReply callWhile(std::uint16_t port, const std::string& request, const std::function<void()>& each)
{
    std::string raw;
    // Atomic because the client thread sets it and the main thread reads it. The reply text needs
    // no such care, as it is read only after join().
    std::atomic<bool> done = false;
    std::thread thread([&] {
        const int fd = connectTo(port);
        if (fd >= 0) {
            if (sendAll(fd, request))
                raw = readToEnd(fd);
            ::close(fd);
        }
        done = true;
        // Posts an empty call to the main thread, so an event loop that is waiting for events
        // wakes up and notices that the client is done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    spinUntil(
        [&] {
            // Runs before the check, so it is called at least once even if the client has already
            // finished.
            each();
            return done.load();
        },
        60'000);
    // Needed before the reply is read, and also because the thread writes to variables of this
    // function.
    thread.join();
    return parseReply(raw);
}

// An event from 11:00 to 11:30 on the clock's own day, so the default range of one day includes
// it.
StoreEvent standupAt(const Calendar& calendar)
{
    StoreEvent e;
    e.itemID = QStringLiteral("s");
    e.title = QStringLiteral("Standup");
    e.start = calendar.date(2025, 3, 5, 11, 0).value();
    e.end = calendar.date(2025, 3, 5, 11, 30).value();
    return e;
}

} // namespace

TEST_F(MCPSessionTest, TheEventsToolWaitsForTheReloadItStarts)
{
    // Access is given while the event store is empty, so the service has loaded an empty list and
    // could answer wrongly from it.
    calendarService.requestAccess();
    ASSERT_EQ(calendarService.status(), CalendarAccess::fullAccess);
    ASSERT_TRUE(calendarService.events().empty());

    // Created a moment before the call: only the reload that the call starts has it.
    eventStore.storeEvents = { standupAt(calendar) };
    // From here on readings stay pending until answerPending() is called, which keeps the reload
    // open while the tool call waits.
    eventStore.answerAtOnce = false;
    // Answers the reload only once there is one. If the tool started none, it would reply from the
    // empty list and the check of the body would fail.
    const HttpReply reply = callWhile(port, post(port, toolCall(1, "list_events"), serviceToken), [&] {
        if (eventStore.pendingCount() > 0)
            eventStore.answerPending();
    });
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, text(1, "\"- Mar 5, 2025, 11:00\u202FAM \u2013 11:30\u202FAM: Standup\""));
    // Waiting for the reload must not count the same request twice.
    EXPECT_EQ(service->requestCount(), 1);
}

TEST_F(MCPSessionTest, TheEventsToolAnswersFromWhatItHasWhenTheReloadTakesTooLong)
{
    // The opposite order to the test above: the event is there before access is given, so it is
    // loaded and can serve as the older answer.
    eventStore.storeEvents = { standupAt(calendar) };
    calendarService.requestAccess();
    ASSERT_EQ(calendarService.events().size(), 1u);

    eventStore.answerAtOnce = false;
    // Lets the time steps run once only, since the callback is called again at every turn of the
    // loop.
    bool waited = false;
    const HttpReply reply = callWhile(port, post(port, toolCall(2, "list_events"), serviceToken), [&] {
        if (waited || eventStore.pendingCount() == 0)
            return;
        waited = true;
        // Goes to one millisecond before the bound, where the connection must still be open, and
        // then over it. The reload itself is never answered, so only the bound can release the
        // reply.
        scheduler.advance(MCPService::preparationBound - 1ms);
        EXPECT_EQ(service->connectionCount(), 1) << "answered before the bound";
        scheduler.advance(1ms);
    });
    // Without this the test could pass on a reply that came before any reload was pending.
    EXPECT_TRUE(waited);
    EXPECT_EQ(reply.body, text(2, "\"- Mar 5, 2025, 11:00\u202FAM \u2013 11:30\u202FAM: Standup\""));
}

namespace {

// A store still reading a document that holds one task, "Existing", until the test lets its reading run.
class ReadingStore {
public:
    ReadingStore(ManualClock& clock, ManualScheduler& scheduler, Calendar calendar, std::filesystem::path folder)
        : m_scheduler(scheduler)
    {
        // The document has to be complete on disk before the store is made, because the store is
        // to read it from there.
        AppData onDisk;
        // Created a day before the clock's time, not done and without a due date, so list_tasks
        // shows it under Inbox.
        onDisk.tasks.push_back(TaskItem{ QUuid::createUuid(), QStringLiteral("Existing"), std::nullopt, false, false,
            std::nullopt, clock.now() - 24h, false, {} });
        std::filesystem::create_directories(folder);
        // The stream is a temporary and closes at the end of this statement, so the file is fully
        // written before the store opens it.
        std::ofstream(folder / "data.json", std::ios::binary) << *encodeDocument(onDisk);
        // Hands the store a background that holds its work back, so the store stays in its loading
        // state until finish() is called.
        store = std::make_unique<AppStore>(
            clock, scheduler, [calendar] { return calendar; }, folder, DueAlerts::none(), m_reading.background());
    }
    // Both steps are needed in this order: first the held reading runs, then the scheduler runs
    // what was posted to it, which brings the result to the store.
    void finish()
    {
        m_reading.run();
        m_scheduler.runPosted();
    }

    std::unique_ptr<AppStore> store;

private:
    ManualScheduler& m_scheduler;
    test::HeldReading m_reading;
};

} // namespace

TEST_F(MCPSessionTest, ACallWhileTheDocumentIsReadWaitsForItAndActsOnTheDocumentAsRead)
{
    // Each case checks the answer and also the document, so a call that gave the right reply but
    // changed the wrong state would be caught.
    struct Case {
        std::string call;
        std::string reply;
        std::vector<QString> titles; // the document's tasks afterwards
        bool done; // whether "Existing" is done afterwards
    };
    const Case cases[] = {
        { toolCall(1, "complete_task", R"({"title":"existing"})"), text(1, R"("Completed: Existing")"),
            { QStringLiteral("Existing") }, true },
        { toolCall(2, "add_task", R"({"text":"Water plants"})"), text(2, "\"Added: [ ] Water plants  (id: <id>)\""),
            { QStringLiteral("Existing"), QStringLiteral("Water plants") }, false },
        { toolCall(3, "list_tasks"), text(3, "\"## Inbox\\n[ ] Existing  (id: <id>)\""), { QStringLiteral("Existing") },
            false },
    };
    // Gives up the port, which the service built below needs for itself.
    service.reset();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case gets its own folder, so a task added in one cannot turn up in the next.
        // Declared before the service that uses its store, it is also destroyed after it.
        ReadingStore reading(clock, scheduler, calendar, home.path() / ("reading" + std::to_string(index++)));
        auto held = makeService(true, reading.store.get());
        bool heldWhileReading = false;
        const HttpReply reply = callWhile(port, post(port, c.call, serviceToken), [&] {
            // Waits until the request has been taken in. After finish() the store is no longer
            // loading, so the later turns of the loop do nothing.
            if (held->requestCount() == 0 || !reading.store->isLoading())
                return;
            // Taken in, not answered from the empty document.
            heldWhileReading = held->connectionCount() == 1;
            // Comes after the connection count is noted; once the document is read, the call may
            // be answered and its connection closed.
            reading.finish();
        });
        EXPECT_TRUE(heldWhileReading);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(withoutIds(reply.body), c.reply);
        std::vector<QString> titles;
        for (const TaskItem& t : reading.store->data().tasks)
            titles.push_back(t.title);
        EXPECT_EQ(titles, c.titles);
        // "Existing" stays first, as a task added by a held call goes behind those read from disk.
        EXPECT_EQ(reading.store->data().tasks[0].done, c.done);
    }
}

TEST_F(MCPSessionTest, ADocumentStillBeingReadAfterTheBoundIsNotAnsweredFromOrChanged)
{
    service.reset();
    ReadingStore reading(clock, scheduler, calendar, home.path() / "reading");
    auto held = makeService(true, reading.store.get());
    bool waited = false;
    // The document stays unread during the whole call, so the reply can only come from the bound
    // running out.
    const HttpReply reply
        = callWhile(port, post(port, toolCall(1, "add_task", R"({"text":"Water plants"})"), serviceToken), [&] {
              if (waited || held->requestCount() == 0)
                  return;
              waited = true;
              // One millisecond before the bound the connection must still be waiting; the next
              // millisecond has to bring the refusal.
              scheduler.advance(MCPService::loadingBound - 1ms);
              EXPECT_EQ(held->connectionCount(), 1) << "answered before the bound";
              scheduler.advance(1ms);
          });
    EXPECT_TRUE(waited);
    EXPECT_EQ(reply.body,
        text(1, R"("Orvane is still reading your tasks and notes from disk. Try again in a moment.")", true));
    // Completes the reading after the refusal. The client was told to try again, so the task must
    // not appear now, or a second attempt would add it twice.
    reading.finish();
    ASSERT_EQ(reading.store->data().tasks.size(), 1u);
    EXPECT_EQ(reading.store->data().tasks[0].title, QStringLiteral("Existing"));
}

TEST_F(MCPSessionTest, ACallHeldWhileReadingWhoseClientLeftIsNotCarriedOut)
{
    service.reset();
    ReadingStore reading(clock, scheduler, calendar, home.path() / "reading-left");
    auto held = makeService(true, reading.store.get());
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, post(port, toolCall(1, "add_task", R"({"text":"Water plants"})"), serviceToken)));
    // The call must have been taken in and held before the client leaves, or the test would only
    // show a request that was never read.
    ASSERT_TRUE(spinUntil([&] { return held->requestCount() == 1; }));
    ::close(fd);
    // The service has to notice the departure before the document is finished; the other way
    // round, the held call could be carried out first.
    ASSERT_TRUE(spinUntil([&] { return held->connectionCount() == 0; }));
    reading.finish();
    std::vector<QString> titles;
    for (const TaskItem& t : reading.store->data().tasks)
        titles.push_back(t.title);
    // Compares the whole list, so it shows both that the document was read and that nothing was
    // added to it.
    EXPECT_EQ(titles, std::vector<QString>{ QStringLiteral("Existing") });
}

TEST_F(MCPSessionTest, ACallHeldWhileReadingSeesWhatTheUserAddedBeforeIt)
{
    service.reset();
    ReadingStore reading(clock, scheduler, calendar, home.path() / "reading-order");
    auto held = makeService(true, reading.store.get());
    // The store accepts this task while it is loading and must keep it when the document arrives.
    // The call comes later, so its list has to include the task.
    reading.store->addTask(QStringLiteral("Buy milk")); // typed into the notch while the document is read
    const HttpReply reply = callWhile(port, post(port, toolCall(1, "list_tasks"), serviceToken), [&] {
        if (held->requestCount() == 0 || !reading.store->isLoading())
            return;
        reading.finish();
    });
    EXPECT_NE(reply.body.find("Buy milk"), std::string::npos) << reply.body;
}

namespace {

// Sent ahead of the real answer when a held call's client has stopped sending. It is 25 bytes long
// and is cut off before the final reply is parsed.
constexpr std::string_view interimReply = "HTTP/1.1 100 Continue\r\n\r\n";

// Sends the request and stops sending (a half close), then reads until the
// server closes. `release` runs here once the server has taken the half close
// in: it sent its interim reply, or closed the connection.
std::string halfClosedCall(std::uint16_t port, const std::string& request, const std::function<void()>& release)
{
    std::string raw;
    // Two flags, because two moments matter to the main thread: `seen` says the held call may be
    // released, `done` that the client has finished. Both are set on the client thread.
    std::atomic<bool> seen = false;
    std::atomic<bool> done = false;
    const auto wake = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    };
    std::thread thread([&] {
        const int fd = connectTo(port);
        // Shutting down only the sending side leaves the connection readable, so the server sees
        // the end of the input while the client still waits for an answer.
        if (fd >= 0 && sendAll(fd, request) && ::shutdown(fd, SHUT_WR) == 0) {
            char buffer[256];
            // Blocks until the server does something: it gives bytes for an interim reply and 0
            // for a close. Up to 256 bytes may come at once, so whatever was read is kept and put
            // in front of the rest.
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            seen = true;
            wake();
            if (got > 0)
                raw = std::string(buffer, static_cast<std::size_t>(got)) + readToEnd(fd);
        }
        if (fd >= 0)
            ::close(fd);
        // Set here too for the case where connecting or sending failed, so that the release still
        // runs and what was held is let go.
        seen = true;
        done = true;
        wake();
    });
    bool released = false;
    spinUntil(
        [&] {
            // The order of the two conditions matters: the exchange is reached only once `seen` is
            // set, so it marks the release as done no earlier than that, and the release runs
            // exactly once.
            if (seen && !std::exchange(released, true))
                release();
            return done.load();
        },
        60'000);
    thread.join();
    // Returns the interim reply and the final one together, as they came off the socket.
    return raw;
}

} // namespace

TEST_F(MCPSessionTest, AClientThatStopsSendingStillGetsTheAnswerToItsHeldCall)
{
    // Held while the document is read.
    service.reset();
    ReadingStore reading(clock, scheduler, calendar, home.path() / "reading-half-closed");
    auto held = makeService(true, reading.store.get());
    // The document is finished only after the server has reacted to the half close, so the call is
    // certain to be still held at that moment.
    std::string raw = halfClosedCall(port,
        post(port, toolCall(1, "add_task", R"({"text":"Water plants"})"), serviceToken), [&] { reading.finish(); });
    ASSERT_TRUE(raw.starts_with(interimReply)) << raw;
    HttpReply reply = parseReply(raw.substr(interimReply.size()));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(withoutIds(reply.body), text(1, "\"Added: [ ] Water plants  (id: <id>)\""));
    // The task was really added, next to "Existing", so the half close did not count as the client
    // leaving.
    ASSERT_EQ(reading.store->data().tasks.size(), 2u);
    // Frees the port before the fixture's service is built again for the second half.
    held.reset();

    // Held while the events are reloaded.
    service = makeService();
    eventStore.storeEvents = { standupAt(calendar) };
    // Loads the events while the store still answers at once. Only afterwards are answers held
    // back, so the reading left pending is the one that the tool call starts.
    calendarService.requestAccess();
    eventStore.answerAtOnce = false;
    raw = halfClosedCall(
        port, post(port, toolCall(2, "list_events"), serviceToken), [&] { eventStore.answerPending(); });
    ASSERT_TRUE(raw.starts_with(interimReply)) << raw;
    reply = parseReply(raw.substr(interimReply.size()));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, text(2, "\"- Mar 5, 2025, 11:00\u202FAM \u2013 11:30\u202FAM: Standup\""));
}
