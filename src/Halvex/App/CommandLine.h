#pragma once

#include <optional>
#include <string>

namespace halvex::CommandLine {

// The agent kind when the arguments ask for the hook client: the argument
// after the first "--agent-hook" ("claude" when it is the last argument);
// none when "--agent-hook" is absent. argv[0] is scanned too.
std::optional<std::string> agentHookKind(int argc, const char* const* argv);

} // namespace halvex::CommandLine
