#pragma once

#include "Halvex/Platform/Desktop/LoginItem.h"

#include <QString>

#include <filesystem>

namespace halvex {

// A login item switched by hand; it can be told to refuse.
class FakeLoginItem final : public LoginItem {
public:
    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on, QString* error) override
    {
        if (fails) {
            *error = QStringLiteral("Permission denied");
            return false;
        }
        enabled = on;
        return true;
    }
    std::filesystem::path location() const override { return "/home/me/.config/autostart/orvane.desktop"; }
    bool enabled = false;
    bool fails = false;
};

} // namespace halvex
