#include "HalvexCore/Agents/AgentHookClient.h"

#include "HalvexCore/Agents/AgentSocketClient.h"
#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace halvex::AgentHookClient {

using nlohmann::json;

namespace {

constexpr std::string_view marker = "--agent-hook";

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct ProcessInfo {
    std::string name;
    pid_t parent = 0;
    long long terminal = 0; // the controlling terminal's device number, 0 for none
};

// The name, parent and controlling terminal of a process, from /proc.
std::optional<ProcessInfo> processInfo(pid_t pid)
{
    const FileIO::ReadResult read = FileIO::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (read.status != FileIO::ReadStatus::ok || read.bytes.empty())
        return std::nullopt;
    const std::string& stat = read.bytes;
    // "pid (comm) state ppid pgrp session tty_nr ..."; comm may hold blanks and parentheses.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ProcessInfo info;
    info.name = stat.substr(open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    int group = 0;
    int session = 0;
    long long terminal = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d %lld", &state, &parent, &group, &session, &terminal) != 5)
        return std::nullopt;
    info.parent = parent;
    info.terminal = terminal;
    return info;
}

// The file name of a process's executable, which is not cut to 15 bytes as
// the kernel's name for it is; `fallback` when it cannot be read.
std::string programName(pid_t pid, const std::string& fallback)
{
    char exe[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0)
        return fallback;
    std::string_view path(exe, static_cast<size_t>(n));
    if (path.ends_with(" (deleted)"))
        path.remove_suffix(10);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 >= path.size())
        return fallback;
    return std::string(path.substr(slash + 1));
}

// The terminal emulator that runs the hook's terminal session: walking up
// from the parent, the first process outside the controlling terminal that
// the nearest ancestors share.
std::string terminalEmulator()
{
    long long sessionTerminal = 0;
    pid_t pid = ::getppid();
    for (int hops = 0; hops < 64 && pid > 1; ++hops) {
        const std::optional<ProcessInfo> info = processInfo(pid);
        if (!info)
            return {};
        if (sessionTerminal == 0)
            sessionTerminal = info->terminal;
        else if (info->terminal != sessionTerminal)
            return programName(pid, info->name);
        pid = info->parent;
    }
    return {};
}

// Thrown while parsing input nested deeper than maxPayloadDepth.
struct TooDeep { };

// The hook input when it is a JSON object nested at most maxPayloadDepth
// levels deep. The library writes a document recursively, so deeper input
// would exhaust the stack when the envelope is written.
std::optional<json> parsePayload(std::string_view input)
{
    // `depth` counts the containers already open around the one starting.
    const json::parser_callback_t bound = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= static_cast<int>(maxPayloadDepth))
            throw TooDeep();
        return true;
    };
    try {
        json payload = json::parse(input.begin(), input.end(), bound);
        if (payload.is_object())
            return payload;
    } catch (const TooDeep&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> envelopeOf(std::string_view kind, json payload, const Terminal& terminal)
{
    try {
        json request = json::object();
        request["agent"] = std::string(kind);
        request["payload"] = std::move(payload);
        request["terminal"] = terminal.terminal;
        request["termProgram"] = terminal.termProgram;
        return request.dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::filesystem::path socketPath()
{
    return Paths::dataFolder() / "agents.sock";
}

std::optional<std::string> hookKind(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && marker == argv[i])
            return std::string(i + 1 < argc && argv[i + 1] ? argv[i + 1] : "claude");
    }
    return std::nullopt;
}

Terminal currentTerminal()
{
    Terminal result;
    result.termProgram = environmentValue("TERM_PROGRAM");
    result.terminal = result.termProgram.empty() ? terminalEmulator() : result.termProgram;
    return result;
}

std::chrono::seconds replyWait(const json& payload)
{
    const auto name = payload.find("hook_event_name");
    if (name != payload.end() && name->is_string() && name->get_ref<const std::string&>() == "PermissionRequest")
        return std::chrono::seconds(300);
    return std::chrono::seconds(3);
}

std::optional<std::string> envelope(std::string_view kind, std::string_view input, const Terminal& terminal)
{
    std::optional<json> payload = parsePayload(input);
    if (!payload)
        return std::nullopt;
    return envelopeOf(kind, std::move(*payload), terminal);
}

std::string output(std::string_view reply)
{
    try {
        const json object = json::parse(reply.begin(), reply.end());
        if (!object.is_object())
            return {};
        const auto text = object.find("stdout");
        if (text == object.end() || !text->is_string())
            return {};
        return text->get<std::string>();
    } catch (const std::exception&) {
        return {};
    }
}

std::string respond(std::string_view kind, std::string_view input, const std::function<Terminal()>& terminal,
    const std::filesystem::path& socket)
{
    std::optional<json> payload = parsePayload(input);
    if (!payload)
        return {};
    const std::chrono::seconds wait = replyWait(*payload);
    const std::optional<std::string> request = envelopeOf(kind, std::move(*payload), terminal());
    if (!request)
        return {};
    const std::optional<std::string> reply = AgentSocketClient::send(*request, socket.native(), wait);
    if (!reply)
        return {};
    return output(*reply);
}

void run(std::string_view kind)
{
    // A closed standard output must not end the process with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        std::string input;
        FileIO::readAll(STDIN_FILENO, input); // what came before a failed read is still the input
        const std::string printed = respond(kind, input, currentTerminal, socketPath());
        if (!printed.empty())
            FileIO::writeAll(STDOUT_FILENO, printed);
    } catch (...) {
        // Nothing may reach the agent but the answer.
    }
    ::_exit(0);
}

} // namespace halvex::AgentHookClient
