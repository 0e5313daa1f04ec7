#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace halvex {

// What one media player said about its playback, read from the properties of
// its org.mpris.MediaPlayer2.Player interface (an answer to Properties.GetAll,
// or the properties a PropertiesChanged signal brings). The map holds plain Qt
// values: "Metadata" is a QVariantMap, "xesam:artist" a QStringList, and
// "mpris:trackid" the object path as a QString.
//
// Anything missing, of the wrong type or out of range reads as absent. Every
// number is checked to be finite and in range before it is converted.
struct PlayerReport {
    std::optional<QString> status; // PlaybackStatus, lowercased: "playing", "paused", "stopped", ...
    std::optional<QString> title; // xesam:title
    std::optional<QString> artist; // xesam:artist, several names joined by ", "
    std::optional<QString> album; // xesam:album
    std::optional<double> duration; // mpris:length, in seconds
    std::optional<double> position; // Position, in seconds
    std::optional<double> volume; // Volume, 0 to 100 (a louder than full volume reads as 100)
    std::optional<bool> shuffle; // Shuffle
    std::optional<QString> loopStatus; // LoopStatus, lowercased: "none", "track", "playlist"
    std::optional<QString> artUrl; // mpris:artUrl, as the player wrote it
    std::optional<QString> url; // xesam:url, as the player wrote it
    std::optional<QString> trackId; // mpris:trackid
    bool isEmpty = true; // the player gave no property at all

    // Shuffle is on only when the player said true.
    bool shuffleOn() const { return shuffle.value_or(false); }
    // Repeat is on when the player loops the track or the playlist.
    bool repeatOn() const;

    static PlayerReport read(const QVariantMap& properties);
};

namespace PlayerProperties {

// The longest track or position taken from a player: one year, in seconds.
inline constexpr double maxSeconds = 366.0 * 24 * 3600;

// Microseconds given as any D-Bus integer or a double, in seconds; none when
// the value is no number, not finite, negative or beyond `maxSeconds`.
std::optional<double> seconds(const QVariant& microseconds);

// A player's Volume (1.0 is full) on the scale 0 to 100; none when it is no
// number, not finite or negative. Louder than full reads as 100.
std::optional<double> volumePercent(const QVariant& volume);

// Brings a player's last known properties up to date with one
// PropertiesChanged signal: changed values replace the old ones (Metadata as
// a whole), invalidated ones are dropped.
void merge(QVariantMap& known, const QVariantMap& changed, const QStringList& invalidated);

// What a PropertiesChanged signal tells, given the properties known after the
// merge: every known property except Position, which players do not announce
// as it moves; a Position carried by the signal itself is kept.
QVariantMap announced(const QVariantMap& known, const QVariantMap& changed);

} // namespace PlayerProperties

} // namespace halvex
