/*
 * Compares the running program's folder with the built-in install folder, symlinks resolved.
 */
#include "Halvex/Platform/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace halvex::Installation {

bool isInstalled()
{
    const QString installed = QFileInfo(QStringLiteral(HALVEX_INSTALL_BINDIR)).canonicalFilePath();
    const QString running = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    // A missing folder's canonical path is empty, and two empty paths would match.
    return !installed.isEmpty() && installed == running;
}

} // namespace halvex::Installation
