/*
 * Looks up the stored name, icon symbol and hint of a background sound in one table indexed by the
 * enumeration's value, and searches the same table to turn a stored name back into a sound.
 */
#include "HalvexCore/Focus/AmbientSound.h"

namespace halvex::AmbientSounds {

namespace {

struct Entry {
    const char* raw;
    const char* icon;
    const char* hint;
};

// In the order of the enumeration.
constexpr std::array<Entry, 10> entries{ {
    { "Off", "speaker.slash", "No background sound" },
    { "Rain", "cloud.rain", "Steady rain with droplets" },
    { "Ocean", "water.waves", "Slow rolling waves" },
    { "Fireplace", "flame", "Crackling fireplace" },
    { "Forest", "leaf", "Wind in the trees with birds" },
    { "Deep focus", "sparkles", "Soft evolving drone \u2014 great for deep work" },
    { "Brown", "circle.fill", "Brown noise \u2014 deep and warm" },
    { "Pink", "circle.lefthalf.filled", "Pink noise \u2014 balanced" },
    { "White", "circle", "White noise \u2014 bright, masks chatter" },
    { "Your file", "music.note", "Loop an audio file of your own" },
} };

const Entry& entry(AmbientSound sound)
{
    // The index is the enumerator's value, so a sound added in the middle needs its row at the
    // same position, or every later sound shows its neighbour's texts.
    return entries[static_cast<std::size_t>(sound)];
}

} // namespace

QString rawValue(AmbientSound sound)
{
    return QString::fromUtf8(entry(sound).raw);
}

std::optional<AmbientSound> fromRawValue(const QString& text)
{
    for (AmbientSound sound : all) {
        // Case counts: "rain" gives none. The names are plain ASCII, as a Latin-1 comparison
        // needs.
        if (text == QLatin1String(entry(sound).raw))
            return sound;
    }
    return std::nullopt;
}

QString icon(AmbientSound sound)
{
    return QString::fromUtf8(entry(sound).icon);
}

QString hint(AmbientSound sound)
{
    return QString::fromUtf8(entry(sound).hint);
}

} // namespace halvex::AmbientSounds
