#pragma once

#include "HalvexCore/Media/MediaSource.h"

#include <QString>

#include <map>
#include <memory>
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

    // The desktop's entries (DesktopPlayerApps).
    static std::unique_ptr<PlayerApps> system();
    // For the snapshot mode: no player application is installed.
    static std::unique_ptr<PlayerApps> inert();
};

} // namespace halvex
