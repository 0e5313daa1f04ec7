#pragma once

#include <QString>

#include <cstdint>

namespace halvex {

// What asks for the keyboard, so that the window manager can tell a request
// the user made from one that would steal the focus: the X server time of the
// key press or click that asked, and the startup-notification id (or the
// activation token) that the desktop handed to a second start of the program.
// Either may be missing (0, empty).
struct Activation {
    std::uint32_t time = 0;
    QString startupId;

    // The time a startup-notification id carries ("..._TIME<time>"); 0 when none.
    static std::uint32_t timeOf(const QString& startupId);
    // Whether `id` may travel as a startup id: 1 to 255 printable ASCII
    // characters without spaces.
    static bool isUsableStartupId(const QByteArray& id);

    bool operator==(const Activation&) const = default;
};

} // namespace halvex
