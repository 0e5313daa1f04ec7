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

// Puts the chosen platform into QT_QPA_PLATFORM for the application object
// being built, and gives the user's value (or its absence) back once Qt has
// read it: the programs Orvane starts (shortcuts, opened files, the calendar
// application) must run on the desktop the user has, not on the one chosen
// here for the panel. The X11 connection is also made without shared-memory
// images: with them every repaint of a part painted just before (the moving
// equaliser's bars, many times a second) first waits for a round trip to the X
// server, which wakes the program three times per frame instead of once; the
// panel's window is small, so sending its pixels costs less than the waits.
class PlatformForApplication {
public:
    explicit PlatformForApplication(const std::optional<QByteArray>& platform);
    ~PlatformForApplication() { restore(); }
    PlatformForApplication(const PlatformForApplication&) = delete;
    PlatformForApplication& operator=(const PlatformForApplication&) = delete;

    // Call once the application object exists; later calls do nothing.
    void restore();

private:
    struct Setting {
        const char* name = nullptr;
        bool changed = false;
        std::optional<QByteArray> user;

        void set(const char* variable, const QByteArray& value);
        void restore();
    };
    Setting m_platform;
    Setting m_sharedMemory;
};

} // namespace halvex
