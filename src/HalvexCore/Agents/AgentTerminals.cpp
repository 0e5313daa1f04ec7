/*
 * Finds which window belongs to a given terminal program, and which programs the system's default
 * terminal may be. windowOf asks a caller's function for the names behind each window's process
 * and lets runs compare them with the program; processNames can supply such names from /proc.
 * Separately, defaultTerminals follows x-terminal-emulator on the search path to its real file
 * and, when that is a script, looks inside it for installed terminals. Nothing is kept between
 * calls but the constant name tables.
 */
#include "HalvexCore/Agents/AgentTerminals.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace halvex::AgentTerminals {

namespace {

// Compares without regard to case, and also accepts the program followed by a hyphen and more:
// "gnome-terminal" fits "gnome-terminal-server", but "kitty" does not fit "kittyfoo". The order
// matters: the name is the longer one.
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

// The start of the file when it is a script ("#!"): at most 64 KiB, read
// without waiting on anything but a regular file.
std::optional<std::string> scriptText(const std::filesystem::path& file)
{
    constexpr std::size_t limit = 64 * 1024;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.resize(std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size)));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // The file may have shrunk since fstat, so only the bytes really read are kept.
        text.resize(got);
    }
    ::close(fd);
    if (!text.starts_with("#!"))
        return std::nullopt;
    return text;
}

// Whether an executable file called `name` stands in one of the folders.
bool onSearchPath(const QString& name, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const std::string path = (std::filesystem::path(folder.toStdString()) / name.toStdString()).string();
        if (::access(path.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Whether `word` stands in `text` as a word of its own: not inside a longer
// name ("xterm" is not in "lxterm", nor in "xterm-256color").
bool namesWord(std::string_view text, std::string_view word)
{
    // The cast matters: isalnum is undefined for negative values, which bytes above 127 have where
    // char is signed.
    const auto isNamePart = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
    // A failed hit does not end the search. In "lxterm xterm" the hit at 1 follows a letter, so
    // the search goes on from 2 and finds the word at 7.
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isNamePart(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool endsWord = end == text.size() || !isNamePart(text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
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
    // readlink adds no closing zero and cuts silently, so a result that fills the buffer may be
    // incomplete and is not used.
    if (n > 0 && static_cast<size_t>(n) < sizeof buffer) {
        std::string_view path(buffer, static_cast<size_t>(n));
        // Linux adds this suffix, 10 characters long, when the executable was removed or replaced
        // while the process runs, as an upgrade does.
        if (path.ends_with(" (deleted)"))
            path.remove_suffix(10);
        names.executable = QString::fromStdString(std::string(path.substr(path.rfind('/') + 1)));
    }
    // The kernel cuts this name to 15 bytes, but it can be read for processes whose exe link is
    // denied, so either name may be the only one.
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
    // The table's keys are lower case. For "vscode" a process called "code-insiders" matches
    // through the alias "code".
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
    // "gnome-terminal.wrapper" becomes "gnome-terminal"; the suffix has 8 characters.
    if (name.endsWith(QStringLiteral(".wrapper")))
        name.chop(8);
    return name;
}

const std::vector<QString>& knownTerminals()
{
    static const std::vector<QString> names{ QStringLiteral("xterm"), QStringLiteral("gnome-terminal"),
        QStringLiteral("kgx"), QStringLiteral("ptyxis"), QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"),
        QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"), QStringLiteral("qterminal"),
        QStringLiteral("terminator"), QStringLiteral("tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("wezterm"), QStringLiteral("foot"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("st"), QStringLiteral("sakura"), QStringLiteral("terminology"), QStringLiteral("guake"),
        QStringLiteral("tilda"), QStringLiteral("deepin-terminal"), QStringLiteral("cool-retro-term"),
        QStringLiteral("zutty"), QStringLiteral("eterm") };
    return names;
}

QStringList defaultTerminals(const QString& searchPath)
{
    const QStringList folders = searchPath.split(u':', Qt::SkipEmptyParts);
    std::filesystem::path launcher;
    for (const QString& folder : folders) {
        const std::filesystem::path candidate = std::filesystem::path(folder.toStdString()) / "x-terminal-emulator";
        std::error_code error;
        // Resolves the whole chain of links, so the name seen later is that of the real program. A
        // missing or broken entry sets the error, and the next folder is tried; the first usable
        // one wins.
        const std::filesystem::path target = std::filesystem::canonical(candidate, error);
        if (!error && std::filesystem::is_regular_file(target, error)) {
            launcher = target;
            break;
        }
    }
    if (launcher.empty())
        return {};
    // The launcher's own name comes first, even when it is a script.
    QStringList programs{ programOfLauncher(launcher) };
    const std::optional<std::string> script = scriptText(launcher);
    if (!script)
        return programs;

    std::vector<QString> installed;
    for (const QString& name : knownTerminals()) {
        if (onSearchPath(name, folders))
            installed.push_back(name);
    }
    QStringList named;
    // The result follows the order of knownTerminals, not the order in the script.
    for (const QString& name : installed) {
        if (namesWord(*script, name.toStdString()))
            named << name;
    }
    // A script that names no installed terminal could start any of them, so all installed ones are
    // offered. The launcher's name is already in the list and is not added twice.
    for (const QString& name : named.isEmpty() ? QStringList(installed.begin(), installed.end()) : named) {
        if (!programs.contains(name))
            programs << name;
    }
    return programs;
}

std::optional<std::uint32_t> windowOf(const QString& program, const std::vector<Window>& windows,
    const std::function<std::optional<ProcessNames>(std::int64_t)>& names)
{
    if (program.isEmpty())
        return std::nullopt;
    // One process may own several windows, so each pid is looked up once, and a failed lookup is
    // remembered as no match.
    std::map<std::int64_t, bool> seen;
    for (const Window& window : windows) {
        if (window.pid <= 0)
            continue;
        auto known = seen.find(window.pid);
        if (known == seen.end()) {
            const std::optional<ProcessNames> found = names(window.pid);
            known = seen.emplace(window.pid, found && runs(program, *found)).first;
        }
        // The first match in the caller's order wins, so that order decides between several
        // windows of the program.
        if (known->second)
            return window.id;
    }
    return std::nullopt;
}

} // namespace halvex::AgentTerminals
