/*
 * Looks through the arguments for the hook-client switch, skipping null entries; a null right
 * after the switch counts as no kind given.
 */
#include "Halvex/App/CommandLine.h"

#include <string_view>

namespace halvex::CommandLine {

std::optional<std::string> agentHookKind(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--agent-hook")
            return i + 1 < argc && argv[i + 1] ? std::string(argv[i + 1]) : std::string("claude");
    }
    return std::nullopt;
}

} // namespace halvex::CommandLine
