/*
 * Decides which bus names count as music players, picks the one that stands behind `music`, and
 * maps a bus name back to its source. Nothing is remembered here: the previous choice comes in as
 * an argument on each call.
 */
#include "HalvexCore/Media/PlayerChoice.h"

namespace halvex::PlayerChoice {

QString spotifyBusName()
{
    return QString::fromUtf16(mprisPrefix) + QStringLiteral("spotify");
}

bool isMusicPlayer(const QString& busName)
{
    const QString prefix = QString::fromUtf16(mprisPrefix);
    // The size test refuses the bare prefix, and the last test drops the exact Spotify name only.
    return busName.size() > prefix.size() && busName.startsWith(prefix) && busName != spotifyBusName();
}

std::optional<QString> chooseMusic(const std::vector<Candidate>& players, const std::optional<QString>& current)
{
    const Candidate* kept = nullptr; // the current choice, still present
    const Candidate* first = nullptr;
    const Candidate* firstPlaying = nullptr;
    for (const Candidate& player : players) {
        if (!isMusicPlayer(player.busName))
            continue;
        if (player.busName == current)
            kept = &player;
        if (!first || player.busName < first->busName)
            first = &player;
        if (player.playing && (!firstPlaying || player.busName < firstPlaying->busName))
            firstPlaying = &player;
    }
    // A paused current choice gives way to a playing one. If players `a` and `b` both play and `b`
    // is current, `b` stays although `a` sorts first.
    if (firstPlaying)
        return kept && kept->playing ? kept->busName : firstPlaying->busName;
    if (kept)
        return kept->busName;
    if (first)
        return first->busName;
    return std::nullopt;
}

std::optional<MediaSource> sourceOf(const QString& busName, const std::optional<QString>& music)
{
    if (busName == spotifyBusName())
        return MediaSource::spotify;
    if (music && busName == *music)
        return MediaSource::music;
    return std::nullopt;
}

} // namespace halvex::PlayerChoice
