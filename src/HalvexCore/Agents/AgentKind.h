#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace halvex {

// The coding agents Orvane connects to. The raw value is the word after
// "--agent-hook" on a hook command line and the "agent" of a hook request.
enum class AgentKind { claude, codex };

namespace AgentKinds {

// Every kind, in display order.
inline constexpr std::array<AgentKind, 2> allCases{ AgentKind::claude, AgentKind::codex };

// "claude" or "codex".
std::string_view rawValue(AgentKind kind);
// The kind of a raw value; exact and case-sensitive, nothing for any other text.
std::optional<AgentKind> fromRawValue(std::string_view raw);
// "Claude Code" or "Codex".
QString displayName(AgentKind kind);

} // namespace AgentKinds

} // namespace halvex
