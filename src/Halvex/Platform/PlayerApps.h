#pragma once

#include "HalvexCore/Media/MediaSource.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace halvex {

// The installed player applications behind the two sources, and starting
// them: Spotify's own desktop entry, and for `music` the application the
// desktop opens audio files with.
class PlayerApps {
public:
    virtual ~PlayerApps() = default;

    // The application's name as the desktop shows it; none when it is not installed.
    virtual std::optional<QString> application(MediaSource source) const = 0;
    // Starts the application; nothing happens when it is not installed or
    // cannot be started.
    virtual void open(MediaSource source) = 0;
};

// Desktop entries looked up and launched through GIO, which follows the
// desktop's own rules (XDG data folders, mimeapps.list, D-Bus activation).
class DesktopPlayerApps final : public PlayerApps {
public:
    std::optional<QString> application(MediaSource source) const override;
    void open(MediaSource source) override;
};

} // namespace halvex
