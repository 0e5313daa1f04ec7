/*
 * Provides inert versions of the three interfaces through which the agent hub takes requests, runs
 * background work and reaches the desktop. The classes are private to this file and are handed out
 * only by the static inert() functions, each call giving the caller a new object to own. They hold
 * no state, so calls may come in any order. The request source alone has content: a fixed list of
 * hook requests.
 */
#include "HalvexCore/Agents/AgentHubSeams.h"

#include <nlohmann/json.hpp>

namespace halvex {

namespace {

// The sample sessions: a finished Codex session, a Claude Code session at
// work and one asking to run a command, in the order they last heard of.
class SampleRequestSource final : public AgentRequestSource {
public:
    // Reports success but drops the handler, so no request ever arrives through it; the sample
    // requests are available only from samples().
    bool start(Handler) override { return true; }

    std::vector<std::string> samples() const override
    {
        // Wraps a payload in the same four keys that the hook client sends. Both terminal fields
        // are empty, so no application is named to bring forward.
        const auto request = [](const char* agent, nlohmann::json payload) {
            return nlohmann::json{
                { "agent", agent }, { "payload", std::move(payload) }, { "terminal", "" }, { "termProgram", "" }
            }.dump();
        };
        // Builds the three members that every payload here shares; callers add what is particular
        // to the event.
        const auto event = [](const char* name, const char* session, const char* cwd) {
            return nlohmann::json{ { "hook_event_name", name }, { "session_id", session }, { "cwd", cwd } };
        };
        // Extends the common members with a tool's name and input. It captures `event` by
        // reference, so it must not outlive this call.
        const auto tool
            = [&](const char* name, const char* session, const char* cwd, const char* tool, nlohmann::json input) {
                  nlohmann::json payload = event(name, session, cwd);
                  payload["tool_name"] = tool;
                  payload["tool_input"] = std::move(input);
                  return payload;
              };
        const char* engine = "/home/you/projects/engine";
        const char* parser = "/home/you/projects/parser";
        const char* site = "/home/you/projects/website";
        nlohmann::json fix = event("UserPromptSubmit", "sample-done", engine);
        fix["prompt"] = "Fix the failing build";
        nlohmann::json fixed = event("Stop", "sample-done", engine);
        fixed["last_assistant_message"]
            = "The build passes again: the import now names the engine crate, and the two tests that used the old "
              "name were updated.";
        nlohmann::json test = event("UserPromptSubmit", "sample-working", parser);
        test["prompt"] = "Add a test for the date parser and make it pass";
        nlohmann::json publish = event("UserPromptSubmit", "sample-asking", site);
        publish["prompt"] = "Build the site and check the links";
        // The order matters, because the list is read as a sequence of arriving events. Each
        // session starts with its prompt, and its last request shows where it stands: Stop for
        // sample-done, PreToolUse for sample-working and PermissionRequest for sample-asking. The
        // session ids tie the requests together, so a changed id would split a session in two.
        return {
            request("codex", fix),
            request("codex",
                tool("PostToolUse", "sample-done", engine, "apply_patch",
                    { { "input",
                        "*** Begin Patch\n@@\n-use crate::old;\n+use crate::engine;\n+use "
                        "crate::engine::Run;\n*** End Patch\n" } })),
            request("codex", fixed),
            request("claude", test),
            request("claude",
                tool("PreToolUse", "sample-working", parser, "TodoWrite",
                    { { "todos",
                        { { { "content", "Read the parser" }, { "status", "completed" } },
                            { { "content", "Write the test" }, { "status", "in_progress" } },
                            { { "content", "Run the tests" }, { "status", "pending" } } } } })),
            request("claude",
                tool("PostToolUse", "sample-working", parser, "Edit",
                    { { "file_path", "/home/you/projects/parser/tests/date_test.cpp" }, { "old_string", "" },
                        { "new_string", "TEST(Date, Today)\n{\n    EXPECT_TRUE(parse(\"today\"));\n}\n" } })),
            request(
                "claude", tool("PreToolUse", "sample-working", parser, "Bash", { { "command", "npm test -- date" } })),
            request("claude", publish),
            request(
                "claude", tool("PermissionRequest", "sample-asking", site, "Bash", { { "command", "npm run build" } })),
        };
    }
};

// Answers as a desktop without any terminal: raising one fails and the list of defaults is empty,
// so a caller has to cope with both.
class NoDesktop final : public AgentDesktop {
public:
    void copyText(const QString&) override { }
    bool raiseTerminal(const QString&) override { return false; }
    QStringList defaultTerminals() override { return {}; }
};

// Discards the work without running it, on this or any other thread. Whatever the work would have
// reported back never comes, so callers must not wait for it.
class InertBackground final : public AgentBackground {
public:
    void run(std::function<void()>) override { }
};

} // namespace

// The only inert object here that brings data along; its samples() overrides the empty default of
// the interface.
std::unique_ptr<AgentRequestSource> AgentRequestSource::inert()
{
    return std::make_unique<SampleRequestSource>();
}

std::unique_ptr<AgentBackground> AgentBackground::inert()
{
    return std::make_unique<InertBackground>();
}

std::unique_ptr<AgentDesktop> AgentDesktop::inert()
{
    return std::make_unique<NoDesktop>();
}

} // namespace halvex
