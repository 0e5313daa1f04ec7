/*
 * Builds the texts that hooks hand back to a coding agent. Three of the functions assemble a JSON
 * object and pass it through one shared writer, which yields an empty string on failure instead of
 * throwing; the fourth produces plain text.
 */
#include "HalvexCore/Agents/AgentHookOutput.h"

#include <nlohmann/json.hpp>

namespace halvex::AgentHookOutput {

namespace {

using nlohmann::json;

// Compact, keys in sorted order, "/" as itself; empty when it cannot be written.
QString written(const json& value)
{
    // dump() throws when a string is not valid UTF-8, and the exception must not reach the
    // callers.
    try {
        return QString::fromStdString(value.dump());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

QString permission(bool allow, const std::optional<QString>& message)
{
    // The message is added only to a denial; one passed along with `allow` is ignored.
    json decision = { { "behavior", allow ? "allow" : "deny" } };
    if (!allow)
        decision["message"]
            = message.value_or(QStringLiteral("The user said no from Orvane. Carry on without it.")).toStdString();
    return written({ { "hookSpecificOutput",
        { { "decision", std::move(decision) }, { "hookEventName", "PermissionRequest" } } } });
}

QString context(const QString& event, const QString& text)
{
    return written({ { "hookSpecificOutput",
        { { "additionalContext", text.toStdString() }, { "hookEventName", event.toStdString() } } } });
}

QString continueWith(const QString& reason)
{
    return written({ { "decision", "block" }, { "reason", reason.toStdString() } });
}

// For the messages "a" and "b" the heading says "these messages" and is followed by two bulleted
// lines, with no line break after the last. An empty list also takes the plural and ends after the
// heading.
QString userMessages(const QStringList& messages)
{
    QString text = QStringLiteral("The user sent you ");
    text += messages.size() == 1 ? QStringLiteral("this message") : QStringLiteral("these messages");
    text += QStringLiteral(" from Orvane while you were working. ");
    text += QStringLiteral("Take it into account now:\n");
    QStringList bulleted;
    bulleted.reserve(messages.size());
    for (const QString& message : messages)
        bulleted.append(QStringLiteral("\u2022 ") + message);
    text += bulleted.join(u'\n');
    return text;
}

} // namespace halvex::AgentHookOutput
