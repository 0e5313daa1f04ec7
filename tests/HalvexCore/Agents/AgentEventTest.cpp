/*
 * Checks how JSON hook payloads from coding agents become events, and how tool inputs turn into
 * display text, permission keys, plan progress and line counts. The first tests go through the
 * parser, which fills an event from the payload; the later ones call the helpers directly with a
 * tool name and its input. Many rows feed missing or wrongly typed values, which must lead to a
 * fallback text, an empty optional or a zero count.
 */
#include "HalvexCore/Agents/AgentEvent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace halvex;
using nlohmann::json;

namespace {

// Decodes as UTF-8, which the accents and emoji in the clipping test depend on.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Gives an optional that holds a value even for "", which keeps an empty string apart from
// std::nullopt in the expectations below.
std::optional<QString> oq(const char* utf8)
{
    return q(utf8);
}

} // namespace

TEST(AgentEvent, ParseReadsOnlyKeysOfTheRightType)
{
    EXPECT_EQ(AgentEvent::parse(json::object(), AgentKind::claude), std::nullopt);
    // The event name is the one required key. Numbers under both spellings count as missing, so
    // there is no event.
    EXPECT_EQ(
        AgentEvent::parse(json{ { "hook_event_name", 1 }, { "hookEventName", 2 } }, AgentKind::claude), std::nullopt);
    EXPECT_EQ(AgentEvent::parse(json::array(), AgentKind::claude), std::nullopt);

    // The camel case spelling is enough on its own. A missing session becomes "unknown" and a
    // missing working directory an empty string.
    const auto bare = AgentEvent::parse(json{ { "hookEventName", "Stop" } }, AgentKind::codex);
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, AgentEvent(AgentKind::codex, q("Stop"), q("unknown"), QString()));

    // With both spellings present the snake case one wins, so "Ignored" is dropped. A value of the
    // wrong type does not win: session_id is a number, so the session comes from sessionId. The
    // null message counts as absent and leaves its field unset.
    const auto full = AgentEvent::parse(
        json{ { "hook_event_name", "UserPromptSubmit" }, { "hookEventName", "Ignored" }, { "session_id", 5 },
            { "sessionId", "s-2" }, { "cwd", "/work/app" }, { "transcript_path", "/t.jsonl" }, { "prompt", "fix it" },
            { "message", nullptr }, { "last_assistant_message", "done" } },
        AgentKind::claude);
    ASSERT_TRUE(full);
    AgentEvent expected(AgentKind::claude, q("UserPromptSubmit"), q("s-2"), q("/work/app"));
    expected.transcriptPath = q("/t.jsonl");
    expected.prompt = q("fix it");
    expected.lastAssistantMessage = q("done");
    EXPECT_EQ(*full, expected);
}

TEST(AgentEvent, LineCountsOnlyAfterTheTool)
{
    // One line of three changes, y to Y, which counts as one line added and one removed.
    const json input = { { "file_path", "/src/a.txt" }, { "old_string", "x\ny\nz" }, { "new_string", "x\nY\nz" } };
    for (const char* name : { "PreToolUse", "PermissionRequest", "PostToolUse" }) {
        const auto event = AgentEvent::parse(
            json{ { "hook_event_name", name }, { "tool_name", "Edit" }, { "tool_input", input } }, AgentKind::claude);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->toolSummary, oq("Editing a.txt"));
        EXPECT_EQ(event->toolDetail, oq("/src/a.txt"));
        EXPECT_EQ(event->ruleKey, oq("Edit"));
        // All three events carry the same input, but before the tool has run nothing has changed
        // yet, so the counts stay zero.
        const bool after = std::string_view(name) == "PostToolUse";
        EXPECT_EQ(event->linesAdded, after ? 1 : 0) << name;
        EXPECT_EQ(event->linesRemoved, after ? 1 : 0) << name;
    }
    // Without a tool name the input is not interpreted, even though the event and the edit would
    // otherwise give counts.
    const auto noTool
        = AgentEvent::parse(json{ { "hook_event_name", "PostToolUse" }, { "tool_input", input } }, AgentKind::claude);
    ASSERT_TRUE(noTool);
    EXPECT_EQ(noTool->toolSummary, std::nullopt);
    EXPECT_EQ(noTool->ruleKey, std::nullopt);
    EXPECT_EQ(noTool->linesAdded, 0);
}

// One tool call with its three expected results. The input may be something other than an object,
// as one row shows.
struct ToolCase {
    const char* tool;
    json input;
    const char* summary;
    // Empty when there is no usable value to show in full, whereas oq("") stands for a value that
    // was given but is empty.
    std::optional<QString> detail;
    // Empty means that no key is offered for the call, so it cannot be matched by a remembered
    // rule.
    std::optional<QString> ruleKey;
};

// A shell key is "Bash:" plus the first two words, so "npm run test" gives "Bash:npm run"; shell,
// exec_command and local_shell share that prefix. An argument list starting with a shell and -c or
// -lc is reduced to its script, so "sh", "-c", "x", "y" gives "x"; other lists are joined with
// spaces, and one non-string element rejects the list. Commands with operators, redirects,
// substitutions or newlines get no key, because two words would not cover everything they run.
TEST(AgentToolText, SummaryDetailAndRuleKeyTable)
{
    const QString long71 = QString(71, u'a');
    // The editing tools share the key "Edit", even when their input is malformed, while
    // apply_patch keeps its own. File summaries show the last path component, also after a
    // trailing slash: "/a/dir/" gives "dir". Tool names are case sensitive, so "bash" gets the
    // generic "Using" text and its own name as key.
    const std::vector<ToolCase> cases{
        { "Bash", { { "command", "npm run test" } }, "Running npm run test", oq("npm run test"), oq("Bash:npm run") },
        { "shell", { { "command", "  ls  " } }, "Running ls", oq("  ls  "), oq("Bash:ls") },
        { "exec_command", { { "command", { "bash", "-lc", "make -j4 all" } } }, "Running make -j4 all",
            oq("make -j4 all"), oq("Bash:make -j4") },
        { "local_shell", { { "command", { "sh", "-c", "x", "y" } } }, "Running x", oq("x"), oq("Bash:x") },
        { "Bash", { { "command", { "git", "status" } } }, "Running git status", oq("git status"),
            oq("Bash:git status") },
        { "Bash", { { "command", { "/bin/zsh", "script.sh", "x" } } }, "Running /bin/zsh script.sh x",
            oq("/bin/zsh script.sh x"), oq("Bash:/bin/zsh script.sh") },
        { "Bash", { { "command", { "ls", 1 } } }, "Running a command", std::nullopt, std::nullopt },
        { "Bash", json::object(), "Running a command", std::nullopt, std::nullopt },
        { "Bash", { { "command", "" } }, "Running ", oq(""), std::nullopt },
        { "Bash", { { "command", "echo a\necho b" } }, "Running echo a echo b", oq("echo a\necho b"), std::nullopt },
        { "Bash", { { "command", "make && rm -rf ~" } }, "Running make && rm -rf ~", oq("make && rm -rf ~"),
            std::nullopt },
        { "Bash", { { "command", "cat x | sh" } }, "Running cat x | sh", oq("cat x | sh"), std::nullopt },
        { "Bash", { { "command", "echo hi > f" } }, "Running echo hi > f", oq("echo hi > f"), std::nullopt },
        { "Bash", { { "command", "echo `id`" } }, "Running echo `id`", oq("echo `id`"), std::nullopt },
        { "Bash", { { "command", "echo $(id)" } }, "Running echo $(id)", oq("echo $(id)"), std::nullopt },
        { "Bash", { { "command", "a; b" } }, "Running a; b", oq("a; b"), std::nullopt },
        // A lone "&" and control characters never get a remembered key.
        { "Bash", { { "command", "npm run build & rm -rf ~" } }, "Running npm run build & rm -rf ~",
            oq("npm run build & rm -rf ~"), std::nullopt },
        { "Bash", { { "command", "npm run x\rrm -rf ~" } }, "Running npm run x\rrm -rf ~", oq("npm run x\rrm -rf ~"),
            std::nullopt },
        { "Bash", { { "command", "npm\trun test" } }, "Running npm\trun test", oq("npm\trun test"), std::nullopt },
        { "Edit", { { "file_path", "/a/b/main.cpp" } }, "Editing main.cpp", oq("/a/b/main.cpp"), oq("Edit") },
        { "Write", { { "path", "/a/dir/" } }, "Editing dir", std::nullopt, oq("Edit") },
        { "NotebookEdit", { { "notebook_path", "/n/book.ipynb" } }, "Editing book.ipynb", oq("/n/book.ipynb"),
            oq("Edit") },
        { "MultiEdit", { { "file_path", 3 } }, "Editing a file", std::nullopt, oq("Edit") },
        { "MultiEdit", "not an object", "Editing a file", std::nullopt, oq("Edit") },
        { "Edit", { { "file_path", "" } }, "Editing ", oq(""), oq("Edit") },
        { "apply_patch", { { "input", "*** Begin Patch" } }, "Editing files", std::nullopt, oq("apply_patch") },
        { "Read", { { "file_path", "/etc/hosts" } }, "Reading hosts", oq("/etc/hosts"), oq("Read") },
        { "Read", json::object(), "Reading a file", std::nullopt, oq("Read") },
        { "Grep", { { "pattern", "TODO" } }, "Searching TODO", std::nullopt, oq("Grep") },
        { "Glob", json::object(), "Searching the project", std::nullopt, oq("Glob") },
        { "WebFetch", { { "url", "https://example.org/a" } }, "Looking on the web", oq("https://example.org/a"),
            oq("WebFetch") },
        { "web_search", { { "query", "x" } }, "Looking on the web", std::nullopt, oq("web_search") },
        { "Task", json::object(), "Running a helper agent", std::nullopt, oq("Task") },
        { "update_plan", json::object(), "Updating its plan", std::nullopt, oq("update_plan") },
        { "mcp__tasks__add", json::object(), "Using mcp__tasks__add", std::nullopt, oq("mcp__tasks__add") },
        { "bash", { { "command", "ls" } }, "Using bash", std::nullopt, oq("bash") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.input.dump());
        const QString tool = q(c.tool);
        // The summary is meant for one line: the newline in "echo a\necho b" becomes a space here,
        // while the detail keeps it.
        EXPECT_EQ(AgentToolText::summary(tool, c.input), q(c.summary));
        EXPECT_EQ(AgentToolText::detail(tool, c.input), c.detail);
        EXPECT_EQ(AgentPermissionRule::key(tool, c.input), c.ruleKey);
    }
}

// The ellipsis counts towards the limit: 71 letters clipped to 70 keep 69 and the ellipsis, while
// exactly 70 stay untouched.
TEST(AgentToolText, ClippingCountsUserPerceivedCharacters)
{
    EXPECT_EQ(AgentToolText::clipped(QString(70, u'a'), 70), QString(70, u'a'));
    EXPECT_EQ(AgentToolText::clipped(QString(71, u'a'), 70), QString(69, u'a') + QChar(0x2026));
    // Whitespace is trimmed at both ends, including the no-break space, and an inner newline
    // becomes a space.
    EXPECT_EQ(AgentToolText::clipped(q("\t a\nb \u00a0"), 70), q("a b"));

    // Each of these is one character: a letter with a combining accent, a flag, a family emoji.
    for (const char* character : { "e\u0301", "\U0001F1E9\U0001F1EA", "\U0001F468\u200D\U0001F469\u200D\U0001F467" }) {
        // Counting UTF-16 units would fail here: the family emoji takes 8 of them, so 40 make 320
        // units and must still fit a limit of 40.
        QString forty;
        for (int i = 0; i < 40; ++i)
            forty += q(character);
        EXPECT_EQ(AgentToolText::clipped(forty, 40), forty) << character;
        QString cut;
        for (int i = 0; i < 39; ++i)
            cut += q(character);
        // The added x makes 41 characters, so 39 remain before the ellipsis. The cut must fall
        // between characters, never inside a joined sequence.
        EXPECT_EQ(AgentToolText::clipped(forty + q("x"), 40), cut + QChar(0x2026)) << character;
    }
    // Commands are clipped at 70 characters and search patterns at 40. The leading "Running" or
    // "Searching" is not part of the count.
    const json longCommand = { { "command", QString(71, u'c').toStdString() } };
    EXPECT_EQ(AgentToolText::summary(q("Bash"), longCommand), q("Running ") + QString(69, u'c') + QChar(0x2026));
    const json longPattern = { { "pattern", std::string(41, 'p') } };
    EXPECT_EQ(AgentToolText::summary(q("Grep"), longPattern), q("Searching ") + QString(39, u'p') + QChar(0x2026));
}

TEST(AgentToolText, PlanProgress)
{
    // Builds a step list from statuses; a null pointer makes a step without any status key.
    const auto items = [](std::initializer_list<const char*> statuses) {
        json list = json::array();
        for (const char* status : statuses)
            list.push_back(status ? json{ { "status", status } } : json::object());
        return list;
    };
    // A missing list and an empty one both give no progress, so "0 of 0" does not appear.
    EXPECT_EQ(AgentToolText::planProgress(q("TodoWrite"), json::object()), std::nullopt);
    EXPECT_EQ(AgentToolText::planProgress(q("TodoWrite"), json{ { "todos", json::array() } }), std::nullopt);
    // The first number is the step being worked on: completed steps plus one, at most the total.
    // None is completed here, since a missing or unknown status counts as open, which gives 1 of
    // 3.
    EXPECT_EQ(AgentToolText::planProgress(q("TodoWrite"), json{ { "todos", items({ "pending", nullptr, "x" }) } }),
        oq("1 of 3"));
    // Status matching ignores case. Three completed steps plus one would be 4, so the cap at the
    // total gives 3 of 3.
    EXPECT_EQ(AgentToolText::planProgress(
                  q("TodoWrite"), json{ { "todos", items({ "completed", "Completed", "COMPLETED" }) } }),
        oq("3 of 3"));
    EXPECT_EQ(AgentToolText::planProgress(
                  q("update_plan"), json{ { "todos", "x" }, { "plan", items({ "completed", "pending" }) } }),
        oq("2 of 2"));
    EXPECT_EQ(AgentToolText::planProgress(q("update_plan"),
                  json{ { "plan", items({ "completed", "in_progress", "pending", "pending", "pending" }) } }),
        oq("2 of 5"));
    // The tool name decides first: a valid list under another tool is ignored.
    EXPECT_EQ(AgentToolText::planProgress(q("Bash"), json{ { "todos", items({ "completed" }) } }), std::nullopt);
}

// A Delta holds the added lines first and the removed lines second.
TEST(AgentLineDelta, DiffPatchAndTools)
{
    using Delta = AgentLineDelta::Delta;
    // Empty text has no lines. Counting it as one empty line would report a removal here.
    EXPECT_EQ(AgentLineDelta::diff(q(""), q("a\nb")), (Delta{ 2, 0 }));
    EXPECT_EQ(AgentLineDelta::diff(q("x\ny\nz"), q("x\nY\nz")), (Delta{ 1, 1 }));
    EXPECT_EQ(AgentLineDelta::diff(q("same\ntext"), q("same\ntext")), (Delta{ 0, 0 }));
    // A trailing newline opens one more, empty line, so "a\n" has two lines against one.
    EXPECT_EQ(AgentLineDelta::diff(q("a"), q("a\n")), (Delta{ 1, 0 }));
    EXPECT_EQ(AgentLineDelta::diff(q("a\nb\nc"), q("")), (Delta{ 0, 3 }));
    // Repeated lines count by occurrence; comparing only the distinct lines would miss this
    // removal.
    EXPECT_EQ(AgentLineDelta::diff(q("a\na"), q("a")), (Delta{ 0, 1 }));

    const QString patch = q("*** Begin Patch\n*** Update File: a.txt\n--- a.txt\n+++ a.txt\n@@\n+one\n+two\n-three\n "
                            "context\n*** End Patch");
    // The "---" and "+++" file headers are not counted as changes, which leaves two added lines
    // and one removed.
    EXPECT_EQ(AgentLineDelta::patch(patch), (Delta{ 2, 1 }));
    EXPECT_EQ(AgentLineDelta::of(q("apply_patch"), json{ { "input", patch.toStdString() } }), (Delta{ 2, 1 }));
    // A tool not known by name is still counted when its input has a patch.
    EXPECT_EQ(AgentLineDelta::of(q("custom"), json{ { "patch", "diff\n@@ -1 +1 @@\n-a\n+b" } }), (Delta{ 1, 1 }));
    // Lines starting with plus or minus do not make a command a patch on their own; the next
    // command, which has an "@@" line, is counted.
    EXPECT_EQ(AgentLineDelta::of(q("Bash"), json{ { "command", "+x\n-y" } }), (Delta{ 0, 0 }));
    EXPECT_EQ(AgentLineDelta::of(q("Bash"), json{ { "command", "apply\n@@\n+x" } }), (Delta{ 1, 0 }));

    // The input has no earlier content to compare with, so every line counts as added, including
    // the empty one after the last newline.
    EXPECT_EQ(AgentLineDelta::of(q("Write"), json{ { "content", "a\nb\n" } }), (Delta{ 3, 0 }));
    EXPECT_EQ(AgentLineDelta::of(q("Write"), json{ { "content", "" } }), (Delta{ 0, 0 }));
    EXPECT_EQ(AgentLineDelta::of(q("Write"), json::object()), (Delta{ 0, 0 }));
    // A missing old_string is treated as empty text, so nothing is removed.
    EXPECT_EQ(AgentLineDelta::of(q("Edit"), json{ { "new_string", "n" } }), (Delta{ 1, 0 }));
    const json edits = { { "edits",
        json::array({ { { "old_string", "a" }, { "new_string", "b" } },
            { { "old_string", "" }, { "new_string", "x\ny" } } }) } };
    // The edits are added up: a to b gives one added and one removed, and the two new lines bring
    // the total to three and one.
    EXPECT_EQ(AgentLineDelta::of(q("MultiEdit"), edits), (Delta{ 3, 1 }));
    // A list entry that is not an object adds nothing and does not fail.
    EXPECT_EQ(AgentLineDelta::of(q("MultiEdit"), json{ { "edits", json::array({ 1 }) } }), (Delta{ 0, 0 }));
    // A notebook's new_source does not go into the counts, although the tool shares the "Edit"
    // key.
    EXPECT_EQ(AgentLineDelta::of(q("NotebookEdit"), json{ { "new_source", "x" } }), (Delta{ 0, 0 }));
}
