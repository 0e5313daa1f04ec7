#pragma once

#include <QString>

#include <filesystem>

namespace halvex {

// Whether the program starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // Registers or unregisters the program; false with `error` set on failure.
    virtual bool setEnabled(bool enabled, QString* error) = 0;
    // Where the registration lives, for messages.
    virtual std::filesystem::path location() const = 0;
};

} // namespace halvex
