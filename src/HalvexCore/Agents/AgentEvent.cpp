/*
 * Turns a hook payload into an AgentEvent. parse() copies the plain fields and, when a tool is
 * named, derives from its name and input the summary, the detail, the permission key, the plan
 * progress and the line counts. The small predicates at the top group tool names that mean the
 * same kind of call, so that the text and permission functions treat them alike. shell() serves
 * both what is displayed and what is remembered. The only state kept between calls besides a
 * constant empty object is a text iterator per thread, used by clipped().
 */
#include "HalvexCore/Agents/AgentEvent.h"

#include "HalvexCore/Agents/AgentJson.h"

#include <QStringList>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace halvex {

namespace {

using nlohmann::json;

// Exact, case-sensitive comparison: "bash" is not "Bash".
bool isOneOf(const QString& tool, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return tool == QLatin1String(name); });
}

// Calls of these tools share the "Bash:" prefix in their permission keys, so an answer remembered
// for one applies to the others.
bool isShellTool(const QString& tool)
{
    return isOneOf(tool, { "Bash", "shell", "exec_command", "local_shell" });
}

bool isEditTool(const QString& tool)
{
    return isOneOf(tool, { "Edit", "MultiEdit", "Write", "NotebookEdit" });
}

bool isSearchTool(const QString& tool)
{
    return isOneOf(tool, { "Grep", "Glob" });
}

bool isWebTool(const QString& tool)
{
    return isOneOf(tool, { "WebFetch", "WebSearch", "web_search" });
}

bool isHelperAgentTool(const QString& tool)
{
    return isOneOf(tool, { "Task", "Agent" });
}

bool isPlanTool(const QString& tool)
{
    return isOneOf(tool, { "TodoWrite", "update_plan" });
}

// The part after the last slash, trailing slashes ignored; "/" for a path of
// slashes only.
QString lastPathComponent(const QString& path)
{
    if (path.isEmpty())
        return path;
    // "/a/b//" ends at 4 once its trailing slashes are dropped, the last slash before that is at
    // 2, and the result is "b". Without a slash lastIndexOf gives -1 and the text starts at 0.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// A tab or any Unicode space separator, such as the no-break space. Line feeds do not count, so
// trimming leaves them in place, where AgentPermissionRule::key() still finds them.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Lines split at every line feed, empty ones kept; the empty text has none.
QStringList linesOf(const QString& text)
{
    if (text.isEmpty())
        return {};
    // A final line feed yields one more, empty line: "a\n" has two.
    return text.split(u'\n', Qt::KeepEmptyParts);
}

icu::BreakIterator* characterIterator()
{
    // Kept per thread because an iterator holds the text and position it works on. A failed
    // creation is remembered as null for the rest of the thread, and clipped() then cuts without
    // it.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            created.reset();
        return created;
    }();
    return iterator.get();
}

} // namespace

AgentEvent::AgentEvent(AgentKind kind, QString name, QString sessionID, QString cwd)
    : kind(kind), name(std::move(name)), sessionID(std::move(sessionID)), cwd(std::move(cwd))
{
}

std::optional<AgentEvent> AgentEvent::parse(const json& payload, AgentKind kind)
{
    // Both spellings of the key are accepted, the one with underscores first; the session id below
    // is read the same way.
    std::optional<QString> name = AgentJson::qtext(payload, "hook_event_name");
    if (!name)
        name = AgentJson::qtext(payload, "hookEventName");
    if (!name)
        return std::nullopt;
    std::optional<QString> session = AgentJson::qtext(payload, "session_id");
    if (!session)
        session = AgentJson::qtext(payload, "sessionId");

    // Events without a session id all get the id "unknown".
    AgentEvent event(
        kind, *name, session.value_or(QStringLiteral("unknown")), AgentJson::qtext(payload, "cwd").value_or(QString()));
    event.transcriptPath = AgentJson::qtext(payload, "transcript_path");
    event.prompt = AgentJson::qtext(payload, "prompt");
    event.message = AgentJson::qtext(payload, "message");
    event.lastAssistantMessage = AgentJson::qtext(payload, "last_assistant_message");

    if (std::optional<QString> tool = AgentJson::qtext(payload, "tool_name")) {
        const json* given = AgentJson::object(payload, "tool_input");
        // Stands in for a missing tool_input, so that the functions below find no keys and use
        // their general wording, such as "Running a command".
        static const json empty = json::object();
        const json& input = given ? *given : empty;
        event.toolName = tool;
        event.toolSummary = AgentToolText::summary(*tool, input);
        event.toolDetail = AgentToolText::detail(*tool, input);
        event.ruleKey = AgentPermissionRule::key(*tool, input);
        event.planProgress = AgentToolText::planProgress(*tool, input);
        // Events of other names leave both counts at 0, so a call reported by several events adds
        // its lines only with this one.
        if (event.name == QLatin1String("PostToolUse")) {
            const AgentLineDelta::Delta delta = AgentLineDelta::of(*tool, input);
            event.linesAdded = delta.added;
            event.linesRemoved = delta.removed;
        }
    }
    return event;
}

namespace AgentToolText {

QString clipped(QString text, int length)
{
    // Done before trimming, so that line feeds at the ends become blanks and are removed too.
    text.replace(u'\n', u' ');
    text = trimmedHorizontally(text);
    if (length < 1 || text.size() <= length)
        return text; // never more characters than UTF-16 units
    icu::BreakIterator* iterator = characterIterator();
    // Without an iterator the cut counts UTF-16 units instead of user-perceived characters.
    if (!iterator)
        return text.left(length - 1) + QChar(0x2026);
    // Wraps the buffer of `text` without copying it; `false` says that no terminating zero is
    // promised. The iterator refers to this string and outlives the call, so both exits below give
    // it another text.
    const icu::UnicodeString unicode(
        false, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    iterator->setText(unicode);
    int32_t cut = 0;
    int characters = 0;
    // With length 4, "abcdef" sets the cut after "abc"; the fifth character proves the text too
    // long, and "abc…" is returned. "abcd" runs out of boundaries first and stays whole. With
    // length 1 the cut stays 0 and only "…" is left.
    for (int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE; boundary = iterator->next()) {
        ++characters;
        if (characters == length - 1)
            cut = boundary;
        if (characters > length) {
            iterator->setText(icu::UnicodeString());
            return text.left(cut) + QChar(0x2026);
        }
    }
    iterator->setText(icu::UnicodeString());
    return text;
}

std::optional<QString> shell(const json& input)
{
    if (std::optional<QString> command = AgentJson::qtext(input, "command"))
        return command;
    if (!input.is_object())
        return std::nullopt;
    // The command may also be an array of words; a single element that is not a string voids it.
    const auto it = input.find("command");
    if (it == input.end() || !it->is_array())
        return std::nullopt;
    QStringList parts;
    for (const json& element : *it) {
        if (!element.is_string())
            return std::nullopt;
        parts.append(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    // Unwraps a shell started with an option: ["/bin/bash", "-lc", "npm test"] gives "npm test",
    // so that the summary and the permission key are about the inner command.
    if (parts.size() >= 3) {
        const QString program = lastPathComponent(parts[0]);
        if ((program == QLatin1String("bash") || program == QLatin1String("sh") || program == QLatin1String("zsh"))
            && parts[1].startsWith(u'-'))
            return parts[2];
    }
    // ["git", "status"] gives "git status". An empty array gives the empty text, for which key()
    // returns nothing.
    return parts.join(u' ');
}

std::optional<QString> file(const json& input)
{
    // The first key holding a text wins, in this order.
    for (const char* key : { "file_path", "path", "notebook_path" }) {
        if (std::optional<QString> path = AgentJson::qtext(input, key))
            return lastPathComponent(*path);
    }
    return std::nullopt;
}

// Commands and search patterns are clipped; file names and the names of unknown tools are put in
// whole.
QString summary(const QString& tool, const json& input)
{
    if (isShellTool(tool))
        return QStringLiteral("Running ") + clipped(shell(input).value_or(QStringLiteral("a command")), commandLength);
    if (isEditTool(tool))
        return QStringLiteral("Editing ") + file(input).value_or(QStringLiteral("a file"));
    if (tool == QLatin1String("apply_patch"))
        return QStringLiteral("Editing files");
    if (tool == QLatin1String("Read"))
        return QStringLiteral("Reading ") + file(input).value_or(QStringLiteral("a file"));
    if (isSearchTool(tool))
        return QStringLiteral("Searching ")
            + clipped(AgentJson::qtext(input, "pattern").value_or(QStringLiteral("the project")), 40);
    if (isWebTool(tool))
        return QStringLiteral("Looking on the web");
    if (isHelperAgentTool(tool))
        return QStringLiteral("Running a helper agent");
    if (isPlanTool(tool))
        return QStringLiteral("Updating its plan");
    return QStringLiteral("Using ") + tool;
}

std::optional<QString> detail(const QString& tool, const json& input)
{
    if (isShellTool(tool))
        return shell(input);
    // Gives the path as the call states it, whereas summary() shows only its last component.
    if (isEditTool(tool) || tool == QLatin1String("Read")) {
        if (std::optional<QString> path = AgentJson::qtext(input, "file_path"))
            return path;
        return AgentJson::qtext(input, "notebook_path");
    }
    if (tool == QLatin1String("WebFetch"))
        return AgentJson::qtext(input, "url");
    return std::nullopt;
}

std::optional<QString> planProgress(const QString& tool, const json& input)
{
    if (!isPlanTool(tool))
        return std::nullopt;
    const json* items = AgentJson::listOfObjects(input, "todos");
    if (!items)
        items = AgentJson::listOfObjects(input, "plan");
    if (!items || items->empty())
        return std::nullopt;
    const qint64 count = static_cast<qint64>(items->size());
    qint64 done = 0;
    for (const json& item : *items) {
        const std::optional<QString> status = AgentJson::qtext(item, "status");
        if (status && status->toLower() == QLatin1String("completed"))
            ++done;
    }
    // The step after the completed ones, capped at the total: 1 of 5 done gives "2 of 5", and 5 of
    // 5 done stays "5 of 5". Completed items count wherever they stand in the list.
    return QString::number(std::min(done + 1, count)) + QStringLiteral(" of ") + QString::number(count);
}

} // namespace AgentToolText

namespace AgentPermissionRule {

std::optional<QString> key(const QString& tool, const json& input)
{
    if (isShellTool(tool)) {
        // A command wrapped in "bash -lc" is already unwrapped here, so the checks and the key
        // apply to the inner command.
        const std::optional<QString> command = AgentToolText::shell(input);
        if (!command)
            return std::nullopt;
        const QString trimmed = trimmedHorizontally(*command);
        if (trimmed.isEmpty())
            return std::nullopt;
        // Plain text search that does not look at quoting: echo "a;b" is refused as well, and the
        // user is then asked each time.
        for (const char* sequence : { "&&", "||", ";", "|", ">", "<", "`", "$(", "\n" }) {
            if (trimmed.contains(QLatin1String(sequence)))
                return std::nullopt;
        }
        // A lone "&" runs what precedes it in the background and goes on with
        // the rest; a control character (a tab, a carriage return, ...) can
        // hide or split a command. Neither may ride on a remembered prefix.
        for (QChar c : trimmed) {
            if (c == u'&' || c.category() == QChar::Other_Control)
                return std::nullopt;
        }
        // The key is made of the first two words: "npm test" and "npm test --watch" both give
        // "Bash:npm test", while "ls" gives "Bash:ls". Repeated blanks make no difference.
        const QStringList pieces = trimmed.split(u' ', Qt::SkipEmptyParts);
        return QStringLiteral("Bash:") + (pieces.size() > 1 ? pieces[0] + u' ' + pieces[1] : pieces[0]);
    }
    // One key for all the edit tools, whatever the file; any other tool is remembered under its
    // own name.
    if (isEditTool(tool))
        return QStringLiteral("Edit");
    return tool;
}

} // namespace AgentPermissionRule

namespace AgentLineDelta {

Delta diff(const QString& oldText, const QString& newText)
{
    const QStringList oldLines = linesOf(oldText);
    const QStringList newLines = linesOf(newText);
    const qsizetype oldCount = oldLines.size();
    const qsizetype newCount = newLines.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && oldLines[prefix] == newLines[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The bounds keep the suffix from reaching into the prefix. From "a\na" to "a" the prefix
    // takes the only new line; counting it again as suffix would make the added count negative.
    if (prefix != oldCount) {
        while (oldCount - 1 - suffix >= prefix && newCount - 1 - suffix >= prefix
            && oldLines[oldCount - 1 - suffix] == newLines[newCount - 1 - suffix])
            ++suffix;
    }
    // From "a\nb\nc" to "a\nx\ny\nc", prefix and suffix are 1 each, which gives 2 added and 1
    // removed. Lines that happen to match inside the changed middle still count.
    return Delta{ newCount - prefix - suffix, oldCount - prefix - suffix };
}

Delta patch(const QString& text)
{
    Delta delta;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Must come before the single-sign tests, or a header such as "+++ b/main.cpp" would count
        // as an added line.
        if (line.startsWith(QLatin1String("+++")) || line.startsWith(QLatin1String("---"))
            || line.startsWith(QLatin1String("***")))
            continue;
        if (line.startsWith(u'+'))
            ++delta.added;
        else if (line.startsWith(u'-'))
            ++delta.removed;
    }
    return delta;
}

Delta of(const QString& tool, const json& input)
{
    // A missing text reads as empty, so an edit with only a new_string counts all its lines as
    // added.
    const auto textOrEmpty
        = [](const json& object, const char* key) { return AgentJson::qtext(object, key).value_or(QString()); };
    if (tool == QLatin1String("Edit"))
        return diff(textOrEmpty(input, "old_string"), textOrEmpty(input, "new_string"));
    if (tool == QLatin1String("MultiEdit")) {
        Delta total;
        if (const json* edits = AgentJson::listOfObjects(input, "edits")) {
            for (const json& edit : *edits) {
                // Each edit is compared on its own and the counts are summed, so a line changed by
                // two edits counts twice.
                const Delta one = diff(textOrEmpty(edit, "old_string"), textOrEmpty(edit, "new_string"));
                total.added += one.added;
                total.removed += one.removed;
            }
        }
        return total;
    }
    // The input holds only the new content, so every line counts as added and none as removed.
    if (tool == QLatin1String("Write"))
        return Delta{ static_cast<std::int64_t>(linesOf(textOrEmpty(input, "content")).size()), 0 };
    // The remaining tools may carry a patch under one of three keys. The first that holds a text
    // is used, even if a later one holds the patch.
    std::optional<QString> text = AgentJson::qtext(input, "patch");
    if (!text)
        text = AgentJson::qtext(input, "input");
    if (!text)
        text = AgentJson::qtext(input, "command");
    const QString patchText = text.value_or(QString());
    // Only text with a patch marker is counted, so an ordinary shell command with lines starting
    // in "-" adds nothing.
    if (patchText.contains(QLatin1String("*** Begin Patch")) || patchText.contains(QLatin1String("\n@@")))
        return patch(patchText);
    return {};
}

} // namespace AgentLineDelta

} // namespace halvex
