#include "HalvexCore/Agents/AgentTerminals.h"

#include <QFile>

#include <array>
#include <climits>
#include <map>
#include <system_error>
#include <unistd.h>

namespace halvex::AgentTerminals {

namespace {

bool namedAs(const QString& program, const QString& name)
{
    if (program.isEmpty() || name.isEmpty())
        return false;
    if (name.compare(program, Qt::CaseInsensitive) == 0)
        return true;
    return name.size() > program.size() + 1 && name.at(program.size()) == u'-'
        && name.startsWith(program, Qt::CaseInsensitive);
}

// TERM_PROGRAM values that name something other than the program that runs.
const std::map<QString, std::vector<QString>>& aliases()
{
    static const std::map<QString, std::vector<QString>> table{
        { QStringLiteral("vscode"),
            { QStringLiteral("code"), QStringLiteral("code-oss"), QStringLiteral("codium"),
                QStringLiteral("cursor") } },
    };
    return table;
}

} // namespace

std::optional<ProcessNames> processNames(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::string proc = "/proc/" + std::to_string(pid);
    ProcessNames names;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink((proc + "/exe").c_str(), buffer, sizeof buffer);
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) {
        std::string_view path(buffer, static_cast<size_t>(n));
        if (path.ends_with(" (deleted)"))
            path.remove_suffix(10);
        names.executable = QString::fromStdString(std::string(path.substr(path.rfind('/') + 1)));
    }
    QFile comm(QString::fromStdString(proc + "/comm"));
    if (comm.open(QIODevice::ReadOnly))
        names.command = QString::fromUtf8(comm.readAll()).trimmed();
    if (names.executable.isEmpty() && names.command.isEmpty())
        return std::nullopt;
    return names;
}

bool runs(const QString& program, const ProcessNames& names)
{
    if (namedAs(program, names.executable) || namedAs(program, names.command))
        return true;
    const auto alias = aliases().find(program.toLower());
    if (alias == aliases().end())
        return false;
    for (const QString& other : alias->second) {
        if (namedAs(other, names.executable) || namedAs(other, names.command))
            return true;
    }
    return false;
}

QString programOfLauncher(const std::filesystem::path& launcher)
{
    QString name = QString::fromStdString(launcher.filename().string());
    if (name.endsWith(QStringLiteral(".wrapper")))
        name.chop(8);
    return name;
}

QString defaultTerminal(const QString& searchPath)
{
    for (const QString& folder : searchPath.split(u':', Qt::SkipEmptyParts)) {
        const std::filesystem::path candidate = std::filesystem::path(folder.toStdString()) / "x-terminal-emulator";
        std::error_code error;
        const std::filesystem::path target = std::filesystem::canonical(candidate, error);
        if (!error && std::filesystem::is_regular_file(target, error))
            return programOfLauncher(target);
    }
    return {};
}

std::optional<std::uint32_t> windowOf(const QString& program, const std::vector<Window>& windows,
    const std::function<std::optional<ProcessNames>(std::int64_t)>& names)
{
    if (program.isEmpty())
        return std::nullopt;
    std::map<std::int64_t, bool> seen;
    for (const Window& window : windows) {
        if (window.pid <= 0)
            continue;
        auto known = seen.find(window.pid);
        if (known == seen.end()) {
            const std::optional<ProcessNames> found = names(window.pid);
            known = seen.emplace(window.pid, found && runs(program, *found)).first;
        }
        if (known->second)
            return window.id;
    }
    return std::nullopt;
}

} // namespace halvex::AgentTerminals
