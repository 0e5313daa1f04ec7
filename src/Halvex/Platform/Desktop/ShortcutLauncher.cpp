/*
 * Starts executables from one folder by bare file name, behind an interface with a launching and
 * an inert implementation. A launch checks the name, then the file, and only then starts a
 * detached process, so a refused name never reaches the file system.
 */
#include "Halvex/Platform/Desktop/ShortcutLauncher.h"

#include "HalvexCore/Foundation/Paths.h"

#include <QFileInfo>
#include <QProcess>

namespace halvex {

namespace {

class DetachedShortcutLauncher final : public ShortcutLauncher {
public:
    explicit DetachedShortcutLauncher(std::filesystem::path folder) : m_folder(std::move(folder)) { }

    bool launch(const QString& name) override
    {
        // A name is one file in the folder, never a path.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String(".."))
            return false;
        const QFileInfo file(QString::fromStdString((m_folder / name.toStdString()).string()));
        // Folders usually carry execute permission too, so the executable check alone would let a
        // subfolder through.
        if (!file.isFile() || !file.isExecutable())
            return false;
        QProcess process;
        // The absolute path keeps the start independent of PATH and of the working directory set
        // below.
        process.setProgram(file.absoluteFilePath());
        process.setArguments({});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // The child runs in the shortcuts folder, so a script can reach files beside it by
        // relative path.
        process.setWorkingDirectory(QString::fromStdString(m_folder.string()));
        // Started detached: the child is handed to the system, which reaps it.
        return process.startDetached();
    }

private:
    std::filesystem::path m_folder;
};

// Starts nothing.
class InertShortcutLauncher final : public ShortcutLauncher {
public:
    bool launch(const QString&) override { return false; }
};

} // namespace

std::unique_ptr<ShortcutLauncher> ShortcutLauncher::system(std::filesystem::path folder)
{
    return std::make_unique<DetachedShortcutLauncher>(std::move(folder));
}

std::unique_ptr<ShortcutLauncher> ShortcutLauncher::inert()
{
    return std::make_unique<InertShortcutLauncher>();
}

std::filesystem::path ShortcutLauncher::standardFolder()
{
    return Paths::configFolder() / "shortcuts";
}

} // namespace halvex
