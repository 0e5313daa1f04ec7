#pragma once

#include "HalvexCore/Agents/AgentKind.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace halvex::AgentHookConfig {

// The command-line switch of the hook client, and the sign of an own entry in
// an agent's configuration.
inline constexpr std::string_view marker = "--agent-hook";

// One hook event registered for an agent.
struct Event {
    std::string name;
    std::optional<std::string> matcher;
    int timeout = 5; // seconds, written into the entry

    friend bool operator==(const Event&, const Event&) = default;
};

// A configuration document whose top level is not a JSON object.
class ConfigError : public std::runtime_error {
public:
    enum class Code { notAJSONObject };
    explicit ConfigError(Code code) : std::runtime_error("not a JSON object"), m_code(code) { }
    Code code() const { return m_code; }

private:
    Code m_code;
};

// The reader's error for a document that is JSON but neither an object nor an
// array at the top level. Syntax errors come as nlohmann::json::parse_error.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The events registered for a kind, in the order they are written.
const std::vector<Event>& events(AgentKind kind);

// The shell command line an agent runs for each hook: the single-quoted path
// of the executable, then "--agent-hook" and the kind's raw value.
std::string command(std::string_view executable, AgentKind kind);

// The configuration document's bytes (none: no file) with exactly one own
// group per registered event of `kind`, the last of its list; every other
// member is carried over, numbers as they were written. Throws ConfigError,
// ReadError, AgentConfigJson's errors (a document nested more than 512 levels
// deep) or the JSON library's exceptions.
std::string install(const std::optional<std::string>& document, const std::string& command, AgentKind kind);

// The document's bytes without any own entry. Throws like install().
std::string uninstall(const std::optional<std::string>& document);

// Whether the document holds at least one own entry; never throws.
bool isInstalled(const std::optional<std::string>& document);

// The document object without own entries, emptied groups and events, and an
// emptied "hooks" member.
nlohmann::json stripped(nlohmann::json document);

// The agent's configuration file: ~/.claude/settings.json or ~/.codex/hooks.json.
std::filesystem::path configPath(AgentKind kind);

// The one-time copy of a configuration file: the path with ".orvane-backup" appended.
std::filesystem::path backupPath(const std::filesystem::path& file);

// Whether the configuration file exists and is read-only (its owner may not
// write it): connecting and disconnecting then leave it alone.
bool isReadOnly(const std::filesystem::path& file);

// Connects an agent in its configuration file: creates the file's folder,
// keeps a one-time backup of an existing file, installs the own hooks and
// replaces the file atomically (keeping its permissions, through a symbolic
// link to its target). Returns false, with the file as it was, on any failure,
// and for a file made read-only.
bool installInFile(const std::filesystem::path& file, const std::string& command, AgentKind kind);

// Disconnects: as installInFile(), removing the own hooks.
bool uninstallFromFile(const std::filesystem::path& file);

} // namespace halvex::AgentHookConfig
