#include "HalvexCore/Agents/AgentHookClient.h"
#include "Halvex/Platform/Agents/AgentSocketServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace halvex;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct ProcessResult {
    int status = -1; // exit status, -1 when not exited normally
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

// The hook-client mode in a fresh test program, started by runHookClient():
// its standard input, output and error wait at descriptors 3, 4 and 5, so
// that what GoogleTest prints first goes elsewhere. An ordinary run skips it.
TEST(AgentHookClientChild, Runs)
{
    const char* kind = std::getenv("HALVEX_HOOK_CLIENT_KIND");
    if (kind == nullptr)
        GTEST_SKIP() << "runs only as a child of the AgentHookClient tests";
    for (int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        ::dup2(fd + 3, fd);
    for (int fd : { 3, 4, 5 })
        ::close(fd);
    AgentHookClient::run(kind);
}

// Runs the hook-client mode in a child process with `input` on its standard
// input, as an agent runs the hook. The child starts this test program again
// rather than going on from the fork: a fork of a program with threads (the
// fake app's server, say) may hold a lock that one of them held, and the
// child would wait on it for ever.
ProcessResult runHookClient(const std::string& kind, const std::string& input, bool closeOutput = false)
{
    // Everything the child needs is made before the fork: between the fork
    // and the new program only async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Not this run's shard settings, which could leave the child's test out.
        if (std::string_view(*entry).substr(0, 6) != "GTEST_")
            environment.emplace_back(*entry);
    }
    environment.push_back("HALVEX_HOOK_CLIENT_KIND=" + kind);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=AgentHookClientChild.Runs";
    char* const argv[] = { program.data(), filter.data(), nullptr };

    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // Out of the way of 3, 4 and 5 first, then in place.
        const int moved[] = { ::fcntl(in[0], F_DUPFD_CLOEXEC, 10), ::fcntl(out[1], F_DUPFD_CLOEXEC, 10),
            ::fcntl(err[1], F_DUPFD_CLOEXEC, 10) };
        for (int i = 0; i < 3; ++i)
            ::dup2(moved[i], 3 + i);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(quiet);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (closeOutput)
        ::close(out[0]);
    std::signal(SIGPIPE, SIG_IGN);
    [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    ProcessResult result;
    if (!closeOutput) {
        result.out = drain(out[0]);
        ::close(out[0]);
    }
    result.err = drain(err[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A running app: the agent socket at the place the hook client looks for it.
class FakeApp {
public:
    explicit FakeApp(std::function<std::string(const json&)> answer)
        : m_server(AgentHookClient::socketPath(), [this, answer](std::string request, AgentSocketServer::Reply reply) {
              ++requests;
              json envelope = json::parse(request, nullptr, false);
              {
                  std::lock_guard lock(m_mutex);
                  m_lastRequest = request;
              }
              reply(answer(envelope));
          })
    {
        std::filesystem::create_directories(AgentHookClient::socketPath().parent_path());
        m_server.start();
    }
    std::atomic<int> requests{ 0 };
    json lastRequest()
    {
        std::lock_guard lock(m_mutex);
        return json::parse(m_lastRequest);
    }

private:
    std::mutex m_mutex;
    std::string m_lastRequest;
    AgentSocketServer m_server;
};

const std::string kPayload
    = R"({"hook_event_name":"PreToolUse","session_id":"s1","tool_name":"Bash","tool_input":{"command":"ls /"}})";

// A hook input whose member "a" holds arrays nested so that the whole
// object is `depth` levels deep.
std::string nestedInput(size_t depth)
{
    return "{\"hook_event_name\":\"Stop\",\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

} // namespace

TEST(AgentHookClient, KindFromTheCommandLine)
{
    struct Case {
        std::vector<const char*> argv;
        std::optional<std::string> kind;
    };
    const std::vector<Case> cases{
        { { "/usr/bin/orvane" }, std::nullopt },
        { { "/usr/bin/orvane", "--agent-hook", "codex" }, "codex" },
        { { "/usr/bin/orvane", "-v", "--agent-hook", "codex", "--agent-hook", "claude" }, "codex" },
        { { "/usr/bin/orvane", "--agent-hook" }, "claude" },
        { { "/usr/bin/orvane", "--agent-hook", "other" }, "other" },
        { { "--agent-hook", "codex" }, "codex" }, // the program path counts too
        { { "/usr/bin/orvane", "--agent-hook=codex" }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentHookClient::hookKind(static_cast<int>(c.argv.size()), c.argv.data()), c.kind);
}

TEST(AgentHookClient, SocketUnderTheDataFolder)
{
    test::TempHome home;
    EXPECT_EQ(AgentHookClient::socketPath(), home.path() / "data" / "Orvane" / "agents.sock");
}

TEST(AgentHookClient, EnvelopeCarriesThePayloadUnchanged)
{
    const auto line = AgentHookClient::envelope("codex", kPayload, { "gnome-terminal-server", "" });
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find('\n'), std::string::npos);
    const json envelope = json::parse(*line);
    EXPECT_EQ(envelope,
        json({ { "agent", "codex" }, { "payload", json::parse(kPayload) }, { "terminal", "gnome-terminal-server" },
            { "termProgram", "" } }));

    for (const char* input : { "", "[1,2]", "\"text\"", "not json", "{\"a\":" })
        EXPECT_EQ(AgentHookClient::envelope("claude", input, {}), std::nullopt) << input;
}

TEST(AgentHookClient, EnvelopeRefusesInputNestedTooDeep)
{
    const auto deepest = AgentHookClient::envelope("claude", nestedInput(AgentHookClient::maxPayloadDepth), {});
    ASSERT_TRUE(deepest);
    EXPECT_EQ(json::parse(*deepest)["payload"], json::parse(nestedInput(AgentHookClient::maxPayloadDepth)));
    EXPECT_EQ(AgentHookClient::envelope("claude", nestedInput(AgentHookClient::maxPayloadDepth + 1), {}), std::nullopt);
    // Brackets inside a string nest nothing.
    const std::string quoted = R"({"prompt":")" + std::string(100'000, '[') + R"("})";
    EXPECT_TRUE(AgentHookClient::envelope("claude", quoted, {}));
}

TEST(AgentHookClient, WaitsLongOnlyForPermissionRequests)
{
    EXPECT_EQ(AgentHookClient::replyWait(json{ { "hook_event_name", "PermissionRequest" } }), 300s);
    EXPECT_EQ(AgentHookClient::replyWait(json{ { "hookEventName", "PermissionRequest" } }), 3s);
    EXPECT_EQ(AgentHookClient::replyWait(json{ { "hook_event_name", 7 } }), 3s);
    EXPECT_EQ(AgentHookClient::replyWait(json{ { "hook_event_name", "Stop" } }), 3s);
}

TEST(AgentHookClient, OutputOfAReply)
{
    EXPECT_EQ(AgentHookClient::output(R"({"stdout":"{\"decision\":\"block\"}"})"), R"({"decision":"block"})");
    EXPECT_EQ(AgentHookClient::output(R"({"stdout":""})"), "");
    EXPECT_EQ(AgentHookClient::output(R"({"other":"x"})"), "");
    EXPECT_EQ(AgentHookClient::output(R"({"stdout":5})"), "");
    EXPECT_EQ(AgentHookClient::output(R"(["stdout"])"), "");
    EXPECT_EQ(AgentHookClient::output("{}"), "");
    EXPECT_EQ(AgentHookClient::output("garbage"), "");
}

TEST(AgentHookClient, TerminalComesFromTermProgram)
{
    test::ScopedEnvironment environment;
    environment.set("TERM_PROGRAM", "vscode");
    const auto terminal = AgentHookClient::currentTerminal();
    EXPECT_EQ(terminal.terminal, "vscode");
    EXPECT_EQ(terminal.termProgram, "vscode");
    environment.unset("TERM_PROGRAM");
    EXPECT_EQ(AgentHookClient::currentTerminal().termProgram, "");
}

TEST(AgentHookClient, TerminalIsTheProgramRunningTheTerminalSession)
{
    // This test process plays the terminal emulator: a child opens a session
    // on a new pseudo-terminal (as a shell would), and the hook runs below it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slavePath = ::ptsname(master);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t shell = ::fork();
    if (shell == 0) {
        ::setsid();
        const int slave = ::open(slavePath.c_str(), O_RDWR);
        if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
            ::_exit(1);
        const pid_t hook = ::fork();
        if (hook == 0) {
            ::unsetenv("TERM_PROGRAM");
            const AgentHookClient::Terminal terminal = AgentHookClient::currentTerminal();
            [[maybe_unused]] const ssize_t n = ::write(result[1], terminal.terminal.data(), terminal.terminal.size());
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(hook, &status, 0);
        ::_exit(0);
    }
    ::close(result[1]);
    const std::string found = drain(result[0]);
    ::close(result[0]);
    int status = 0;
    ::waitpid(shell, &status, 0);
    ::close(master);
    EXPECT_EQ(found, std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

TEST(AgentHookClient, ProcessWithoutAppExitsQuietly)
{
    test::TempHome home;
    for (const std::string& input : { kPayload, std::string(), std::string("[1]"), std::string("nonsense") }) {
        const ProcessResult result = runHookClient("claude", input);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

TEST(AgentHookClient, ProcessPrintsTheAnswerExactly)
{
    test::TempHome home;
    const std::string printed
        = "{\"hookSpecificOutput\":{\"decision\":{\"behavior\":\"allow\"},\"hookEventName\":\"PermissionRequest\"}}";
    FakeApp app([&](const json& envelope) {
        if (envelope.value("agent", "") == "codex")
            return json({ { "stdout", printed } }).dump();
        return json({ { "stdout", "" } }).dump();
    });

    ProcessResult result = runHookClient("codex", kPayload);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, printed); // no line feed added
    EXPECT_EQ(result.err, "");
    const json envelope = app.lastRequest();
    EXPECT_EQ(envelope["agent"], "codex");
    EXPECT_EQ(envelope["payload"], json::parse(kPayload));
    EXPECT_TRUE(envelope["terminal"].is_string());
    EXPECT_TRUE(envelope["termProgram"].is_string());

    // An empty "stdout" prints nothing; any kind text is passed on unchecked.
    result = runHookClient("somebody", kPayload);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(app.lastRequest()["agent"], "somebody");

    // Input that is not an object is never sent.
    const int before = app.requests;
    result = runHookClient("codex", "[]");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(app.requests, before);

    // A closed standard output does not end the client with a signal.
    result = runHookClient("codex", kPayload, true);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

TEST(AgentHookClient, ProcessWithInputNestedVeryDeepExitsQuietly)
{
    test::TempHome home;
    FakeApp app([](const json&) { return json({ { "stdout", "answered" } }).dump(); });
    const ProcessResult result = runHookClient("claude", nestedInput(100'000));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(app.requests, 0);
}

TEST(AgentHookClient, RespondWithoutSocketDoesNotAskForTheTerminal)
{
    test::TempHome home;
    int asked = 0;
    const auto terminal = [&] {
        ++asked;
        return AgentHookClient::Terminal{};
    };
    EXPECT_EQ(AgentHookClient::respond("claude", "[]", terminal, AgentHookClient::socketPath()), "");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(AgentHookClient::respond("claude", kPayload, terminal, AgentHookClient::socketPath()), "");
    EXPECT_EQ(asked, 1);
}
