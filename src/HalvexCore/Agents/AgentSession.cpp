/*
 * Folds agent events into a table of sessions, and gives a session its short folder name and its
 * status as text. The reducer finds or creates the session, refreshes the fields that events of
 * different names may carry, then picks the new status and step by event name. The time comes in
 * as an argument, so the same table, event and time give the same result.
 */
#include "HalvexCore/Agents/AgentSession.h"

#include <array>

namespace halvex {

AgentSession::AgentSession(QString id, AgentKind kind, QString cwd, Date now)
    : id(std::move(id)), kind(kind), cwd(std::move(cwd)), updatedAt(now)
{
}

QString AgentSession::project() const
{
    if (cwd.isEmpty())
        return AgentKinds::displayName(kind);
    // Trailing slashes are skipped first. For "/srv/app/" end drops from 9 to 8, the slash before
    // it is at 4, and mid(5, 3) gives "app". Without a slash lastIndexOf gives -1, so the whole
    // name is taken.
    qsizetype end = cwd.size();
    while (end > 0 && cwd[end - 1] == u'/')
        --end;
    if (end == 0)
        return QStringLiteral("/");
    const qsizetype slash = cwd.lastIndexOf(u'/', end - 1);
    return cwd.mid(slash + 1, end - slash - 1);
}

namespace {
constexpr std::array<std::pair<AgentSession::Status, std::string_view>, 4> statusNames{ {
    { AgentSession::Status::idle, "idle" },
    { AgentSession::Status::working, "working" },
    { AgentSession::Status::waiting, "waiting" },
    { AgentSession::Status::done, "done" },
} };
} // namespace

std::string_view AgentSession::rawValue(Status status)
{
    for (const auto& [value, name] : statusNames) {
        if (value == status)
            return name;
    }
    // Reached only by a value outside the enum.
    return "idle";
}

std::optional<AgentSession::Status> AgentSession::statusFromRawValue(std::string_view raw)
{
    for (const auto& [value, name] : statusNames) {
        if (name == raw)
            return value;
    }
    return std::nullopt;
}

namespace AgentSessionReducer {

void apply(const AgentEvent& event, AgentSessionTable& sessions, Date now)
{
    using Status = AgentSession::Status;
    if (event.name == QLatin1String("SessionEnd")) {
        sessions.erase(event.sessionID);
        return;
    }
    auto it = sessions.find(event.sessionID);
    // An event of any name but "SessionEnd" creates an unknown session, so one whose first events
    // were missed still appears.
    if (it == sessions.end())
        it = sessions.emplace(event.sessionID, AgentSession(event.sessionID, event.kind, event.cwd, now)).first;
    AgentSession& session = it->second;
    // An event without a folder keeps the one already known.
    if (!event.cwd.isEmpty())
        session.cwd = event.cwd;
    if (event.transcriptPath)
        session.transcriptPath = event.transcriptPath;
    session.updatedAt = now;

    if (event.name == QLatin1String("UserPromptSubmit")) {
        session.status = Status::working;
        session.step = QStringLiteral("Thinking");
        session.stepStartedAt = now;
        // A prompt begins a new turn, so what the last one gathered goes; tokens and contextWindow
        // stay.
        session.steps.clear();
        session.plan.reset();
        session.linesAdded = 0;
        session.linesRemoved = 0;
        session.prompt = event.prompt;
        session.answer.reset();
    } else if (event.name == QLatin1String("PreToolUse")) {
        session.status = Status::working;
        session.step = event.toolSummary;
        session.stepStartedAt = now;
        if (event.toolSummary) {
            session.steps.push_back(*event.toolSummary);
            // With 41 entries the oldest one is removed, which leaves 40.
            if (session.steps.size() > AgentSession::maxSteps)
                session.steps.remove(0, session.steps.size() - AgentSession::maxSteps);
        }
        if (event.planProgress)
            session.plan = event.planProgress;
    } else if (event.name == QLatin1String("PostToolUse")) {
        // A tool that finishes while a permission question is open must not hide the question. The
        // next prompt, "PreToolUse" or "Stop" ends the waiting.
        if (session.status != Status::waiting)
            session.status = Status::working;
        session.linesAdded += event.linesAdded;
        session.linesRemoved += event.linesRemoved;
    } else if (event.name == QLatin1String("PermissionRequest")) {
        session.status = Status::waiting;
        if (event.toolSummary)
            session.step = QStringLiteral("Asking: ") + *event.toolSummary;
        else
            session.step.reset();
    } else if (event.name == QLatin1String("Stop")) {
        // Steps, plan and line counts stay readable until the next prompt clears them.
        session.status = Status::done;
        session.step.reset();
        session.stepStartedAt.reset();
        if (event.lastAssistantMessage && !event.lastAssistantMessage->isEmpty())
            session.answer = event.lastAssistantMessage;
    }
}

} // namespace AgentSessionReducer

} // namespace halvex
