#pragma once

#include <QString>

namespace halvex::Installation {

// The program's id on the desktop: its desktop entry is <appId>.desktop, its
// icon in the icon theme is <appId>, its AppStream metainfo <appId>.metainfo.xml.
inline constexpr char appId[] = "app.orvane.Orvane";

// True when this process runs the installed program, not a build from a
// source tree: bin/orvane of an installation, under whatever prefix it was
// installed (the application module lies under lib/orvane beside it).
bool isInstalled();
// The same for a program in `executableFolder`.
bool isInstallationAt(const QString& executableFolder);

// The installed program: this one when it is installed, else the one in the
// configured install prefix when that exists, else this one.
QString installedProgram();

// The installed application icon (scalable), or empty when this program is
// not installed.
QString iconFile();
// The icon of the installation whose program lies in `executableFolder`, or empty.
QString iconFileAt(const QString& executableFolder);

} // namespace halvex::Installation
