/*
 * Maps each source to a lowercase identifier and to a display name; both switches leave `music` to
 * the final return, so every path yields a string.
 */
#include "HalvexCore/Media/MediaSource.h"

namespace halvex {

QString rawValue(MediaSource source)
{
    switch (source) {
    case MediaSource::spotify:
        return QStringLiteral("spotify");
    case MediaSource::music:
        break;
    }
    return QStringLiteral("music");
}

QString displayName(MediaSource source)
{
    switch (source) {
    case MediaSource::spotify:
        return QStringLiteral("Spotify");
    case MediaSource::music:
        break;
    }
    return QStringLiteral("Music");
}

} // namespace halvex
