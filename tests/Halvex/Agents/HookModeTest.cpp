// The `orvane` executable in hook-client mode, run as a coding agent runs it.
#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "support/Processes.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>

using namespace halvex;
using nlohmann::json;

namespace {

// An unfinished or crashed run also leaves status at -1, so a test that expects 0 fails on both.
struct ProcessRun {
    int status = -1; // the exit status, -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs orvane with the arguments, `input` on its standard input and the
// environment with `extraEnv` ("NAME=value") set.
ProcessRun runOrvane(
    const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& extraEnv = {})
{
    // The child inherits this process's environment, and an entry in `extraEnv` replaces an
    // inherited variable of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : extraEnv) {
        // Only the first equals sign splits, so a value may contain more of them: "LD_DEBUG=libs"
        // gives LD_DEBUG and libs. An entry needs one, or its whole text becomes both name and
        // value.
        const size_t equals = entry.find('=');
        env.insert(QString::fromStdString(entry.substr(0, equals)), QString::fromStdString(entry.substr(equals + 1)));
    }
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    const test::RunResult result = test::run(
        test::orvaneProgram(), arguments, env, 30'000, QByteArray(input.data(), static_cast<qsizetype>(input.size())));
    ProcessRun run;
    // An exit code means something only after a normal end.
    run.status = result.finished && !result.crashed ? result.exitCode : -1;
    run.out = result.output.toStdString();
    run.err = result.errors.toStdString();
    return run;
}

const std::string stopPayload = R"({"hook_event_name":"Stop","session_id":"s","last_assistant_message":"ok"})";

class HookMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a missing program is reported as
        // skipped and not as a failure.
        if (!QFileInfo::exists(test::orvaneProgram()))
            GTEST_SKIP() << "build the orvane target first: " << test::orvaneProgram().toStdString();
    }
};

} // namespace

TEST_F(HookMode, WithoutAppExitsQuietlyAndLoadsNoQt)
{
    // Two runs are needed: the loader writes its trace to standard error, which the first run
    // expects to be empty.
    test::TempHome home;
    const ProcessRun quiet = runOrvane({ "--agent-hook", "claude" }, stopPayload);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // The dynamic loader lists every library it loads.
    const ProcessRun traced = runOrvane({ "--agent-hook", "codex" }, stopPayload, { "LD_DEBUG=libs" });
    EXPECT_EQ(traced.status, 0);
    // Proves that the trace was made at all; without it, the absence of Qt below would show
    // nothing.
    EXPECT_NE(traced.err.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(traced.err.find("libQt6"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("libicu"), std::string::npos);
}

TEST_F(HookMode, PrintsTheAppsAnswerExactly)
{
    test::TempHome home;
    const auto folder = home.path() / "data" / "Orvane";
    std::filesystem::create_directories(folder);
    // Guards `envelopes`, whichever thread the server calls the handler on.
    std::mutex mutex;
    std::vector<json> envelopes;
    const std::string printed = R"({"decision":"block","reason":"go on"})";
    AgentSocketServer server(folder / "agents.sock", [&](std::string request, AgentSocketServer::Reply reply) {
        {
            std::lock_guard lock(mutex);
            // With exceptions off, malformed input becomes a discarded value and nothing is thrown
            // inside the handler.
            envelopes.push_back(json::parse(request, nullptr, false));
        }
        // The answer travels as a string inside a JSON object. The client must print that string
        // unescaped and add nothing, not even a newline.
        reply(json({ { "stdout", printed } }).dump());
    });
    server.start();

    // The kind follows the switch; without one it is "claude".
    const ProcessRun codex = runOrvane({ "--verbose", "--agent-hook", "codex" }, stopPayload, { "TERM_PROGRAM=xterm" });
    EXPECT_EQ(codex.status, 0);
    EXPECT_EQ(codex.out, printed);
    EXPECT_EQ(codex.err, "");
    const ProcessRun claude = runOrvane({ "--agent-hook" }, stopPayload);
    EXPECT_EQ(claude.out, printed);

    std::lock_guard lock(mutex);
    // The runs follow one another, so the codex envelope comes first. Stopping here on a wrong
    // count keeps the indexing below in range.
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0]["agent"], "codex");
    EXPECT_EQ(envelopes[0]["terminal"], "xterm");
    EXPECT_EQ(envelopes[0]["termProgram"], "xterm");
    // Comparing parsed values ignores spacing and key order, and requires the payload to be nested
    // JSON, not a quoted string.
    EXPECT_EQ(envelopes[0]["payload"], json::parse(stopPayload));
    EXPECT_EQ(envelopes[1]["agent"], "claude");
}
