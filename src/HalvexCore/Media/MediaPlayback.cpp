/*
 * Folds the reports of several media players into one MediaState and tells the caller, through an
 * ArtworkStep, what to do about the cover. applyAnswer and applyAnnouncement both go through
 * apply, which lets a playing or paused track take over, or clears the state when the shown player
 * has nothing left to show. The position is stored with the time it was taken, and currentPosition
 * works out the rest. The other public functions build keys, check addresses and convert numbers
 * without touching the state.
 */
#include "HalvexCore/Media/MediaPlayback.h"

#include <QDir>

#include <chrono>
#include <cmath>
#include <limits>

namespace halvex {

double MediaState::currentPosition(Date now) const
{
    if (!track)
        return 0;
    // A position of 30 taken 5 seconds ago reads 35 while playing and 30 while paused; a duration
    // of 33 cuts the first to 33. A duration of 0 sets no upper bound.
    double p = position;
    if (isPlaying)
        p += std::chrono::duration<double>(now - positionAt).count();
    if (track->duration > 0 && p > track->duration)
        p = track->duration;
    if (!(p >= 0)) // negative or not a number
        return 0;
    return p;
}

// Leaves out the position and its time, the trackId and the artwork fields, so states that differ
// only in these count as the same.
bool MediaState::samePublished(const MediaState& other) const
{
    return source == other.source && track == other.track && isPlaying == other.isPlaying
        && permissionDenied == other.permissionDenied && volume == other.volume && shuffle == other.shuffle
        && repeatOn == other.repeatOn && shareURL == other.shareURL;
}

namespace MediaPlayback {

namespace {

const QString stopped = QStringLiteral("stopped");

std::optional<QString> address(const PlayerReport& report)
{
    // An empty address counts as missing; otherwise it would mark the address as seen and block
    // the real one that follows.
    if (!report.artUrl || report.artUrl->isEmpty())
        return std::nullopt;
    return report.artUrl;
}

ArtworkStep artworkFor(MediaState& state, MediaSource source, const MediaTrack& track, std::optional<QString> from)
{
    const QString key = artworkKey(source, track);
    if (state.artworkKey == key) {
        // This cover is shown or on its way; only an address that was missing
        // until now starts a load.
        if (state.artworkAddressSeen || !from)
            return {};
        state.artworkAddressSeen = true;
        return { false, artworkLocation(*from) };
    }
    state.artworkKey = key;
    state.artworkAddressSeen = from.has_value();
    // A new cover is announced even without an address; a later report with the same key can still
    // supply one through the branch above.
    return { true, from ? artworkLocation(*from) : std::nullopt };
}

// An empty status passes too. takeOver depends on the title check, since it dereferences the
// title.
bool showsTrack(const QString& status, const PlayerReport& report)
{
    return status != stopped && report.title && !report.title->isEmpty();
}

ArtworkStep takeOver(MediaState& state, MediaSource source, bool playing, const PlayerReport& report, Date now)
{
    // A playing player keeps the stage against one that is not playing.
    if (state.source && *state.source != source && state.isPlaying && !playing)
        return {};
    state.source = source;
    const QString& title = *report.title;
    // A report without a duration keeps the known one while the title is the same, so the length
    // does not drop to 0.
    double duration = 0;
    if (report.duration)
        duration = *report.duration;
    else if (state.track && state.track->title == title)
        duration = state.track->duration;
    MediaTrack track{ title, report.artist.value_or(QString()), report.album.value_or(QString()), duration };
    if (state.track != track)
        state.track = track;
    // The position is settled first, because currentPosition reads the old isPlaying and
    // positionAt. Pausing 5 seconds after a position of 30 fixes it at 35; with the flag changed
    // first it would fall back to 30.
    if (playing != state.isPlaying) {
        state.position = state.currentPosition(now);
        state.positionAt = now;
        state.isPlaying = playing;
    }
    if (report.position) {
        state.position = *report.position;
        state.positionAt = now;
    }
    state.trackId = report.trackId.value_or(QString());
    return artworkFor(state, source, track, address(report));
}

ArtworkStep apply(MediaState& state, MediaSource source, const QString& status, const PlayerReport& report, Date now)
{
    if (showsTrack(status, report))
        return takeOver(state, source, status == QStringLiteral("playing"), report, now);
    // Only the shown player can clear the state; a stop reported by another one changes nothing.
    if (state.source == source) {
        clear(state);
        return { true, std::nullopt };
    }
    return {};
}

} // namespace

ArtworkStep applyAnswer(MediaState& state, MediaSource source, const PlayerReport& report, Date now)
{
    if (report.isEmpty)
        return {};
    // A report with content means the player could be asked, so an earlier refusal no longer
    // holds.
    state.permissionDenied = false;
    const ArtworkStep step = apply(state, source, report.status.value_or(stopped), report, now);
    // Another player's answer never overwrites what the shown player said.
    if (!state.source || *state.source == source) {
        if (report.volume)
            state.volume = *report.volume;
        state.shuffle = report.shuffleOn();
        state.repeatOn = report.repeatOn();
        state.shareURL = source == MediaSource::spotify && report.url ? spotifyWebURL(*report.url) : std::nullopt;
    }
    return step;
}

ArtworkStep applyAnnouncement(MediaState& state, MediaSource source, const PlayerReport& report, Date now)
{
    // A missing status counts as a paused player, not a stopped one.
    return apply(state, source, report.status.value_or(QString()), report, now);
}

// The position may stay, as currentPosition returns 0 without a track. Dropping the artwork key
// makes the same track count as a new cover when it returns.
void clear(MediaState& state)
{
    state.source.reset();
    state.track.reset();
    state.isPlaying = false;
    state.artworkKey.reset();
    state.artworkAddressSeen = false;
    state.trackId.clear();
}

QString artworkKey(MediaSource source, const MediaTrack& track)
{
    return rawValue(source) + u'|' + track.title + u'|' + track.album;
}

std::optional<QUrl> artworkLocation(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (scheme == QStringLiteral("file")) {
        const QString host = url.host();
        if (!host.isEmpty() && host != QStringLiteral("localhost"))
            return std::nullopt;
        const QString path = url.path();
        if (!QDir::isAbsolutePath(path) || url.hasQuery() || url.hasFragment())
            return std::nullopt;
        return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

std::optional<QUrl> spotifyWebURL(const QString& link)
{
    // QUrl reports port -1 when none is written, so that and an explicit 443 pass. A path of just
    // "/" has size 1 and fails.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0
        || url.host() != QStringLiteral("open.spotify.com") || !url.userInfo().isEmpty()
        || (url.port() != -1 && url.port() != 443) || url.path().size() < 2)
        return std::nullopt;
    return url;
}

std::optional<std::int64_t> wholeNumber(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double limit = 9223372036854775808.0;
    // -2^63 fits the type but 2^63 does not, hence one strict and one inclusive comparison.
    if (whole < -limit || whole >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> positionMicroseconds(double seconds)
{
    const std::optional<std::int64_t> whole = wholeNumber(seconds);
    constexpr std::int64_t perSecond = 1'000'000;
    // Dividing the maximum beforehand keeps the product below from overflowing. Fractions are
    // already gone: 1.9 gives 1000000.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / perSecond;
    if (!whole || *whole > limit || *whole < -limit)
        return std::nullopt;
    return *whole * perSecond;
}

} // namespace MediaPlayback

} // namespace halvex
