/*
 * Edits an agent's JSON hook configuration so that it holds this program's entries, or none of
 * them. Installing and uninstalling both begin by stripping the entries whose command contains the
 * marker, so a repeated install replaces the own groups instead of piling them up. The document
 * functions work on bytes and JSON values alone and report trouble by throwing. The file functions
 * run them inside one sequence of reading, backing up, editing and replacing, which turns those
 * exceptions into false.
 */
#include "HalvexCore/Agents/AgentHookConfig.h"

#include "HalvexCore/Agents/AgentConfigJson.h"

#include "HalvexCore/Foundation/FileIO.h"
#include "HalvexCore/Foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvex::AgentHookConfig {

using nlohmann::json;

namespace {

// True for empty input as well, since the search then finds no other character.
bool isBlank(std::string_view bytes)
{
    return bytes.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// An empty array passes, while a single element of another type disqualifies the whole list.
bool isListOfObjects(const json& value)
{
    if (!value.is_array())
        return false;
    for (const json& element : value) {
        if (!element.is_object())
            return false;
    }
    return true;
}

// Ownership is a substring test, not equality, so an entry written for another executable path or
// another agent kind is still recognised. An entry without a string "command" counts as foreign.
bool isOwnEntry(const json& entry)
{
    if (!entry.is_object())
        return false;
    const auto command = entry.find("command");
    return command != entry.end() && command->is_string()
        && command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

// The document object or array; throws for anything unreadable.
json readDocument(const std::optional<std::string>& bytes)
{
    // A missing or blank file reads as an empty object, which gives a first install something to
    // fill.
    if (!bytes || isBlank(*bytes))
        return json::object();
    json document = AgentConfigJson::read(*bytes);
    // Rejects bare values such as 42 or null. An array gets through here and is turned down by
    // readObject() with its own error type.
    if (!document.is_object() && !document.is_array())
        throw ReadError("the configuration is neither a JSON object nor an array");
    return document;
}

json readObject(const std::optional<std::string>& bytes)
{
    json document = readDocument(bytes);
    if (!document.is_object())
        throw ConfigError(ConfigError::Code::notAJSONObject);
    return document;
}

std::string write(const json& document)
{
    return AgentConfigJson::write(document);
}

// Writes the backup unless something already exists at its path. The file is
// created exclusively (never through a link, never over another file) and is
// readable only by the user.
bool writeBackupOnce(const std::filesystem::path& backup, std::string_view bytes)
{
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // An existing backup counts as success and keeps its content, so later edits never overwrite
    // the first copy.
    if (fd < 0)
        return errno == EEXIST;
    // The umask can take bits away from the mode passed to open(), so fchmod() sets exactly 0600.
    // The bytes are synced before success is reported, because the caller goes on to replace the
    // original.
    const bool ok = ::fchmod(fd, 0600) == 0 && FileIO::writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed whether or not the write succeeded; a failing close also makes the backup a failure.
    const bool closed = ::close(fd) == 0;
    // A partial copy has to go: the next attempt would meet EEXIST and take it for a complete
    // backup.
    if (ok && closed)
        return true;
    ::unlink(backup.c_str());
    return false;
}

// Every step before the final write can give up without having touched the configuration file. A
// missing file reaches `edit` as nullopt and gets no backup.
bool editFile(
    const std::filesystem::path& file, const std::function<std::string(const std::optional<std::string>&)>& edit)
{
    if (!FileIO::createFolders(file.parent_path()))
        return false;
    // Replacing the file would take the user's read-only mark with it.
    if (isReadOnly(file))
        return false;
    std::optional<std::string> data;
    FileIO::ReadResult read = FileIO::readFile(file);
    switch (read.status) {
    case FileIO::ReadStatus::ok:
        data = std::move(read.bytes);
        break;
    case FileIO::ReadStatus::notFound:
        break;
    case FileIO::ReadStatus::failed:
        // A file that exists but cannot be read is never replaced blindly.
        return false;
    }
    // The backup comes before the edit, so a document that then fails to parse leaves a backup
    // behind but is itself unchanged.
    if (data && !writeBackupOnce(backupPath(file), *data))
        return false;
    std::string updated;
    try {
        updated = edit(data);
    } catch (const std::exception&) {
        return false;
    }
    return FileIO::writeAtomically(file, updated);
}

} // namespace

// The tables are built once and live as long as the program, so the returned reference stays
// valid. The 310 s for a permission request outlasts the 300 s the hook client waits for its
// reply, so the client gives up before the agent's limit is reached.
const std::vector<Event>& events(AgentKind kind)
{
    static const std::vector<Event> claude{
        { "SessionStart", std::nullopt, 5 },
        { "UserPromptSubmit", std::nullopt, 5 },
        { "PreToolUse", "*", 5 },
        { "PostToolUse", "*", 5 },
        { "Stop", std::nullopt, 5 },
        { "PermissionRequest", "*", 310 },
        { "SessionEnd", std::nullopt, 5 },
    };
    // Codex gets the first five rows, SessionStart to Stop. Inserting or reordering rows above
    // therefore changes its set too.
    static const std::vector<Event> codex(claude.begin(), claude.begin() + 5);
    return kind == AgentKind::codex ? codex : claude;
}

std::string command(std::string_view executable, AgentKind kind)
{
    std::string result = "'";
    for (char c : executable) {
        // A single quote cannot be escaped inside single quotes, so the string is closed, an
        // escaped quote added and the string reopened: /opt/it's/app becomes '/opt/it'\''s/app'.
        if (c == '\'')
            result += "'\\''";
        else
            result += c;
    }
    result += "' ";
    result += marker;
    result += ' ';
    result += AgentKinds::rawValue(kind);
    return result;
}

// Removes own entries from the inside out: entry, then group, then event, then the "hooks" member,
// each level going once nothing is left in it. Parts of an unexpected shape are kept as they are.
json stripped(json document)
{
    if (!document.is_object() || document.empty())
        return document;
    const auto hooksIt = document.find("hooks");
    if (hooksIt == document.end() || !hooksIt->is_object())
        return document;

    json hooks = *hooksIt;
    // The names are gathered first because the loop below erases members, which would invalidate
    // an iterator over the same object.
    std::vector<std::string> names;
    for (const auto& [name, value] : hooks.items())
        names.push_back(name);
    for (const std::string& name : names) {
        const json& groups = hooks[name];
        if (!isListOfObjects(groups))
            continue;
        json kept = json::array();
        for (const json& group : groups) {
            const auto entries = group.find("hooks");
            if (group.empty() || entries == group.end() || !entries->is_array()) {
                kept.push_back(group);
                continue;
            }
            json foreign = json::array();
            for (const json& entry : *entries) {
                if (!isOwnEntry(entry))
                    foreign.push_back(entry);
            }
            // Of a group with one own and one foreign entry, the foreign one survives; a group
            // holding only own entries is dropped whole, matcher included.
            if (foreign.empty())
                continue;
            // Copying the group keeps its matcher and other members; only the entry list is
            // exchanged.
            json copy = group;
            copy["hooks"] = std::move(foreign);
            kept.push_back(std::move(copy));
        }
        if (kept.empty())
            hooks.erase(name);
        else
            hooks[name] = std::move(kept);
    }
    if (hooks.empty())
        document.erase("hooks");
    else
        document["hooks"] = std::move(hooks);
    return document;
}

std::string install(const std::optional<std::string>& document, const std::string& command, AgentKind kind)
{
    // Stripping before adding is what keeps the result at one own group per event.
    json root = stripped(readObject(document));
    json hooks = json::object();
    if (const auto it = root.find("hooks"); it != root.end() && it->is_object())
        hooks = *it;
    for (const Event& event : events(kind)) {
        json entry = { { "type", "command" }, { "command", command }, { "timeout", event.timeout } };
        json group = { { "hooks", json::array({ std::move(entry) }) } };
        if (event.matcher)
            group["matcher"] = *event.matcher;
        json list = json::array();
        if (const auto it = hooks.find(event.name); it != hooks.end() && isListOfObjects(*it))
            list = *it;
        // Appended at the end, so foreign groups of the same event keep their order and come
        // first.
        list.push_back(std::move(group));
        hooks[event.name] = std::move(list);
    }
    root["hooks"] = std::move(hooks);
    return write(root);
}

std::string uninstall(const std::optional<std::string>& document)
{
    return write(stripped(readObject(document)));
}

// Applies the same shape tests as stripped(), so it finds just what that would remove. One own
// entry is enough, even when other events have none.
bool isInstalled(const std::optional<std::string>& document)
{
    json root;
    try {
        root = readDocument(document);
    } catch (const std::exception&) {
        return false;
    }
    if (!root.is_object())
        return false;
    const auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object())
        return false;
    for (const auto& [name, groups] : hooks->items()) {
        if (!isListOfObjects(groups))
            continue;
        for (const json& group : groups) {
            const auto entries = group.find("hooks");
            if (entries == group.end() || !entries->is_array())
                continue;
            for (const json& entry : *entries) {
                if (isOwnEntry(entry))
                    return true;
            }
        }
    }
    return false;
}

std::filesystem::path configPath(AgentKind kind)
{
    return kind == AgentKind::codex ? Paths::home() / ".codex" / "hooks.json"
                                    : Paths::home() / ".claude" / "settings.json";
}

std::filesystem::path backupPath(const std::filesystem::path& file)
{
    std::filesystem::path backup = file;
    backup += ".orvane-backup";
    return backup;
}

bool isReadOnly(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error); // through a link, its target
    // A missing file is not read-only, and neither is one whose status cannot be read; editFile()
    // then leaves the outcome to its read.
    if (error || !std::filesystem::exists(status))
        return false;
    // Looks at the owner's write bit alone: 0444 is read-only, 0644 is not.
    return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool installInFile(const std::filesystem::path& file, const std::string& command, AgentKind kind)
{
    // Capturing by reference is fine here, as editFile() calls the function before it returns.
    return editFile(file, [&](const std::optional<std::string>& data) { return install(data, command, kind); });
}

bool uninstallFromFile(const std::filesystem::path& file)
{
    return editFile(file, [](const std::optional<std::string>& data) { return uninstall(data); });
}

} // namespace halvex::AgentHookConfig
