#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace halvex::AgentHookOutput {

// What a hook prints to answer a permission request: allow, or deny with a
// message (a default one when none is given). JSON, compact, keys sorted.
QString permission(bool allow, const std::optional<QString>& message = std::nullopt);

// Extra context for the agent after the event `event`.
QString context(const QString& event, const QString& text);

// Tells the agent to go on working with `reason` instead of stopping.
QString continueWith(const QString& reason);

// The plain-text wording that hands the user's queued messages to an agent.
QString userMessages(const QStringList& messages);

} // namespace halvex::AgentHookOutput
