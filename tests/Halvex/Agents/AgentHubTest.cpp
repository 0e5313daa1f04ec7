/*
 * Drives an AgentHub through a HubHarness: requests go in as JSON lines through a fake socket, and
 * the tests check the reply, the published sessions, the held questions, the toasts and the stored
 * preferences. Time, background work and main-thread posts move only when a test moves them, so
 * each test decides what has happened before it looks. The helpers up front build hook payloads
 * and find sessions in the published list. A request made by the harness has run its posted
 * main-thread work when it returns. Transcript reads need two more steps, running the background
 * queue and then the posted results.
 */
#include "Halvex/Services/Agents/AgentHub.h"

#include "Halvex/Agents/AgentHubFakes.h"
#include "HalvexCore/Agents/AgentHookConfig.h"
#include "HalvexCore/Agents/AgentHookOutput.h"
#include "HalvexCore/Foundation/FileIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace halvex;
using namespace std::chrono_literals;
using nlohmann::json;
using Status = AgentSession::Status;
using test::HubHarness;

namespace {

// The environment variable wins; without it the path is relative, so the tests must then run from
// the folder that holds tests/data.
std::filesystem::path testData(const char* name)
{
    const char* root = std::getenv("HALVEX_TEST_DATA");
    return std::filesystem::path(root ? root : "tests/data") / "agents" / name;
}

// A file that can't be opened reads as an empty string, the same as an empty file. The checks that
// use the text have to notice that.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The request lines of a recorded session, with its transcript placed at `transcript`.
std::vector<std::string> recordedLines(const char* name, const std::filesystem::path& transcript)
{
    // An unreadable recording gives an empty list, which the caller's check on the number of lines
    // turns into a failure.
    std::vector<std::string> lines;
    std::istringstream in(readText(testData(name)));
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        // The search starts again from the front after each replacement, so the path put in must
        // not contain the placeholder itself. It goes into JSON text as it is, so it must also
        // need no escaping. 10 is the length of the placeholder.
        for (size_t at = line.find("TRANSCRIPT"); at != std::string::npos; at = line.find("TRANSCRIPT"))
            line.replace(at, 10, transcript.string());
        lines.push_back(line);
    }
    return lines;
}

// The smallest event that the hub accepts. Tests add further fields, such as the tool name or the
// transcript path, to the returned object.
json payload(const char* name, const char* session = "s1", const char* cwd = "/work/app")
{
    return json{ { "hook_event_name", name }, { "session_id", session }, { "cwd", cwd } };
}

// `name` is the hook event, not the tool. The command matters to the tests because the step text,
// the question's detail and the rule key are all derived from it.
json bash(const char* name, const char* command, const char* session = "s1", const char* cwd = "/work/app")
{
    json p = payload(name, session, cwd);
    p["tool_name"] = "Bash";
    p["tool_input"] = { { "command", command } };
    return p;
}

// Null means the hub publishes no such session. The pointer goes into the published list, so look
// the session up again after each event instead of keeping it.
const AgentSession* find(const AgentHub& hub, const char* id)
{
    for (const AgentSession& session : hub.sessions()) {
        if (session.id == QString::fromUtf8(id))
            return &session;
    }
    return nullptr;
}

// Counts the hub's change announcements while it lives.
struct ChangeCounter {
    // The hub is the connection's context, so the connection ends with the hub. The lambda holds
    // this counter's address, so the counter must stay in place while the hub can still announce
    // changes.
    explicit ChangeCounter(AgentHub& hub)
    {
        QObject::connect(&hub, &AgentHub::changed, &hub, [this] { ++count; });
    }
    int count = 0;
};

// What a granted permission prints, taken from the same helper for a pressed "allow" and for a
// remembered rule, as both must look alike to the agent.
std::string allowOutput()
{
    return AgentHookOutput::permission(true).toStdString();
}

} // namespace

// A recorded Claude Code session and a recorded Codex session, event by event.
TEST(AgentHub, RecordedSessionsFoldEventByEvent)
{
    // The session as it must look after one line of the recording and after any transcript read
    // that the line started. The counts are running totals, not changes since the row before.
    struct Row {
        Status status;
        const char* step; // nullptr: none
        qsizetype steps;
        const char* plan;
        std::int64_t added;
        std::int64_t removed;
        size_t readsStarted; // transcript reads started so far
    };
    // The last three fields are checked once, after the final row, because they depend on the
    // transcript and not on a single event.
    struct Recording {
        const char* file;
        const char* transcript;
        const char* id;
        const char* project;
        std::vector<Row> rows;
        const char* answer;
        std::int64_t tokens;
        std::optional<std::int64_t> contextWindow;
    };
    // The clock moves 1 s per row, which explains the read counts. In the Claude recording row 3
    // reads at 4 s, row 6 comes at 7 s and is too early, row 9 at 10 s reads again, and "Stop" at
    // 11 s reads although only 1 s has passed.
    const std::vector<Recording> recordings{
        { "claude-session.jsonl", "claude-transcript.jsonl", "c0ffee-1", "parser",
            {
                { Status::idle, nullptr, 0, nullptr, 0, 0, 0 }, { Status::working, "Thinking", 0, nullptr, 0, 0, 0 },
                { Status::working, "Reading date.cpp", 1, nullptr, 0, 0, 0 },
                { Status::working, "Reading date.cpp", 1, nullptr, 0, 0, 1 },
                { Status::working, "Updating its plan", 2, "2 of 3", 0, 0, 1 },
                { Status::working, "Editing date_test.cpp", 3, "2 of 3", 0, 0, 1 },
                { Status::working, "Editing date_test.cpp", 3, "2 of 3", 3, 0, 1 }, // within 4 s: no read
                { Status::working, "Running npm test", 4, "2 of 3", 3, 0, 1 },
                { Status::waiting, "Asking: Running npm test", 4, "2 of 3", 3, 0, 1 },
                { Status::waiting, "Asking: Running npm test", 4, "2 of 3", 3, 0, 2 },
                { Status::done, nullptr, 4, "2 of 3", 3, 0, 3 }, // "Stop" always reads
            },
            "Added a test for today's date; all tests pass.", 32650, std::nullopt },
        { "codex-session.jsonl", "codex-transcript.jsonl", "019a-codex", "engine",
            {
                { Status::idle, nullptr, 0, nullptr, 0, 0, 0 },
                { Status::working, "Thinking", 0, nullptr, 0, 0, 0 },
                { Status::working, "Running cargo build", 1, nullptr, 0, 0, 0 },
                { Status::working, "Running cargo build", 1, nullptr, 0, 0, 1 },
                { Status::working, "Updating its plan", 2, "3 of 3", 0, 0, 1 },
                { Status::working, "Editing files", 3, "3 of 3", 0, 0, 1 },
                { Status::working, "Editing files", 3, "3 of 3", 2, 1, 1 },
                { Status::done, nullptr, 3, "3 of 3", 2, 1, 2 },
            },
            "The build passes again: the import now names the engine crate.", 12345, 200000 },
    };

    // A new harness for each recording keeps sessions, read times and preferences of one from
    // reaching the other.
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.file);
        HubHarness harness;
        AgentHub& hub = harness.makeHub();
        const std::filesystem::path transcript = harness.home() / recording.transcript;
        // The transcript must exist before the first request, since the recorded lines are
        // rewritten to name this copy and the hub reads it from there.
        ASSERT_TRUE(FileIO::writeAtomically(transcript, readText(testData(recording.transcript))));
        const std::vector<std::string> lines = recordedLines(recording.file, transcript);
        // Stops here if the recording is shorter than its table; the loop below would index past
        // the end of `lines`.
        ASSERT_GE(lines.size(), recording.rows.size());

        size_t reads = 0;
        for (size_t i = 0; i < recording.rows.size(); ++i) {
            SCOPED_TRACE(i);
            const Row& row = recording.rows[i];
            harness.clock.advance(1s);
            const auto reply = harness.request(lines[i]);
            EXPECT_EQ(reply->calls, 1);
            EXPECT_EQ(reply->printed(), "");
            // Counted before the queue is run, because running empties it. What is pending here
            // was started by this request alone.
            reads += harness.background.pending();
            harness.background.runAll();
            // A finished read posts its result to the main thread, so without this second run the
            // session would not yet show it.
            harness.scheduler.runPosted();
            EXPECT_EQ(reads, row.readsStarted);

            ASSERT_EQ(hub.sessions().size(), 1u);
            const AgentSession& session = hub.sessions().front();
            EXPECT_EQ(session.id, QString::fromUtf8(recording.id));
            EXPECT_EQ(session.project(), QString::fromUtf8(recording.project));
            EXPECT_EQ(session.status, row.status);
            // A null step in the table stands for no step at all, which is not the same as an
            // empty text.
            EXPECT_EQ(session.step, row.step ? std::optional(QString::fromUtf8(row.step)) : std::nullopt);
            EXPECT_EQ(session.steps.size(), row.steps);
            EXPECT_EQ(session.plan, row.plan ? std::optional(QString::fromUtf8(row.plan)) : std::nullopt);
            EXPECT_EQ(session.linesAdded, row.added);
            EXPECT_EQ(session.linesRemoved, row.removed);
            EXPECT_EQ(hub.selectedID(), QString::fromUtf8(recording.id));
        }
        const AgentSession& finished = hub.sessions().front();
        EXPECT_EQ(finished.answer, QString::fromUtf8(recording.answer));
        EXPECT_EQ(finished.tokens, recording.tokens);
        EXPECT_EQ(finished.contextWindow, recording.contextWindow);
        EXPECT_EQ(finished.prompt.has_value(), true);

        // The rest of the recording ends the session.
        for (size_t i = recording.rows.size(); i < lines.size(); ++i)
            harness.request(lines[i]);
        // A recording with no lines after its table leaves its finished session in place, so there
        // is nothing to check for it.
        if (lines.size() > recording.rows.size()) {
            EXPECT_TRUE(hub.sessions().empty());
            EXPECT_EQ(hub.selectedID(), std::nullopt);
        }
    }
}

TEST(AgentHub, RequestsThatAreNoEventGetTheEmptyReplyAndChangeNothing)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    // One session with a known terminal gives the bad requests something they could disturb: the
    // list, the selection and the recorded terminals.
    harness.event(payload("SessionStart", "keep"), "claude", "xterm");
    ChangeCounter changes(hub);

    // The lines fail at different depths: no JSON, JSON that is no object, an agent that is
    // unknown, wrongly cased, of the wrong type or absent, and a payload that is a string, absent
    // or without a usable event name. The last one names a terminal, which must not be remembered.
    const std::vector<std::string> requests{
        "",
        "not json",
        "[1,2]",
        R"({"agent":"gemini","payload":{"hook_event_name":"Stop","session_id":"x"}})",
        R"({"agent":"Claude","payload":{"hook_event_name":"Stop","session_id":"x"}})",
        R"({"agent":1,"payload":{"hook_event_name":"Stop","session_id":"x"}})",
        R"({"payload":{"hook_event_name":"Stop","session_id":"x"}})",
        R"({"agent":"claude","payload":"{}"})",
        R"({"agent":"claude"})",
        R"({"agent":"claude","terminal":"kitty","payload":{"session_id":"x","hookEventName":3}})",
    };
    for (const std::string& line : requests) {
        SCOPED_TRACE(line);
        const auto reply = harness.request(line);
        EXPECT_EQ(reply->calls, 1);
        // Compares the whole reply and not just the printed text, so an extra member would be
        // noticed.
        EXPECT_EQ(reply->bytes, std::string(R"({"stdout":""})"));
    }
    // A refused request must not even announce a change, or observers would redraw for nothing.
    EXPECT_EQ(changes.count, 0);
    ASSERT_EQ(hub.sessions().size(), 1u);
    EXPECT_EQ(hub.selectedID(), QStringLiteral("keep"));

    // The terminal of "x" was never recorded: opening it finds only the default terminal.
    harness.desktop.fallback = { QStringLiteral("xterm") };
    hub.open(QStringLiteral("x"));
    EXPECT_EQ(harness.desktop.tried, QStringList{ QStringLiteral("xterm") });
}

// The selection is set by the first session and stays there while others arrive, however new they
// are. Only the end or removal of the selected session moves it, to the newest one left, or to
// none.
TEST(AgentHub, SelectionFollowsTheFirstSessionAndMovesWhenItEnds)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    harness.event(payload("SessionStart", "a"));
    EXPECT_EQ(hub.selectedID(), QStringLiteral("a"));
    // The list is ordered by the time of the last event, so each session gets its own second to
    // make the order certain.
    harness.clock.advance(1s);
    harness.event(payload("UserPromptSubmit", "b"));
    harness.clock.advance(1s);
    harness.event(payload("UserPromptSubmit", "c"));
    EXPECT_EQ(hub.selectedID(), QStringLiteral("a"));
    ASSERT_EQ(hub.sessions().size(), 3u);
    EXPECT_EQ(hub.sessions().front().id, QStringLiteral("c")); // newest first

    harness.event(payload("SessionEnd", "a"));
    EXPECT_EQ(hub.selectedID(), QStringLiteral("c"));
    // An end for an id the hub doesn't know neither adds a session nor removes one.
    harness.event(payload("SessionEnd", "unknown-session"));
    EXPECT_EQ(hub.sessions().size(), 2u);
    // Removal by the user moves the selection just as an end reported by the agent does.
    hub.removeSession(QStringLiteral("c"));
    EXPECT_EQ(hub.selectedID(), QStringLiteral("b"));
    harness.event(payload("SessionEnd", "b"));
    EXPECT_EQ(hub.selectedID(), std::nullopt);
    EXPECT_TRUE(hub.sessions().empty());
}

TEST(AgentHub, QuestionIsHeldUntilAnswered)
{
    // `printed` is what the agent receives. An empty text leaves the decision to the agent's own
    // window, which is why that case alone ends with the session waiting.
    struct Case {
        AgentHub::Answer answer;
        std::string printed;
        Status status;
        const char* storedRules; // agentAlwaysRules afterwards, as JSON
    };
    const std::string deny = AgentHookOutput::permission(false).toStdString();
    const std::vector<Case> cases{
        { AgentHub::Answer::allow, allowOutput(), Status::working, nullptr },
        { AgentHub::Answer::always, allowOutput(), Status::working, R"({"/work/app":["Bash:npm run"]})" },
        { AgentHub::Answer::deny, deny, Status::working, nullptr },
        { AgentHub::Answer::answerInWindow, "", Status::waiting, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        HubHarness harness;
        AgentHub& hub = harness.makeHub();
        // Without this the request would be answered with an empty text at once and no question
        // would be held.
        hub.setAskInNotch(true);
        // Takes the selection first, so the check further down shows that the question moved it to
        // "s1".
        harness.event(payload("UserPromptSubmit", "other"));
        // The same request twice makes two questions. Only the second is answered below, which
        // shows that answers go by question id and not by session or command.
        harness.event(bash("PermissionRequest", "npm run build", "s1"));
        const auto reply = harness.event(bash("PermissionRequest", "npm run build", "s1"));

        ASSERT_EQ(hub.questions().size(), 2u);
        // A copy, because answering takes the question out of the hub's list while its id is still
        // needed for the second press.
        const AgentHub::Question question = hub.questions().back();
        EXPECT_EQ(question.sessionID, QStringLiteral("s1"));
        EXPECT_EQ(question.summary, QStringLiteral("Running npm run build"));
        EXPECT_EQ(question.detail, QStringLiteral("npm run build"));
        EXPECT_EQ(question.ruleKey, QStringLiteral("Bash:npm run"));
        EXPECT_EQ(question.cwd, QStringLiteral("/work/app"));
        EXPECT_EQ(question.askedAt, harness.clock.now());
        // No reply yet: the agent stays blocked in its hook until the question is settled.
        EXPECT_EQ(reply->calls, 0);
        EXPECT_EQ(harness.questionsShown, 2);
        EXPECT_EQ(hub.selectedID(), QStringLiteral("s1")); // a question takes the selection

        hub.answer(question.id, c.answer);
        EXPECT_EQ(reply->calls, 1);
        EXPECT_EQ(reply->printed(), c.printed);
        // The first question stays open even after "always", although its key now matches the
        // stored rule. A new rule is not applied to questions already held.
        EXPECT_EQ(hub.questions().size(), 1u);
        EXPECT_EQ(find(hub, "s1")->status, c.status);
        // The preference is null when nothing was ever stored, so the other three answers must
        // leave the key absent and not write an empty object.
        const json* rules = harness.preferences->value(AgentHub::alwaysRulesKey);
        if (c.storedRules)
            EXPECT_EQ(rules ? *rules : json(), json::parse(c.storedRules));
        else
            EXPECT_EQ(rules, nullptr);

        // A second press, or the timeout, finds nothing to answer.
        hub.answer(question.id, AgentHub::Answer::allow);
        // The timeout does hand back the first question, which is still open. The answered one
        // must not get a second reply, so its count stays at 1.
        harness.scheduler.advance(AgentHub::questionTimeout);
        EXPECT_EQ(reply->calls, 1);
    }
}

TEST(AgentHub, UnansweredQuestionGoesBackToTheAgentsWindowAfter290Seconds)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    hub.setAskInNotch(true);
    // The request has a tool name but no input, so the summary falls back to the tool's name and
    // there is no detail to show.
    json request = payload("PermissionRequest");
    request["tool_name"] = "mcp__browser__click";
    const auto reply = harness.event(request);
    ASSERT_EQ(hub.questions().size(), 1u);
    EXPECT_EQ(hub.questions().front().summary, QStringLiteral("Using mcp__browser__click"));
    EXPECT_EQ(hub.questions().front().detail, std::nullopt);

    // With no tool name either, the question still gets a general summary instead of an empty one.
    json noTool = payload("PermissionRequest", "s2");
    const auto second = harness.event(noTool);
    EXPECT_EQ(hub.questions().back().summary, QStringLiteral("Use a tool"));

    // One millisecond before the limit the question is still held; at the limit itself it goes
    // back. Both questions were asked at the same moment, so they run out together.
    harness.scheduler.advance(AgentHub::questionTimeout - 1ms);
    EXPECT_EQ(reply->calls, 0);
    harness.scheduler.advance(1ms);
    EXPECT_EQ(reply->calls, 1);
    EXPECT_EQ(reply->printed(), "");
    EXPECT_EQ(second->calls, 1);
    EXPECT_TRUE(hub.questions().empty());
    // The agent now asks in its own window, so the session is still waiting for the user although
    // the hub holds no question for it.
    EXPECT_EQ(find(hub, "s1")->status, Status::waiting);
}

// Any later event that is not another question means that the agent has moved on, so a held reply
// would be of no use. The hub then releases all open questions of that session with an empty text
// and leaves those of other sessions alone.
TEST(AgentHub, LaterEventOfTheSessionHandsItsQuestionsBack)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    hub.setAskInNotch(true);
    const auto first = harness.event(bash("PermissionRequest", "make"));
    const auto second = harness.event(bash("PermissionRequest", "make install"));
    const auto elsewhere = harness.event(bash("PermissionRequest", "make", "s2"));
    EXPECT_EQ(first->calls + second->calls, 0); // a second question hands back neither
    ASSERT_EQ(hub.questions().size(), 3u);
    EXPECT_EQ(hub.notchSession()->id, QStringLiteral("s1")); // the oldest question's session

    // The command differs from both open questions, so the hand-back depends on the session id and
    // not on matching the tool call.
    harness.event(bash("PreToolUse", "make test"));
    EXPECT_EQ(first->printed(), "");
    EXPECT_EQ(second->printed(), "");
    EXPECT_EQ(elsewhere->calls, 0);
    ASSERT_EQ(hub.questions().size(), 1u);
    EXPECT_EQ(hub.questions().front().sessionID, QStringLiteral("s2"));
}

TEST(AgentHub, AlwaysRulesMatchPerFolderAndKey)
{
    HubHarness harness;
    harness.preferences->setValue(
        AgentHub::alwaysRulesKey, json{ { "/work/app", { "Bash:npm test", "Edit" } }, { "/work/other", { "Read" } } });
    AgentHub& hub = harness.makeHub();
    // With asking off, a request without a matching rule is answered at once with an empty text.
    // Each case therefore has exactly one reply, and the text alone tells whether a rule matched.
    hub.setAskInNotch(false);

    struct Case {
        json request;
        std::string printed; // empty: asked in the agent's window
    };
    // A "Write" request is allowed by the stored key "Edit", so the key is not always the tool's
    // own name.
    json edit = payload("PermissionRequest");
    edit["tool_name"] = "Write";
    edit["tool_input"] = { { "file_path", "/work/app/a.txt" }, { "content", "x" } };
    json read = payload("PermissionRequest");
    read["tool_name"] = "Read";
    // For "  npm test --watch" the leading spaces are dropped and the first two words give
    // "Bash:npm test", which is stored for /work/app. The folder is compared as exact text, so a
    // subfolder or another letter case finds no rule. A command joined with && gets no key, or
    // allowing "npm test" would allow whatever follows it.
    const std::vector<Case> cases{
        { bash("PermissionRequest", "npm test"), allowOutput() },
        { bash("PermissionRequest", "  npm test --watch"), allowOutput() }, // first two words
        { bash("PermissionRequest", "npm test", "s1", "/work/app/sub"), "" }, // no parent-folder match
        { bash("PermissionRequest", "npm test", "s1", "/work/App"), "" },
        { bash("PermissionRequest", "npm test && rm -rf /"), "" }, // no key: asks
        { edit, allowOutput() }, { read, "" }, // remembered for another folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.dump());
        const auto reply = harness.event(c.request);
        EXPECT_EQ(reply->calls, 1);
        EXPECT_EQ(reply->printed(), c.printed);
        // An allowed request leaves the session working, and one passed on to the agent's window
        // leaves it waiting.
        EXPECT_EQ(find(hub, "s1")->status, c.printed.empty() ? Status::waiting : Status::working);
    }
    EXPECT_TRUE(hub.questions().empty());
}

TEST(AgentHub, AlwaysStoresSortedUniqueKeysAndReplacesAStoredValueOfTheWrongShape)
{
    HubHarness harness;
    // The 3 among the keys spoils the whole value, not just its own entry. "Read" is listed beside
    // it and still has to be asked for.
    harness.preferences->setValue(AgentHub::alwaysRulesKey, json{ { "/work/app", { "Read", 3 } } });
    AgentHub& hub = harness.makeHub();
    hub.setAskInNotch(true);
    json read = payload("PermissionRequest");
    read["tool_name"] = "Read";
    harness.event(read);
    ASSERT_EQ(hub.questions().size(), 1u); // a malformed value holds no rules

    auto always = [&](const json& request) {
        harness.event(request);
        hub.answer(hub.questions().back().id, AgentHub::Answer::always);
    };
    hub.answer(hub.questions().back().id, AgentHub::Answer::always);
    // The first "always" replaces the malformed value completely, so nothing of it is carried
    // over.
    EXPECT_EQ(*harness.preferences->value(AgentHub::alwaysRulesKey), json::parse(R"({"/work/app":["Read"]})"));
    always(bash("PermissionRequest", "git status"));
    always(bash("PermissionRequest", "cargo build", "s2", "/elsewhere"));
    always(bash("PermissionRequest", "git status -s"));
    always(bash("PermissionRequest", "ls | wc -l")); // allowed once, nothing stored
    // "Read" was stored before "Bash:git status" but comes after it here, as the keys of a folder
    // are kept sorted. Each folder has its own list, made when its first key is stored.
    EXPECT_EQ(*harness.preferences->value(AgentHub::alwaysRulesKey),
        json::parse(R"({"/elsewhere":["Bash:cargo build"],"/work/app":["Bash:git status","Read"]})"));

    // Remembered answers allow at once, even with asking in the notch off.
    hub.setAskInNotch(false);
    EXPECT_EQ(harness.event(bash("PermissionRequest", "git status"))->printed(), allowOutput());
}

TEST(AgentHub, AskingInTheNotchIsAStoredChoice)
{
    HubHarness harness;
    // Asking in the notch is off until the user turns it on.
    EXPECT_FALSE(harness.makeHub().askInNotch());
    const auto reply = harness.event(bash("PermissionRequest", "make"));
    EXPECT_EQ(reply->printed(), ""); // asked in the agent's own window
    EXPECT_TRUE(harness.hub->questions().empty());
    EXPECT_EQ(find(*harness.hub, "s1")->status, Status::waiting);
    // No question was raised, so the callback that would open the notch was not called either.
    EXPECT_EQ(harness.questionsShown, 0);

    harness.hub->setAskInNotch(true);
    EXPECT_EQ(harness.preferences->boolValue(AgentHub::askInNotchKey), true);
    // A second Preferences on the same file shows that the choice reached the disk and not only
    // the object in memory.
    Preferences reread(harness.preferences->file());
    EXPECT_EQ(reread.boolValue(AgentHub::askInNotchKey), true);
    // makeHub builds the new hub before it replaces the old one, so the old one is dropped first
    // to keep two hubs from living side by side.
    harness.hub.reset();
    EXPECT_TRUE(harness.makeHub().askInNotch());
}

// A running agent can take a message only in the reply to one of its hooks. The hub therefore
// queues what the user sends, puts it into the next suitable reply and forgets it there, so that
// no message arrives twice.
TEST(AgentHub, QueuedMessagesReachAWorkingAgentOnce)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    harness.event(payload("UserPromptSubmit"));
    hub.send(QStringLiteral("  use the new API\n"), QStringLiteral("s1"));
    // Text that is empty once trimmed is dropped, and so is a message to an unknown session.
    // Neither shows a toast, so only the first message produces one.
    hub.send(QStringLiteral(" \n\t"), QStringLiteral("s1"));
    hub.send(QStringLiteral("hello"), QStringLiteral("no-such-session"));
    EXPECT_EQ(hub.queued().at(QStringLiteral("s1")), QStringList{ QStringLiteral("use the new API") });
    EXPECT_EQ(harness.toasts, std::vector<QString>{ QStringLiteral("Claude Code gets it after its current step") });

    // The expected text carries the trimmed message, without the spaces and the line break that
    // were sent.
    const QString context = AgentHookOutput::context(
        QStringLiteral("PostToolUse"), AgentHookOutput::userMessages({ QStringLiteral("use the new API") }));
    EXPECT_EQ(harness.event(bash("PostToolUse", "make"))->printed(), context.toStdString());
    EXPECT_FALSE(hub.queued().contains(QStringLiteral("s1")));
    EXPECT_EQ(harness.event(bash("PostToolUse", "make"))->printed(), "");

    // Two messages at "Stop": the agent goes on with both.
    hub.send(QStringLiteral("one"), QStringLiteral("s1"));
    hub.send(QStringLiteral("two"), QStringLiteral("s1"));
    // The agent was about to finish, so the reply has to tell it to go on. The session therefore
    // stays working, and only the next "Stop", with nothing queued, marks it done.
    const auto stop = harness.event(payload("Stop"));
    EXPECT_EQ(stop->printed(),
        AgentHookOutput::continueWith(AgentHookOutput::userMessages({ QStringLiteral("one"), QStringLiteral("two") }))
            .toStdString());
    EXPECT_EQ(find(hub, "s1")->status, Status::working);
    EXPECT_TRUE(hub.queued().empty());
    EXPECT_EQ(harness.event(payload("Stop"))->printed(), "");
    EXPECT_EQ(find(hub, "s1")->status, Status::done);

    // A new prompt drops what was waiting.
    harness.event(payload("UserPromptSubmit"));
    hub.send(QStringLiteral("stale"), QStringLiteral("s1"));
    // The second prompt is the user's newer word, so the older message must not slip into a later
    // reply.
    harness.event(payload("UserPromptSubmit"));
    EXPECT_TRUE(hub.queued().empty());
    EXPECT_EQ(harness.event(bash("PostToolUse", "make"))->printed(), "");
}

// An agent that has stopped runs no hook that could carry a message. The hub puts the text on the
// clipboard instead and brings a terminal forward, so that the user can paste it.
TEST(AgentHub, MessageToAnIdleAgentIsCopiedAndItsTerminalRaised)
{
    struct Case {
        QStringList running;
        QStringList raised;
    };
    // The session's own terminal comes first even when the default one runs too. The default is
    // used only when the session's own has no window to raise.
    const std::vector<Case> cases{
        { { QStringLiteral("kitty"), QStringLiteral("xterm") }, { QStringLiteral("kitty") } },
        { { QStringLiteral("xterm") }, { QStringLiteral("xterm") } }, // the default terminal
        { {}, {} }, // nothing runs: nothing moves
    };
    for (const Case& c : cases) {
        HubHarness harness;
        AgentHub& hub = harness.makeHub();
        harness.desktop.running = c.running;
        harness.desktop.fallback = { QStringLiteral("xterm") };
        // "Stop" leaves the session idle, and the request's terminal field is what the hub later
        // tries first.
        harness.event(payload("Stop"), "codex", "kitty");
        hub.send(QStringLiteral("  next: the docs\n"), QStringLiteral("s1"));
        EXPECT_EQ(harness.desktop.copied, std::vector<QString>{ QStringLiteral("next: the docs") });
        EXPECT_EQ(harness.desktop.raised, c.raised);
        // The toast is the same in all three cases, because the text is on the clipboard even when
        // no terminal could be raised.
        EXPECT_EQ(harness.toasts, std::vector<QString>{ QStringLiteral("Copied. Paste it into Codex (Ctrl+Shift+V)") });
        EXPECT_TRUE(hub.queued().empty());
    }
}

// "Open" tries the session's terminal, then every program the desktop's
// terminal may run as (a launcher script starts another program), and says so
// when no window could be brought forward.
TEST(AgentHub, OpenTriesEachTerminalOfTheDesktopAndSaysSoWhenNoneHasAWindow)
{
    struct Case {
        QStringList running;
        QStringList raised;
        std::vector<QString> toasts;
    };
    // The session's terminal is kitty in all cases. In the second it isn't running and neither is
    // lxterm, so the hub has to go on to the second fallback. Only when the whole list fails is
    // there a toast.
    const std::vector<Case> cases{
        { { QStringLiteral("kitty") }, { QStringLiteral("kitty") }, {} },
        { { QStringLiteral("xterm") }, { QStringLiteral("xterm") }, {} }, // behind the lxterm script
        { {}, {}, { QStringLiteral("Couldn’t find its terminal window") } },
    };
    for (const Case& c : cases) {
        HubHarness harness;
        AgentHub& hub = harness.makeHub();
        harness.desktop.running = c.running;
        harness.desktop.fallback = { QStringLiteral("lxterm"), QStringLiteral("xterm") };
        harness.event(payload("Stop"), "codex", "kitty");
        hub.open(QStringLiteral("s1"));
        EXPECT_EQ(harness.desktop.raised, c.raised);
        EXPECT_EQ(harness.toasts, c.toasts);
    }
}

TEST(AgentHub, FinishedSessionShowsInTheNotchForTwelveSeconds)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    EXPECT_FALSE(hub.showsInNotch());
    harness.event(payload("UserPromptSubmit"));
    EXPECT_TRUE(hub.isBusy());
    EXPECT_EQ(hub.notchSession()->id, QStringLiteral("s1"));
    harness.event(payload("Stop"));
    EXPECT_FALSE(hub.isBusy());

    // Attached after "Stop", so that it counts only what the passing of time causes and not the
    // event itself.
    ChangeCounter changes(hub);
    // Within the 12 seconds nothing changes for observers, so nothing may be announced.
    harness.scheduler.advance(5s);
    EXPECT_TRUE(hub.showsInNotch());
    EXPECT_EQ(hub.notchSession()->id, QStringLiteral("s1"));
    EXPECT_EQ(changes.count, 0);
    harness.scheduler.advance(8s);
    // No event arrives when the time is up, so without this announcement a view would go on
    // showing the finished session.
    EXPECT_EQ(changes.count, 1); // 13 s after "Stop", observers look again
    EXPECT_FALSE(hub.showsInNotch());
    EXPECT_EQ(hub.notchSession(), std::nullopt);
    EXPECT_EQ(hub.recentlyFinished(), std::nullopt);

    // The announcement holds the hub weakly.
    harness.event(payload("Stop"));
    harness.hub.reset();
    // Runs the announcement that the second "Stop" scheduled, now that its hub is gone. It must do
    // nothing.
    harness.scheduler.advance(1min);
}

TEST(AgentHub, TranscriptReadsAreThrottledAndAppliedOnTheMainThread)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    const std::filesystem::path transcript = harness.home() / "t.jsonl";
    ASSERT_TRUE(FileIO::writeAtomically(transcript, readText(testData("claude-transcript.jsonl"))));
    json post = bash("PostToolUse", "make");
    post["transcript_path"] = transcript.string();

    harness.event(post);
    // The limit is exact: 3999 ms after the last read a request starts none, and at 4000 ms the
    // next one does.
    harness.clock.advance(3999ms);
    harness.event(post);
    EXPECT_EQ(harness.background.pending(), 1u);
    harness.clock.advance(1ms);
    harness.event(post);
    EXPECT_EQ(harness.background.pending(), 2u);
    EXPECT_EQ(find(hub, "s1")->tokens, std::nullopt); // nothing is read on the main thread
    harness.background.runAll();
    EXPECT_EQ(find(hub, "s1")->tokens, std::nullopt); // results wait for the main thread
    harness.scheduler.runPosted();
    EXPECT_EQ(find(hub, "s1")->tokens, 32650);
    EXPECT_EQ(find(hub, "s1")->answer, std::nullopt); // unforced reads leave the answer alone

    // "Stop" within 4 s still reads, and fills a missing answer while the session is done.
    harness.event(payload("Stop"));
    harness.event(payload("Stop"));
    EXPECT_EQ(harness.background.pending(), 2u);
    harness.background.runAll();
    harness.scheduler.runPosted();
    EXPECT_EQ(find(hub, "s1")->answer, QStringLiteral("Added a test for today's date; all tests pass."));

    // A read that completes after a new prompt keeps its answer away from the working session.
    json prompt = payload("UserPromptSubmit");
    json stop = payload("Stop");
    stop["last_assistant_message"] = "";
    harness.event(prompt);
    harness.event(stop);
    harness.event(prompt);
    harness.background.runAll();
    harness.scheduler.runPosted();
    EXPECT_EQ(find(hub, "s1")->answer, std::nullopt);
    EXPECT_EQ(find(hub, "s1")->tokens, 32650);

    // A session that went away, or a hub that went away, takes nothing.
    harness.event(post);
    // More than 4 s pass, so a read is certain to be under way when the session ends. Its result
    // then finds no session and must not bring one back.
    harness.clock.advance(5s);
    harness.event(post);
    harness.event(payload("SessionEnd"));
    harness.background.runAll();
    harness.scheduler.runPosted();
    EXPECT_EQ(find(hub, "s1"), nullptr);
    harness.event(payload("Stop"));
    harness.event(post);
    // The read is still queued when the hub goes. Neither the background work nor the result it
    // may post can rely on the hub being there.
    harness.hub.reset();
    harness.background.runAll();
    harness.scheduler.runPosted();
}

// A session that ends takes with it what the hub kept for it: the same id
// coming back reads its transcript at once and shows no earlier message or
// refusal.
TEST(AgentHub, ASessionThatEndsLeavesNothingBehind)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    json post = bash("PostToolUse", "make");
    // The file is never written. Only the number of started reads matters here, and the background
    // queue is not run.
    post["transcript_path"] = (harness.home() / "t.jsonl").string();
    harness.event(payload("UserPromptSubmit"));
    harness.event(post);
    EXPECT_EQ(harness.background.pending(), 1u);
    hub.send(QStringLiteral("use the new API"), QStringLiteral("s1"));
    // The command alone is as long as the largest request allowed, so with the JSON around it the
    // request is over the limit. The hub still finds out which session it came from and records
    // the refusal there.
    harness.event(bash("PreToolUse", std::string(AgentHub::maxRequestBytes, 'a').c_str()));
    ASSERT_TRUE(hub.refusals().contains(QStringLiteral("s1")));
    ASSERT_TRUE(hub.queued().contains(QStringLiteral("s1")));

    harness.event(payload("SessionEnd"));
    EXPECT_TRUE(hub.refusals().empty());
    EXPECT_TRUE(hub.queued().empty());
    harness.event(payload("UserPromptSubmit"));
    // The clock has not moved since the first read, so a read time left over from the ended
    // session would hold this one back. The count of 2 is that first read, still queued, plus the
    // new one.
    harness.event(post);
    EXPECT_EQ(harness.background.pending(), 2u);
}

// Once many sessions have ended, the memory they held is handed back a
// moment after the last of them, off the main thread, once for those that
// ended together; a few ending hand nothing back.
TEST(AgentHub, MemoryIsHandedBackOnceManySessionsHaveEnded)
{
    HubHarness harness;
    harness.makeHub();
    // Both helpers work on half-open ranges: `from` is included and `to` is not.
    const auto start = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            harness.event(payload("SessionStart", ("s" + std::to_string(i)).c_str()));
    };
    const auto end = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            harness.event(payload("SessionEnd", ("s" + std::to_string(i)).c_str()));
    };
    // With N for this number, the first round ends N - 1 sessions, one too few. The second ends N
    // more, which passes the limit and starts the delay.
    constexpr std::size_t many = AgentHub::releaseAfterSessions;
    start(0, many);
    end(0, many - 1);
    // Ten times the delay, to show that nothing was scheduled at all and not merely that it is
    // late.
    harness.scheduler.advance(10 * AgentHub::releaseDelay);
    EXPECT_EQ(harness.background.pending(), 0u);

    start(many, 2 * many + 1);
    end(many - 1, 2 * many - 1);
    harness.scheduler.advance(AgentHub::releaseDelay - 1ms);
    EXPECT_EQ(harness.background.pending(), 0u);
    // Ending another session within the delay starts it again. The two waits around this line add
    // up to almost twice the delay, yet nothing runs until the full delay has passed after this
    // last end.
    end(2 * many - 1, 2 * many); // one more: the moment starts again
    harness.scheduler.advance(AgentHub::releaseDelay - 1ms);
    EXPECT_EQ(harness.background.pending(), 0u);
    harness.scheduler.advance(1ms);
    EXPECT_EQ(harness.background.pending(), 1u);
    harness.background.runAll();
    // The count starts again once memory has been handed back, so a single further end does not
    // lead to a second round.
    end(2 * many, 2 * many + 1);
    harness.scheduler.advance(10 * AgentHub::releaseDelay);
    EXPECT_EQ(harness.background.pending(), 0u);
}

TEST(AgentHub, SessionsExpireSixHoursAfterTheirLastEvent)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    harness.event(payload("SessionStart", "old"));
    harness.clock.advance(1h);
    harness.event(payload("SessionStart", "new"));
    // "old" is now 6 h less 1 ms past its last event and "new" 5 h less 1 ms, so both are kept.
    // One more millisecond brings "old" to exactly 6 h, which already counts as expired.
    harness.clock.advance(5h - 1ms);
    hub.removeSession(QStringLiteral("none")); // any publish expires
    EXPECT_EQ(hub.sessions().size(), 2u);
    harness.clock.advance(1ms);
    hub.removeSession(QStringLiteral("none"));
    ASSERT_EQ(hub.sessions().size(), 1u);
    EXPECT_EQ(hub.sessions().front().id, QStringLiteral("new"));
    // "old" held the selection as the first session, so expiry moves it the way an end does.
    EXPECT_EQ(hub.selectedID(), QStringLiteral("new"));
}

TEST(AgentHub, ConnectingWritesTheHooksAndKeepsOneBackup)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    const std::filesystem::path settings = harness.home() / ".claude" / "settings.json";
    const std::filesystem::path backup = harness.home() / ".claude" / "settings.json.orvane-backup";
    // The paths follow HOME, which the harness points at its temporary folder, so the user's real
    // settings are never touched.
    EXPECT_EQ(AgentHub::configPath(AgentKind::claude), settings);
    EXPECT_EQ(AgentHub::configPath(AgentKind::codex), harness.home() / ".codex" / "hooks.json");
    // An agent counts as installed by what is in the home folder. Connecting creates the .claude
    // folder, and the same question is answered with yes below.
    EXPECT_FALSE(AgentHub::isAgentInstalled(AgentKind::claude));
    EXPECT_FALSE(hub.isConnected(AgentKind::claude));

    // No file yet: the folder and a file of our hooks alone, no backup.
    hub.setConnected(AgentKind::claude, true);
    EXPECT_TRUE(hub.isConnected(AgentKind::claude));
    EXPECT_FALSE(hub.isConnected(AgentKind::codex));
    EXPECT_TRUE(AgentHub::isAgentInstalled(AgentKind::claude));
    EXPECT_FALSE(std::filesystem::exists(backup));
    const json written = json::parse(readText(settings));
    EXPECT_EQ(written.size(), 1u);
    // The path is put in single quotes because the command is run by a shell, where a space in the
    // path would split it.
    EXPECT_EQ(written["hooks"]["Stop"][0]["hooks"][0]["command"], "'/opt/orvane/bin/orvane' --agent-hook claude");
    EXPECT_EQ(harness.toasts.back(), QStringLiteral("Claude Code connected. New sessions show up here"));

    // Disconnecting backs the file up once; connecting again keeps that backup.
    hub.setConnected(AgentKind::claude, false);
    EXPECT_FALSE(hub.isConnected(AgentKind::claude));
    EXPECT_EQ(harness.toasts.back(), QStringLiteral("Claude Code disconnected"));
    const std::string first = readText(backup);
    // The backup is the file as it stood before disconnecting, with the hooks still in it. The two
    // connects that follow find a backup and must not write over it.
    EXPECT_EQ(json::parse(first), written);
    hub.setConnected(AgentKind::claude, true);
    hub.setConnected(AgentKind::claude, true);
    EXPECT_EQ(readText(backup), first);
    EXPECT_EQ(json::parse(readText(settings)), written); // one set of hooks

    // Codex: disconnecting without a file writes an empty object.
    hub.setConnected(AgentKind::codex, false);
    EXPECT_EQ(json::parse(readText(harness.home() / ".codex" / "hooks.json")), json::object());
    EXPECT_EQ(hub.lastError(), std::nullopt);
}

TEST(AgentHub, ConfigurationThatIsNoObjectIsReportedAndLeftAlone)
{
    // The fake socket refuses to start. The hub is made all the same and reports the problem in
    // lastError, and connecting an agent still works.
    HubHarness harness(dateFromUnixSeconds(1'800'000'000), /*refuseSocket=*/true);
    AgentHub& hub = harness.makeHub();
    EXPECT_EQ(hub.lastError(), QStringLiteral("Couldn’t start the agent connection."));

    const std::filesystem::path settings = harness.home() / ".claude" / "settings.json";
    ASSERT_TRUE(FileIO::createFolders(settings.parent_path()));
    // Valid JSON but not an object, so there is no place to add hooks without throwing away what
    // the user has.
    ASSERT_TRUE(FileIO::writeAtomically(settings, "[1, 2]"));
    const size_t toasts = harness.toasts.size();
    hub.setConnected(AgentKind::claude, true);
    EXPECT_FALSE(hub.isConnected(AgentKind::claude));
    EXPECT_EQ(hub.lastError(), QStringLiteral("Couldn’t update ~/.claude/settings.json. Is it valid JSON?"));
    EXPECT_EQ(readText(settings), "[1, 2]");
    // The backup is there even though the update failed, so it is made whether or not the content
    // can be used.
    EXPECT_EQ(readText(AgentHookConfig::backupPath(settings)), "[1, 2]");
    // A failure is reported through lastError only. A toast would tell the user of a connection
    // that was not made.
    EXPECT_EQ(harness.toasts.size(), toasts);

    // A later success clears the error, the socket's included.
    ASSERT_TRUE(FileIO::writeAtomically(settings, R"({"model":"x"})"));
    hub.setConnected(AgentKind::claude, true);
    EXPECT_TRUE(hub.isConnected(AgentKind::claude));
    EXPECT_EQ(hub.lastError(), std::nullopt);
    // The hooks are added beside the user's own settings, which stay as they were.
    EXPECT_EQ(json::parse(readText(settings))["model"], "x");
}

TEST(AgentHub, HookExecutableIsTheRunningProgramUnlessItWasReplaced)
{
    const std::string installed = "/usr/local/bin/orvane";
    EXPECT_EQ(AgentHub::hookExecutable(std::string("/home/a/build/orvane"), installed), "/home/a/build/orvane");
    // Linux adds " (deleted)" to the link of a running program whose file was removed or replaced,
    // for instance by an update. Such a path can't be started from a hook, so the installed one is
    // used, as it is when the path is empty or unknown.
    EXPECT_EQ(AgentHub::hookExecutable(std::string("/usr/bin/orvane (deleted)"), installed), installed);
    EXPECT_EQ(AgentHub::hookExecutable(std::string(), installed), installed);
    EXPECT_EQ(AgentHub::hookExecutable(std::nullopt, installed), installed);
    const auto running = AgentHub::runningExecutable();
    ASSERT_TRUE(running.has_value());
    // Compares the files and not the path texts, so a link on the way to the program makes no
    // difference.
    EXPECT_TRUE(std::filesystem::equivalent(*running, "/proc/self/exe"));
}

TEST(AgentHub, RepliesAreOneJsonObject)
{
    EXPECT_EQ(AgentHub::emptyReply(), R"({"stdout":""})");
    // Quotes and line breaks are escaped, so a reply stays on one line whatever the text holds.
    // The slash is left as it is.
    EXPECT_EQ(AgentHub::replyWith(QStringLiteral("a/b \"c\"\n")), R"({"stdout":"a/b \"c\"\n"})");
}

// Agents run their hooks one after another, each waiting for its answer: no
// request may wait for the next repaint. Only publishing is held back.
TEST(AgentHub, EveryRequestIsAnsweredAtOnceAndAStreamIsPublishedOncePerInterval)
{
    HubHarness harness;
    // Has to be set before makeHub, which hands the interval to the new hub.
    harness.publishInterval = 4ms;
    AgentHub& hub = harness.makeHub();
    ChangeCounter changes(hub);

    // A request after a quiet time is answered and published at once.
    const auto first = harness.event(payload("UserPromptSubmit", "a"));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(hub.sessions().size(), 1u);

    // Those that follow within the interval are answered at once too, and published together at its end.
    const auto second = harness.event(payload("PreToolUse", "a"));
    const auto third = harness.event(payload("UserPromptSubmit", "b"));
    // Junk in the middle of a stream gets its empty reply at once too and does not bring the
    // publishing forward.
    const auto junk = harness.request("junk");
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(third->calls, 1);
    EXPECT_EQ(junk->calls, 1);
    EXPECT_EQ(junk->printed(), "");
    EXPECT_EQ(changes.count, 1);
    // "b" has had its reply but is not in the published list yet. Inside the interval the list may
    // lag behind the answers.
    EXPECT_EQ(hub.sessions().size(), 1u);
    harness.scheduler.advance(3ms);
    EXPECT_EQ(changes.count, 1);
    harness.scheduler.advance(1ms);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(hub.sessions().size(), 2u);

    // A permission question asked meanwhile holds its reply for the user, as always.
    hub.setAskInNotch(true);
    // Taken after the setting was changed, so that a change announced by the setting itself is not
    // counted.
    const int before = changes.count;
    const auto asked = harness.event(payload("PermissionRequest", "b"));
    EXPECT_EQ(asked->calls, 0);
    // The question can be seen before the interval ends; it does not wait for the next publishing.
    EXPECT_EQ(hub.questions().size(), 1u);
    harness.scheduler.advance(4ms);
    EXPECT_GT(changes.count, before);

    // An interval without requests ends the stream: the next is published at once.
    harness.scheduler.advance(4ms);
    // Whatever was still held back has been published by now, so the exact count of one below
    // belongs to the next request alone.
    const int quiet = changes.count;
    const auto later = harness.event(payload("PreToolUse", "a"));
    EXPECT_EQ(later->calls, 1);
    EXPECT_EQ(changes.count, quiet + 1);
}

// The request is read while the hub lives but handled on the main thread after the hub is gone.
// The agent is still waiting for its hook, so the reply must come even then, and only once.
TEST(AgentHub, RequestsThatReachAHubThatWentAwayGetTheEmptyReply)
{
    HubHarness harness;
    harness.makeHub();
    auto box = std::make_shared<test::ReplyBox>();
    // Calls the handler directly, because the harness's own request function would run the posted
    // work at once and leave no moment to drop the hub in between.
    harness.source->handler(json{ { "agent", "claude" }, { "payload", payload("Stop") } }.dump(),
        [box](std::string_view bytes) {
            box->bytes = std::string(bytes);
            ++box->calls;
        },
        {});
    harness.hub.reset();
    harness.scheduler.runPosted();
    EXPECT_EQ(box->calls, 1);
    EXPECT_EQ(box->printed(), "");
}

// The published list always equals the sessions folded so far, newest first,
// whatever mix of events, removals and expiry led there.
TEST(AgentHub, PublishedSessionsMatchEveryEventSoFar)
{
    HubHarness harness;
    AgentHub& hub = harness.makeHub();
    // The model that the hub is compared with. It is folded by the same reducer, so this test
    // checks publishing, removal, expiry and order, not the meaning of the events.
    AgentSessionTable expected;
    // A fixed seed, so that a failure at some step comes back at the same step when the test is
    // run again.
    std::uint32_t seed = 20240607;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped because in a generator of this kind they repeat after a short
        // cycle. The result lies between 0 and bound - 1.
        return (seed >> 8) % bound;
    };
    const char* names[] = { "SessionStart", "UserPromptSubmit", "PreToolUse", "PostToolUse", "Stop", "SessionEnd" };
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        const std::string id = "s" + std::to_string(next(12));
        const std::uint32_t roll = next(100);
        // Out of 100 rolls about 3 move the clock far ahead, 5 remove a session and 92 send an
        // event.
        if (roll < 3) {
            // A third of the 6 h lifetime is 2 h, so a session expires at the third jump without
            // an event. The other steps add at most 1 s each, 10 minutes in all 600, so expiry can
            // only fall in this branch, the one place where the model drops old sessions.
            harness.clock.advance(AgentHub::sessionLifetime / 3);
            // The id is never used, so nothing is removed. The call is there to make the hub
            // publish, and publishing is what drops expired sessions.
            hub.removeSession(QStringLiteral("none"));
            std::erase_if(expected, [&](const auto& entry) {
                // A session that is exactly one lifetime old goes as well, the same limit that the
                // hub keeps.
                return entry.second.updatedAt <= harness.clock.now() - AgentHub::sessionLifetime;
            });
        } else if (roll < 8) {
            hub.removeSession(QString::fromStdString(id));
            expected.erase(QString::fromStdString(id));
        } else {
            harness.clock.advance(std::chrono::milliseconds(next(3) * 500)); // equal times too
            json request = bash(names[next(6)], "make", id.c_str(), next(2) ? "/a" : "");
            const auto event = AgentEvent::parse(request, AgentKind::claude);
            harness.event(request);
            // Applied at the same clock time as the request, as the times are part of the
            // comparison below.
            AgentSessionReducer::apply(*event, expected, harness.clock.now());
        }
        ASSERT_EQ(hub.sessions().size(), expected.size());
        for (size_t i = 0; i < hub.sessions().size(); ++i) {
            const AgentSession& session = hub.sessions()[i];
            ASSERT_TRUE(expected.contains(session.id));
            EXPECT_EQ(session, expected.at(session.id));
            if (i > 0) {
                // Equal times are allowed, since the clock often stands still between two events.
                // The order among such sessions is left open.
                EXPECT_GE(hub.sessions()[i - 1].updatedAt, session.updatedAt);
            }
        }
    }
}

TEST(AgentHub, SampleSessionsShowAWorkingAnAskingAndAFinishedSessionAndStoreNothing)
{
    HubHarness harness;
    // Built directly because makeHub always brings the fake socket. With the inert source the hub
    // fills itself with sample sessions and takes no requests from an agent.
    AgentHub hub({ *harness.preferences, harness.clock, harness.scheduler, harness.background, harness.desktop,
                     "/usr/bin/orvane", 0ms },
        AgentRequestSource::inert());
    ASSERT_EQ(hub.sessions().size(), 3u);
    EXPECT_EQ(hub.sessions()[0].id, QStringLiteral("sample-asking"));
    EXPECT_EQ(hub.sessions()[0].status, Status::waiting);
    EXPECT_EQ(hub.sessions()[1].status, Status::working);
    EXPECT_EQ(hub.sessions()[1].step, QStringLiteral("Running npm test -- date"));
    EXPECT_EQ(hub.sessions()[1].plan, QStringLiteral("2 of 3"));
    EXPECT_EQ(hub.sessions()[1].linesAdded, 5);
    EXPECT_EQ(hub.sessions()[2].status, Status::done);
    EXPECT_EQ(hub.sessions()[2].kind, AgentKind::codex);
    EXPECT_TRUE(hub.sessions()[2].answer.has_value());
    ASSERT_EQ(hub.questions().size(), 1u);
    EXPECT_EQ(hub.questions().front().detail, QStringLiteral("npm run build"));
    EXPECT_EQ(hub.selectedID(), QStringLiteral("sample-asking"));
    // The sample question is shown although asking in the notch is off, so showing it does not
    // depend on that choice or change it.
    EXPECT_FALSE(hub.askInNotch());
    // The preferences file appears only when something is stored, so its absence shows that the
    // samples wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(harness.preferences->file()));
    EXPECT_EQ(hub.lastError(), std::nullopt);
}
