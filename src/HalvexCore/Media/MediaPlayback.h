#pragma once

#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Media/MediaSource.h"
#include "HalvexCore/Media/PlayerReport.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace halvex {

// Everything the media service knows of the players, apart from the cover
// image itself. The first nine fields are what the views see.
struct MediaState {
    std::optional<MediaSource> source; // the player whose track is shown; none when nothing plays
    std::optional<MediaTrack> track; // the shown track
    bool isPlaying = false; // the shown player is playing
    bool permissionDenied = false; // a player refused our messages
    double volume = 50.0; // the shown player's volume, 0 to 100
    bool shuffle = false;
    bool repeatOn = false;
    std::optional<QUrl> shareURL; // web link of the shown Spotify item

    double position = 0; // last known playback position, seconds
    Date positionAt; // when `position` was taken
    QString trackId; // the shown track's mpris:trackid, needed to seek; empty when unknown
    std::optional<QString> artworkKey; // key of the cover shown or being loaded
    bool artworkAddressSeen = false; // a cover address was seen for `artworkKey`

    // Playing, and a track is known.
    bool isLive() const { return isPlaying && track.has_value(); }
    // The playback position now: the last known one, moved on while playing,
    // never beyond a known duration, never negative; 0 without a track.
    double currentPosition(Date now) const;

    // The fields the views see.
    bool samePublished(const MediaState& other) const;
};

// What the service does about the cover after a report was applied.
struct ArtworkStep {
    bool clearImage = false; // show the placeholder from now on
    std::optional<QUrl> load; // fetch this cover and show it if the key is still the same
};

namespace MediaPlayback {

// Applies a player's answer to a state query (Properties.GetAll). An empty
// answer changes nothing. A playing or paused player with a track title takes
// the stage unless another player is playing while this one is not; a player
// that reports no track, or stops, is forgotten when it is the shown one.
// Volume, shuffle, repeat and the share link are taken from the answer only
// when this player is the shown one afterwards, or no player is shown.
ArtworkStep applyAnswer(MediaState& state, MediaSource source, const PlayerReport& report, Date now);

// Applies what a player announced (PropertiesChanged, with the properties
// known before it): a missing status counts as paused, volume, shuffle and
// repeat are left to the query that follows every announcement.
ArtworkStep applyAnnouncement(MediaState& state, MediaSource source, const PlayerReport& report, Date now);

// Forgets the shown player: no source, track or cover, not playing. The
// position, volume, shuffle, repeat, share link and refusal stay.
void clear(MediaState& state);

// The key of a track's cover: source, title and album ("spotify|Song|Album").
QString artworkKey(MediaSource source, const MediaTrack& track);

// Where a cover may come from: an http or https URL with a host, or a file:
// URL of an absolute local path. None for anything else.
std::optional<QUrl> artworkLocation(const QString& address);

// The web link of a Spotify item: the player's xesam:url when it is an https
// link under open.spotify.com; none otherwise.
std::optional<QUrl> spotifyWebURL(const QString& link);

// A number written as an integer, the fraction cut off toward zero; none when
// it is not finite or lies outside the signed 64-bit range.
std::optional<std::int64_t> wholeNumber(double value);

// A position in seconds as the whole microseconds a player takes: the seconds
// cut to a whole number first; none when that does not fit.
std::optional<std::int64_t> positionMicroseconds(double seconds);

} // namespace MediaPlayback

} // namespace halvex
