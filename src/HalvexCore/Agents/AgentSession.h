#pragma once

#include "HalvexCore/Agents/AgentEvent.h"
#include "HalvexCore/Agents/AgentKind.h"
#include "HalvexCore/Foundation/Date.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace halvex {

// What the notch knows about one conversation of a coding agent.
struct AgentSession {
    enum class Status { idle, working, waiting, done };

    QString id;
    AgentKind kind = AgentKind::claude;
    QString cwd;
    std::optional<QString> prompt;
    Status status = Status::idle;
    std::optional<QString> step; // "Thinking", a tool summary, or "Asking: " and a summary
    std::optional<Date> stepStartedAt;
    QStringList steps; // tool summaries since the last prompt, oldest first, at most maxSteps (shared on copy)
    std::optional<QString> plan;
    std::int64_t linesAdded = 0;
    std::int64_t linesRemoved = 0;
    std::optional<std::int64_t> tokens;
    std::optional<std::int64_t> contextWindow;
    std::optional<QString> answer;
    std::optional<QString> transcriptPath;
    Date updatedAt;

    static constexpr qsizetype maxSteps = 40;

    AgentSession() = default;
    AgentSession(QString id, AgentKind kind, QString cwd, Date now);

    // The project folder's name, or the agent's name when the folder is unknown.
    QString project() const;

    // "idle", "working", "waiting" or "done".
    static std::string_view rawValue(Status status);
    static std::optional<Status> statusFromRawValue(std::string_view raw);

    friend bool operator==(const AgentSession&, const AgentSession&) = default;
};

// Sessions by session id.
using AgentSessionTable = std::map<QString, AgentSession>;

namespace AgentSessionReducer {

// Folds one event into the table: creates, updates or (on "SessionEnd") removes its session.
void apply(const AgentEvent& event, AgentSessionTable& sessions, Date now);

} // namespace AgentSessionReducer

} // namespace halvex
