#pragma once

#include "HalvexCore/Media/MediaSource.h"

#include <QString>

#include <optional>
#include <vector>

namespace halvex {

// Which media player on the session bus stands behind each source.
namespace PlayerChoice {

// The prefix of every MPRIS player's bus name.
inline constexpr char16_t mprisPrefix[] = u"org.mpris.MediaPlayer2.";
// The Spotify client's bus name.
QString spotifyBusName();

// A player that may stand behind `music`: any MPRIS player other than Spotify.
bool isMusicPlayer(const QString& busName);

struct Candidate {
    QString busName;
    bool playing = false; // its last known PlaybackStatus was Playing
};

// The player behind `music`, given the players present and the one chosen
// until now: a playing player before one that is not; among several playing
// ones, or when none plays, the current choice while it stays present, else
// the first by bus name. Players that are not music players are ignored.
std::optional<QString> chooseMusic(const std::vector<Candidate>& players, const std::optional<QString>& current);

// The source a bus name stands for, given the current music choice.
std::optional<MediaSource> sourceOf(const QString& busName, const std::optional<QString>& music);

} // namespace PlayerChoice

} // namespace halvex
