#pragma once

// The hook client: what `orvane --agent-hook <kind>` does when a coding agent
// runs it for a hook event. It forwards the event to the running app over the
// agent socket and prints the app's answer. It uses only the C++ library,
// nlohmann-json and POSIX, so starting it loads no Qt.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvex::AgentHookClient {

// The agent socket: <data folder>/agents.sock.
std::filesystem::path socketPath();

// The kind a command line asks the hook client for: the argument after the
// first "--agent-hook" (the program path included in the search), or "claude"
// when it is the last argument. Nothing when no argument is "--agent-hook".
std::optional<std::string> hookKind(int argc, const char* const* argv);

// Who ran the hook, as sent with every event.
struct Terminal {
    // TERM_PROGRAM, else the program name of the terminal emulator among the
    // hook's ancestor processes, else empty: the application to bring forward.
    std::string terminal;
    // TERM_PROGRAM, or empty.
    std::string termProgram;
};

// The terminal of this process.
Terminal currentTerminal();

// Hook input nested deeper than this (arrays and objects) is not sent.
inline constexpr std::size_t maxPayloadDepth = 512;

// The request line for the hook's standard input: {"agent", "payload",
// "terminal", "termProgram"} written compactly. Nothing when the input is
// not a JSON object, is nested deeper than maxPayloadDepth, or the request
// cannot be written.
std::optional<std::string> envelope(std::string_view kind, std::string_view input, const Terminal& terminal);

// How long to wait for the reply to a payload: 300 s for a permission
// request, else 3 s.
std::chrono::seconds replyWait(const nlohmann::json& payload);

// What to print for a reply line: its "stdout" text, or nothing.
std::string output(std::string_view reply);

// The whole exchange for one hook input against the socket at `socket`:
// the bytes to print (empty when there is nothing to print). `terminal` is
// asked only for an input worth sending.
std::string respond(std::string_view kind, std::string_view input, const std::function<Terminal()>& terminal,
    const std::filesystem::path& socket);

// The hook-client mode: reads standard input to its end, answers, prints the
// answer and ends the process with status 0, writing nothing to standard error.
[[noreturn]] void run(std::string_view kind);

} // namespace halvex::AgentHookClient
