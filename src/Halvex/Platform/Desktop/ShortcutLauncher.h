#pragma once

#include <QString>

#include <filesystem>
#include <memory>

namespace halvex {

// Runs the user's focus shortcuts: executable files named after the shortcut
// in the shortcuts folder (`$XDG_CONFIG_HOME/Orvane/shortcuts/`). Main thread only.
class ShortcutLauncher {
public:
    virtual ~ShortcutLauncher() = default;

    // Starts the shortcut and returns at once; false when there is no such
    // executable file or it cannot be started.
    virtual bool launch(const QString& name) = 0;

    // The real launcher: the file runs as a child of its own, without
    // arguments and without a shell, its input, output and errors on
    // /dev/null; it is never waited for and, started detached, never lingers
    // as a zombie of this process.
    static std::unique_ptr<ShortcutLauncher> system(std::filesystem::path folder);
    // For the snapshot mode: starts nothing.
    static std::unique_ptr<ShortcutLauncher> inert();
    // The shortcuts folder under the user's configuration folder.
    static std::filesystem::path standardFolder();
};

} // namespace halvex
