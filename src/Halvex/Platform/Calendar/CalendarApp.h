#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace halvex {

// The desktop's calendar application, where the user manages calendars and
// accounts: GNOME Calendar, else Evolution, when one is installed.
class CalendarApp {
public:
    virtual ~CalendarApp() = default;
    // Its name ("GNOME Calendar", "Evolution"); none when neither is installed.
    virtual std::optional<QString> name() const = 0;
    // Starts it (detached); false when it could not start.
    virtual bool open() = 0;

    // The one found on this machine's PATH.
    static std::unique_ptr<CalendarApp> system();
};

} // namespace halvex
