#pragma once

#include "HalvexCore/Agents/AgentKind.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace halvex {

// One hook event of a coding agent, read from the JSON payload the agent
// wrote to the hook's standard input. Keys count only with a value of the
// expected JSON type; anything else reads as missing.
struct AgentEvent {
    AgentKind kind = AgentKind::claude;
    QString name;
    QString sessionID;
    QString cwd;
    std::optional<QString> transcriptPath;
    std::optional<QString> prompt;
    std::optional<QString> toolName;
    std::optional<QString> toolSummary;
    std::optional<QString> toolDetail;
    std::optional<QString> ruleKey;
    std::int64_t linesAdded = 0;
    std::int64_t linesRemoved = 0;
    std::optional<QString> planProgress;
    std::optional<QString> lastAssistantMessage;
    std::optional<QString> message;

    AgentEvent() = default;
    AgentEvent(AgentKind kind, QString name, QString sessionID, QString cwd);

    // The event of a payload object; nothing when it carries no event name.
    static std::optional<AgentEvent> parse(const nlohmann::json& payload, AgentKind kind);

    friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

// How a tool call reads in the notch.
namespace AgentToolText {

// One line about the call: "Running npm test", "Editing main.cpp", ...
QString summary(const QString& tool, const nlohmann::json& input);
// What a permission question shows in full: the command, the file or the web address.
std::optional<QString> detail(const QString& tool, const nlohmann::json& input);
// For plan updates, the step being worked on: "2 of 5".
std::optional<QString> planProgress(const QString& tool, const nlohmann::json& input);
// The command of a shell call.
std::optional<QString> shell(const nlohmann::json& input);
// The file name (last path component) of a call.
std::optional<QString> file(const nlohmann::json& input);

// The text on one line, without blanks at its ends, cut to at most `length`
// user-perceived characters (the last one then "…").
QString clipped(QString text, int length);

// Characters of a command in its summary.
inline constexpr int commandLength = 70;

} // namespace AgentToolText

// The key under which an "Always" answer is remembered for a project folder.
namespace AgentPermissionRule {

// Nothing when the call may only be allowed once: a shell command that chains,
// pipes, redirects, substitutes, runs in the background or holds a control
// character.
std::optional<QString> key(const QString& tool, const nlohmann::json& input);

} // namespace AgentPermissionRule

// Lines a tool call adds and removes.
namespace AgentLineDelta {

struct Delta {
    std::int64_t added = 0;
    std::int64_t removed = 0;
    friend bool operator==(const Delta&, const Delta&) = default;
};

Delta of(const QString& tool, const nlohmann::json& input);
// Lines that differ between two texts, after their common first and last lines.
Delta diff(const QString& oldText, const QString& newText);
// The "+" and "-" lines of a patch, without its file headers.
Delta patch(const QString& text);

} // namespace AgentLineDelta

} // namespace halvex
