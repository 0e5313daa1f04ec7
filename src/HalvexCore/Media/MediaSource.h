#pragma once

#include <QString>

#include <array>

namespace halvex {

// The two players the media service follows. `spotify` is the Spotify client;
// `music` is whichever other media player the desktop has running (see
// PlayerChoice.h).
enum class MediaSource { spotify, music };

// Every source, Spotify first.
inline constexpr std::array<MediaSource, 2> allMediaSources{ MediaSource::spotify, MediaSource::music };

// "spotify" or "music".
QString rawValue(MediaSource source);
// "Spotify" or "Music": the name the views show for a source.
QString displayName(MediaSource source);

// The track a player reports.
struct MediaTrack {
    QString title;
    QString artist; // empty when the player gave none
    QString album; // empty when the player gave none
    double duration = 0; // seconds; 0 when the player gave none

    friend bool operator==(const MediaTrack&, const MediaTrack&) = default;
};

} // namespace halvex
