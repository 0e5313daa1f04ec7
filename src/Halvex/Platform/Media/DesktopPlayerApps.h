#pragma once

#include "Halvex/Platform/Media/PlayerApps.h"
#include <QString>
#include <optional>

namespace halvex {

// Desktop entries looked up and launched through GIO, which follows the
// desktop's own rules (XDG data folders, mimeapps.list, D-Bus activation).
class DesktopPlayerApps final : public PlayerApps {
public:
    std::optional<QString> application(MediaSource source) const override;
    void open(MediaSource source) override;
};

} // namespace halvex
