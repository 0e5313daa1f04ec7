/*
 * Checks the session record and the reducer that folds agent events into a table keyed by session
 * id. Each reducer test keeps one table and applies events to it at times given by hand, so its
 * checks build on the events before them and cannot be reordered freely. The event name decides
 * the status and what happens to the step, while the details carried by the event fill in prompt,
 * plan, line counts and answer.
 */
#include "HalvexCore/Agents/AgentSession.h"

#include <gtest/gtest.h>

using namespace halvex;
using namespace std::chrono_literals;
using Status = AgentSession::Status;

namespace {

// A fixed instant instead of the clock, so that stepStartedAt and updatedAt can be compared
// exactly as offsets from it.
const Date t0 = dateFromUnixSeconds(1'800'000'000);

// The defaults put successive events into the same session and folder; tests pass other values
// when they need a second session or a change of folder.
AgentEvent agentEvent(const char* name, const char* session = "s1", const char* cwd = "/work/app")
{
    return AgentEvent(AgentKind::claude, QString::fromUtf8(name), QString::fromUtf8(session), QString::fromUtf8(cwd));
}

// An event with a tool summary, the text the reducer shows as the current step and collects in
// steps.
AgentEvent tool(const char* name, const char* summary)
{
    AgentEvent e = agentEvent(name);
    e.toolName = QStringLiteral("Bash");
    e.toolSummary = QString::fromUtf8(summary);
    return e;
}

} // namespace

TEST(AgentSession, NewSessionAndProject)
{
    // Without a folder there is no name to take, so project() falls back to the display name of
    // the agent kind.
    const AgentSession session(QStringLiteral("id"), AgentKind::codex, QString(), t0);
    EXPECT_EQ(session.status, Status::idle);
    EXPECT_TRUE(session.steps.empty());
    EXPECT_EQ(session.updatedAt, t0);
    EXPECT_EQ(session.project(), QStringLiteral("Codex"));

    // The project is the last part of the path. A trailing slash is ignored, and the root, which
    // has no last part, stays "/".
    const std::vector<std::pair<const char*, const char*>> projects{ { "/work/app", "app" }, { "/work/app/", "app" },
        { "app", "app" }, { "/", "/" } };
    for (const auto& [cwd, project] : projects) {
        AgentSession s(QStringLiteral("id"), AgentKind::claude, QString::fromUtf8(cwd), t0);
        EXPECT_EQ(s.project(), QString::fromUtf8(project)) << cwd;
    }
}

TEST(AgentSession, StatusRawValues)
{
    for (Status status : { Status::idle, Status::working, Status::waiting, Status::done })
        EXPECT_EQ(AgentSession::statusFromRawValue(AgentSession::rawValue(status)), status);
    EXPECT_EQ(AgentSession::rawValue(Status::waiting), "waiting");
    EXPECT_EQ(AgentSession::statusFromRawValue("Done"), std::nullopt);
}

TEST(AgentSessionReducer, TypicalCourse)
{
    AgentSessionTable table;
    AgentEvent start = agentEvent("SessionStart");
    start.transcriptPath = QStringLiteral("/t.jsonl");
    AgentSessionReducer::apply(start, table, t0);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at(QStringLiteral("s1")).status, Status::idle);
    EXPECT_EQ(table.at(QStringLiteral("s1")).transcriptPath, QStringLiteral("/t.jsonl"));

    AgentEvent prompt = agentEvent("UserPromptSubmit");
    prompt.prompt = QStringLiteral("fix the build");
    AgentSessionReducer::apply(prompt, table, t0 + 1s);
    // This is a copy, so it does not follow later events and has to be read again after each
    // apply().
    AgentSession s = table.at(QStringLiteral("s1"));
    EXPECT_EQ(s.status, Status::working);
    EXPECT_EQ(s.step, QStringLiteral("Thinking"));
    EXPECT_EQ(s.stepStartedAt, t0 + 1s);
    EXPECT_EQ(s.prompt, QStringLiteral("fix the build"));

    AgentEvent pre = tool("PreToolUse", "Running make");
    pre.planProgress = QStringLiteral("1 of 3");
    AgentSessionReducer::apply(pre, table, t0 + 2s);
    AgentSessionReducer::apply(tool("PermissionRequest", "Running make"), table, t0 + 3s);
    s = table.at(QStringLiteral("s1"));
    EXPECT_EQ(s.status, Status::waiting);
    EXPECT_EQ(s.step, QStringLiteral("Asking: Running make"));
    // Still the time of PreToolUse, not the 3s of the question: asking for permission changes the
    // text of the step but does not start a new one.
    EXPECT_EQ(s.stepStartedAt, t0 + 2s);
    EXPECT_EQ(s.plan, QStringLiteral("1 of 3"));

    AgentEvent post = tool("PostToolUse", "Running make");
    post.linesAdded = 4;
    post.linesRemoved = 2;
    AgentSessionReducer::apply(post, table, t0 + 4s);
    s = table.at(QStringLiteral("s1"));
    EXPECT_EQ(s.status, Status::waiting); // the question is still open
    EXPECT_EQ(s.linesAdded, 4);
    EXPECT_EQ(s.linesRemoved, 2);
    // Three events carried this summary, yet it is listed once, because the question and the
    // result add no step of their own.
    EXPECT_EQ(s.steps, QStringList{ QStringLiteral("Running make") });

    AgentEvent stop = agentEvent("Stop");
    stop.lastAssistantMessage = QStringLiteral("Built.");
    AgentSessionReducer::apply(stop, table, t0 + 5s);
    s = table.at(QStringLiteral("s1"));
    EXPECT_EQ(s.status, Status::done);
    EXPECT_EQ(s.step, std::nullopt);
    EXPECT_EQ(s.stepStartedAt, std::nullopt);
    EXPECT_EQ(s.answer, QStringLiteral("Built."));
    EXPECT_EQ(s.updatedAt, t0 + 5s);

    // A stop without an answer keeps the last one; a done session that gets a tool result works again.
    AgentSessionReducer::apply(agentEvent("Stop"), table, t0 + 6s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).answer, QStringLiteral("Built."));
    AgentEvent emptyStop = agentEvent("Stop");
    // Here the message is set but empty, which must count the same as none and leave "Built." in
    // place.
    emptyStop.lastAssistantMessage = QString();
    AgentSessionReducer::apply(emptyStop, table, t0 + 6s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).answer, QStringLiteral("Built."));
    AgentSessionReducer::apply(tool("PostToolUse", "x"), table, t0 + 7s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).status, Status::working);

    // A new prompt clears the turn but keeps the token count.
    table.at(QStringLiteral("s1")).tokens = 1200;
    // Both counts are written straight into the table, so the next event can show that a new
    // prompt leaves them alone.
    table.at(QStringLiteral("s1")).contextWindow = 200000;
    AgentSessionReducer::apply(agentEvent("UserPromptSubmit"), table, t0 + 8s);
    s = table.at(QStringLiteral("s1"));
    // This prompt event carries no text, so the old "fix the build" has to go and not linger into
    // the new turn.
    EXPECT_EQ(s.prompt, std::nullopt);
    EXPECT_TRUE(s.steps.empty());
    EXPECT_EQ(s.plan, std::nullopt);
    EXPECT_EQ(s.linesAdded, 0);
    EXPECT_EQ(s.answer, std::nullopt);
    EXPECT_EQ(s.tokens, 1200);
    EXPECT_EQ(s.contextWindow, 200000);

    AgentSessionReducer::apply(agentEvent("SessionEnd"), table, t0 + 9s);
    // The end of a session removes its row instead of marking it done.
    EXPECT_TRUE(table.empty());
}

TEST(AgentSessionReducer, EdgeCases)
{
    AgentSessionTable table;
    // Ending an unknown session must not create a row for it.
    AgentSessionReducer::apply(agentEvent("SessionEnd", "nobody"), table, t0);
    EXPECT_TRUE(table.empty());

    // The first event may be a tool result.
    AgentEvent post = tool("PostToolUse", "x");
    post.linesAdded = 3;
    AgentSessionReducer::apply(post, table, t0);
    EXPECT_EQ(table.at(QStringLiteral("s1")).status, Status::working);
    EXPECT_EQ(table.at(QStringLiteral("s1")).linesAdded, 3);

    // A tool start without a tool summary clears the step and appends nothing.
    AgentSessionReducer::apply(agentEvent("PreToolUse"), table, t0 + 1s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).step, std::nullopt);
    // The start time is set although the step has no text to show.
    EXPECT_EQ(table.at(QStringLiteral("s1")).stepStartedAt, t0 + 1s);
    EXPECT_TRUE(table.at(QStringLiteral("s1")).steps.empty());

    // At most 40 steps, the oldest dropped.
    for (int i = 0; i < 41; ++i)
        AgentSessionReducer::apply(tool("PreToolUse", std::to_string(i).c_str()), table, t0 + 2s);
    // The loop applied the 41 summaries "0" to "40", one more than fits, so "0" was dropped and
    // the list runs from "1" to "40".
    const auto& steps = table.at(QStringLiteral("s1")).steps;
    ASSERT_EQ(steps.size(), 40);
    EXPECT_EQ(steps.front(), QStringLiteral("1"));
    EXPECT_EQ(steps.back(), QStringLiteral("40"));

    // An empty folder never clears a known one; another one replaces it.
    AgentSessionReducer::apply(agentEvent("SessionStart", "s1", ""), table, t0 + 3s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).cwd, QStringLiteral("/work/app"));
    AgentSessionReducer::apply(agentEvent("SessionStart", "s1", "/work/other"), table, t0 + 4s);
    EXPECT_EQ(table.at(QStringLiteral("s1")).cwd, QStringLiteral("/work/other"));

    // A question without a summary clears the step; sessions are kept apart.
    AgentSessionReducer::apply(agentEvent("PermissionRequest", "s2"), table, t0 + 5s);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(QStringLiteral("s2")).status, Status::waiting);
    EXPECT_EQ(table.at(QStringLiteral("s2")).step, std::nullopt);
    // The event for s2 came at 5s; s1 keeps the 4s of its own last event.
    EXPECT_EQ(table.at(QStringLiteral("s1")).updatedAt, t0 + 4s);
}
