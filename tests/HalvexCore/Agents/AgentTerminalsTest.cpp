/*
 * Checks how a terminal's name is matched to a running process and its window, and how the default
 * terminal is found along a search path. The matching tests use fixed pairs of names, the test's
 * own process or a lookup function that stands in for real processes. The search tests build small
 * folders of programs and links in a temporary directory and pass only those folders as the path,
 * so the terminals installed on the machine don't affect the result. Each test builds its own
 * data, and none relies on another having run.
 */
#include "HalvexCore/Agents/AgentTerminals.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace halvex;
using namespace halvex::AgentTerminals;

TEST(AgentTerminals, ProgramRunsByEitherNameOrAsItsDashedHelper)
{
    // A row holds the name asked for, the two names of a process and whether they belong together.
    // A match with either process name is enough: "terminator" is found by its command although
    // the executable is python3.11.
    struct Case {
        const char* program;
        const char* executable;
        const char* command;
        bool runs;
    };
    // Linux keeps only 15 characters of a process's command name, so "gnome-terminal-server"
    // appears there as "gnome-terminal-". A longer executable name counts only when a dash and
    // more text follow the program: "wezterm-gui" matches, while "kitty-" has nothing after the
    // dash and "tmux: server" goes on with a colon. An empty name on either side matches nothing.
    const std::vector<Case> cases{
        { "kitty", "kitty", "kitty", true },
        { "Kitty", "kitty", "kitty", true }, // any case
        { "gnome-terminal-server", "gnome-terminal-server", "gnome-terminal-", true },
        { "gnome-terminal", "gnome-terminal-server", "gnome-terminal-", true },
        { "WezTerm", "wezterm-gui", "wezterm-gui", true },
        { "terminator", "python3.11", "terminator", true }, // a script: its own name is the command
        { "vscode", "code", "code", true },
        { "vscode", "cursor", "cursor", true },
        { "xterm", "uxterm", "uxterm", false },
        { "term", "terminator", "terminator", false }, // no bare prefixes
        { "kitty", "kitty-", "kitty-", false },
        { "tmux", "tmux: server", "tmux: server", false },
        { "", "kitty", "kitty", false },
        { "konsole", "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " / " + c.executable);
        EXPECT_EQ(runs(QString::fromUtf8(c.program), { QString::fromUtf8(c.executable), QString::fromUtf8(c.command) }),
            c.runs);
    }
}

TEST(AgentTerminals, NamesOfARunningProcess)
{
    // The test looks at itself because it knows its own names. They are those of the test binary,
    // so renaming that binary means changing both expectations.
    const auto self = processNames(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(self->executable, QStringLiteral("core_tests"));
    EXPECT_EQ(self->command, QStringLiteral("core_tests"));
    // Zero and negative numbers name no single process and give no value.
    EXPECT_EQ(processNames(0), std::nullopt);
    EXPECT_EQ(processNames(-5), std::nullopt);
}

TEST(AgentTerminals, DefaultTerminalFollowsTheAlternativesLinks)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    for (const char* folder : { "bin", "alternatives", "empty" })
        std::filesystem::create_directories(root / folder);
    std::ofstream(root / "bin" / "gnome-terminal.wrapper") << "#!/bin/sh\n";
    // Two links in a row: bin/x-terminal-emulator leads to alternatives/x-terminal-emulator, and
    // that to gnome-terminal.wrapper. The answer is the name at the end of the chain without
    // ".wrapper".
    std::filesystem::create_symlink(
        root / "bin" / "gnome-terminal.wrapper", root / "alternatives" / "x-terminal-emulator");
    std::filesystem::create_symlink(
        root / "alternatives" / "x-terminal-emulator", root / "bin" / "x-terminal-emulator");
    std::filesystem::create_symlink(root / "nowhere", root / "empty" / "x-terminal-emulator");

    const QString bin = QString::fromStdString((root / "bin").string());
    const QString empty = QString::fromStdString((root / "empty").string());
    // a dangling link is passed over
    EXPECT_EQ(defaultTerminals(empty + u':' + bin), QStringList{ QStringLiteral("gnome-terminal") });
    EXPECT_EQ(defaultTerminals(empty), QStringList());
    EXPECT_EQ(defaultTerminals(QString()), QStringList());
    EXPECT_EQ(programOfLauncher("/usr/bin/xfce4-terminal.wrapper"), QStringLiteral("xfce4-terminal"));
    EXPECT_EQ(programOfLauncher("/usr/bin/konsole"), QStringLiteral("konsole"));
}

// Debian's x-terminal-emulator often leads to a launcher script (lxterm runs
// xterm): the windows then belong to the program the script starts.
TEST(AgentTerminals, LauncherScriptLeadsToTheInstalledTerminalsItNames)
{
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    for (const char* folder : { "bin", "alternatives" })
        std::filesystem::create_directories(root / folder);
    // A new file has no execute permission, so it is set after the content is written.
    const auto executable = [&](const char* name, const std::string& content) {
        std::ofstream(root / "bin" / name) << content;
        std::filesystem::permissions(root / "bin" / name, std::filesystem::perms::owner_all);
    };
    executable("lxterm", "#!/bin/sh\n# runs xterm with the locale's encoding\nexec xterm -class UXTerm \"$@\"\n");
    // The literal is split because "E" is a hex digit and would otherwise be read as part of \x7f.
    // The length 7 counts the bytes of both pieces; the zeros then bring the file to 107 bytes.
    executable("xterm",
        std::string("\x7f"
                    "ELF\2\1\1",
            7)
            .append(100, '\0'));
    executable("konsole",
        std::string("\x7f"
                    "ELF",
            4));
    executable("launch-any", "#!/bin/sh\nexec \"$TERMINAL\" \"$@\"\n");
    std::filesystem::create_symlink(root / "bin" / "lxterm", root / "alternatives" / "x-terminal-emulator");
    std::filesystem::create_symlink(
        root / "alternatives" / "x-terminal-emulator", root / "bin" / "x-terminal-emulator");
    const QString bin = QString::fromStdString((root / "bin").string());
    // The script comes first, then the terminal it names. xterm is listed once although the script
    // mentions it twice, and konsole is left out because the script doesn't name it.
    EXPECT_EQ(defaultTerminals(bin), (QStringList{ QStringLiteral("lxterm"), QStringLiteral("xterm") }));

    // A program itself is the one terminal.
    std::filesystem::remove(root / "alternatives" / "x-terminal-emulator");
    // The old link has to be gone first, since create_symlink fails on an existing name. The link
    // in bin stays and now leads to the new target.
    std::filesystem::create_symlink(root / "bin" / "konsole", root / "alternatives" / "x-terminal-emulator");
    EXPECT_EQ(defaultTerminals(bin), QStringList{ QStringLiteral("konsole") });

    // A script that names no terminal we know: every installed one.
    std::filesystem::remove(root / "alternatives" / "x-terminal-emulator");
    std::filesystem::create_symlink(root / "bin" / "launch-any", root / "alternatives" / "x-terminal-emulator");
    // The launcher's own name still leads the list. lxterm is in the same folder but is not among
    // the terminals expected here.
    EXPECT_EQ(defaultTerminals(bin),
        (QStringList{ QStringLiteral("launch-any"), QStringLiteral("xterm"), QStringLiteral("konsole") }));
}

TEST(AgentTerminals, FirstWindowOfTheProgramInListOrder)
{
    std::map<std::int64_t, ProcessNames> processes{
        { 10, { QStringLiteral("firefox-esr"), QStringLiteral("firefox-esr") } },
        { 20, { QStringLiteral("kitty"), QStringLiteral("kitty") } },
        { 30, { QStringLiteral("kitty"), QStringLiteral("kitty") } },
    };
    int lookups = 0;
    auto names = [&](std::int64_t pid) -> std::optional<ProcessNames> {
        ++lookups;
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : std::optional(it->second);
    };
    // Each window is an id and a process number. For kitty the walk looks up 10, passes over 0
    // without a lookup, finds nothing for 99, doesn't ask for 10 again and stops at 30. That makes
    // three lookups and window 5, although process 20 would match too.
    const std::vector<Window> windows{ { 1, 10 }, { 2, 0 }, { 3, 99 }, { 4, 10 }, { 5, 30 }, { 6, 20 } };
    EXPECT_EQ(windowOf(QStringLiteral("kitty"), windows, names), 5u);
    // Has to come before the next calls, which use the same counter.
    EXPECT_EQ(lookups, 3); // each process is looked at once
    EXPECT_EQ(windowOf(QStringLiteral("xterm"), windows, names), std::nullopt);
    EXPECT_EQ(windowOf(QString(), windows, names), std::nullopt);
}
