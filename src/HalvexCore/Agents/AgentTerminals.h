#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// Finding the window of the terminal (or editor) an agent runs in. The hook
// client records a program name for each session: TERM_PROGRAM, or the file
// name of the terminal emulator among its ancestor processes. A window belongs
// to that program when the process behind it (its _NET_WM_PID) runs it.
namespace halvex::AgentTerminals {

// The two names of the program a process runs.
struct ProcessNames {
    QString executable; // file name of /proc/<pid>/exe, without " (deleted)"
    QString command; // /proc/<pid>/comm: the kernel's name, at most 15 bytes (a script's own name)

    friend bool operator==(const ProcessNames&, const ProcessNames&) = default;
};

// The names of a running process; nothing when it is gone or not ours to read.
std::optional<ProcessNames> processNames(std::int64_t pid);

// Whether a process with these names runs `program`: the same name in any
// case, or the name followed by "-" and more (gnome-terminal runs as
// gnome-terminal-server, wezterm as wezterm-gui). "vscode", the TERM_PROGRAM of
// the editor's terminal, stands for the editor's own programs.
bool runs(const QString& program, const ProcessNames& names);

// The program a terminal launcher starts: its file name without the ".wrapper"
// that Debian's launch scripts carry.
QString programOfLauncher(const std::filesystem::path& launcher);

// The programs whose windows are the desktop's terminal: the program behind
// x-terminal-emulator found on `searchPath` (a colon-separated list), its
// links (the alternatives) followed; none when there is none. A launcher
// script (lxterm, uxterm, a ".wrapper") owns no window itself: after its own
// name come the known terminals installed on `searchPath` that the script
// names, or every installed one when it names none.
QStringList defaultTerminals(const QString& searchPath);

// Terminal programs we know by name, as they appear on the search path.
const std::vector<QString>& knownTerminals();

struct Window {
    std::uint32_t id = 0;
    std::int64_t pid = 0; // 0: unknown
};

// The first of `windows` whose process runs `program`.
std::optional<std::uint32_t> windowOf(const QString& program, const std::vector<Window>& windows,
    const std::function<std::optional<ProcessNames>(std::int64_t)>& names = processNames);

} // namespace halvex::AgentTerminals
