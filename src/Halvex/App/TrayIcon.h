#pragma once

#include <QIcon>
#include <QImage>

namespace halvex::TrayIcon {

// The tray icon's symbol at `size` pixels: white with a dark rim, so it
// stands out on light and on dark panels alike.
QImage image(int size);

// The symbol at the sizes panels ask for.
QIcon icon();

} // namespace halvex::TrayIcon
