/*
 * Maps each agent kind to its wire word and its display name, and wire words back to kinds.
 */
#include "HalvexCore/Agents/AgentKind.h"

namespace halvex::AgentKinds {

std::string_view rawValue(AgentKind kind)
{
    switch (kind) {
    case AgentKind::claude:
        return "claude";
    case AgentKind::codex:
        return "codex";
    }
    // Reached only by a value outside the enumerators, which then reads as "claude".
    return "claude";
}

std::optional<AgentKind> fromRawValue(std::string_view raw)
{
    // Searching through rawValue() keeps both directions in agreement; a new kind must also be
    // added to `allCases` to be found.
    for (AgentKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString displayName(AgentKind kind)
{
    switch (kind) {
    case AgentKind::claude:
        return QStringLiteral("Claude Code");
    case AgentKind::codex:
        return QStringLiteral("Codex");
    }
    return {};
}

} // namespace halvex::AgentKinds
