#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace halvex {

// The background sounds a focus session can play: nothing, the eight generated
// soundscapes, and an audio file of the user's own. The raw value is what the
// "ambientSound" preference stores.
enum class AmbientSound : std::uint8_t { off, rain, ocean, fire, forest, deep, brown, pink, white, custom };

namespace AmbientSounds {

// Every sound, in the order of the Focus tab's tiles.
inline constexpr std::array<AmbientSound, 10> all{ AmbientSound::off, AmbientSound::rain, AmbientSound::ocean,
    AmbientSound::fire, AmbientSound::forest, AmbientSound::deep, AmbientSound::brown, AmbientSound::pink,
    AmbientSound::white, AmbientSound::custom };

// "Off", "Rain", ..., "Your file"; also the sound's identity.
QString rawValue(AmbientSound sound);
// The sound whose raw value is exactly `text`; none for anything else.
std::optional<AmbientSound> fromRawValue(const QString& text);
// The symbol name of the sound's icon.
QString icon(AmbientSound sound);
// The one-line description shown under the sound tiles.
QString hint(AmbientSound sound);
// Whether the soundscape generator renders it (rain to white).
constexpr bool isGenerated(AmbientSound sound)
{
    return sound != AmbientSound::off && sound != AmbientSound::custom;
}

} // namespace AmbientSounds

} // namespace halvex
