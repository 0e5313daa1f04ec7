// The `orvane` executable in hook-client mode, run as a coding agent runs it.
#include "HalvexCore/Agents/AgentSocketServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace halvex;
using nlohmann::json;

namespace {

// The executable beside the tests in the build tree: build/src/Halvex/orvane.
std::filesystem::path orvaneBinary()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::filesystem::path self(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
    return (self.parent_path() / ".." / "src" / "Halvex" / "orvane").lexically_normal();
}

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

ProcessRun runOrvane(
    const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& extraEnv = {})
{
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    int err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(
            extraEnv.begin(), extraEnv.end(), [&](const std::string& extra) { return extra.starts_with(name); });
        if (!replaced)
            envStrings.emplace_back(entry);
    }
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> env;
    for (auto& s : envStrings)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argStrings{ orvaneBinary().string() };
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessRun run;
    if (spawned == 0) {
        [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
        ::close(in[1]);
        run.out = drain(out[0]);
        run.err = drain(err[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        ::close(in[1]);
    }
    ::close(out[0]);
    ::close(err[0]);
    return run;
}

const std::string kPayload = R"({"hook_event_name":"Stop","session_id":"s","last_assistant_message":"ok"})";

class HookMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(orvaneBinary()))
            GTEST_SKIP() << "build the orvane target first: " << orvaneBinary();
    }
};

} // namespace

TEST_F(HookMode, WithoutAppExitsQuietlyAndLoadsNoQt)
{
    test::TempHome home;
    const ProcessRun quiet = runOrvane({ "--agent-hook", "claude" }, kPayload);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // The dynamic loader lists every library it loads.
    const ProcessRun traced = runOrvane({ "--agent-hook", "codex" }, kPayload, { "LD_DEBUG=libs" });
    EXPECT_EQ(traced.status, 0);
    EXPECT_NE(traced.err.find("libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(traced.err.find("libQt6"), std::string::npos) << traced.err;
    EXPECT_EQ(traced.err.find("libicu"), std::string::npos);
}

TEST_F(HookMode, PrintsTheAppsAnswerExactly)
{
    test::TempHome home;
    const auto folder = home.path() / "data" / "Orvane";
    std::filesystem::create_directories(folder);
    std::mutex mutex;
    std::vector<json> envelopes;
    const std::string printed = R"({"decision":"block","reason":"go on"})";
    AgentSocketServer server(folder / "agents.sock", [&](std::string request, AgentSocketServer::Reply reply) {
        {
            std::lock_guard lock(mutex);
            envelopes.push_back(json::parse(request, nullptr, false));
        }
        reply(json({ { "stdout", printed } }).dump());
    });
    server.start();

    // The kind follows the switch; without one it is "claude".
    const ProcessRun codex = runOrvane({ "--verbose", "--agent-hook", "codex" }, kPayload, { "TERM_PROGRAM=xterm" });
    EXPECT_EQ(codex.status, 0);
    EXPECT_EQ(codex.out, printed);
    EXPECT_EQ(codex.err, "");
    const ProcessRun claude = runOrvane({ "--agent-hook" }, kPayload);
    EXPECT_EQ(claude.out, printed);

    std::lock_guard lock(mutex);
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0]["agent"], "codex");
    EXPECT_EQ(envelopes[0]["terminal"], "xterm");
    EXPECT_EQ(envelopes[0]["termProgram"], "xterm");
    EXPECT_EQ(envelopes[0]["payload"], json::parse(kPayload));
    EXPECT_EQ(envelopes[1]["agent"], "claude");
}
