#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

namespace halvex {

// Which Qt platform the program runs on, decided before the application
// object exists. The panel needs X11 (input shapes, the global pointer and
// key grabs): under a Wayland session it runs through XWayland whenever an X
// display is there, also when QT_QPA_PLATFORM=wayland was inherited. A
// platform that does not show windows (offscreen, minimal) chosen on purpose
// is kept; the support modes, which show none, run offscreen when there is no
// X display.
struct WindowSystemChoice {
    // Set QT_QPA_PLATFORM to this; none: leave it.
    std::optional<QByteArray> platform;
    // Print this and end: there is no X display to run on.
    std::optional<QString> failure;

    // `reachable` tells whether an X display of that name answers.
    static WindowSystemChoice choose(const QProcessEnvironment& environment, bool supportMode,
        const std::function<bool(const QString& display)>& reachable);
    // Whether an X server answers on `display`.
    static bool xServerAnswers(const QString& display);
};

} // namespace halvex
