#pragma once

#include <QString>

#include <memory>

namespace halvex {

// Short sounds of the desktop's sound theme, named by their event ("complete",
// "bell", ...). Main thread only.
class EventSound {
public:
    virtual ~EventSound() = default;

    // Starts the theme's sound for the event and returns at once; nothing
    // plays when the theme has no such sound or there is no sound server.
    virtual void play(const QString& eventId) = 0;

    // The real one: libcanberra, on the theme the desktop chose.
    static std::unique_ptr<EventSound> system();
    // For the snapshot mode: silent.
    static std::unique_ptr<EventSound> inert();
};

} // namespace halvex
