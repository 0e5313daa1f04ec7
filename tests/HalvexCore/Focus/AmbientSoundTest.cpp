/*
 * Pins the text form of the ambient sounds: every sound survives the trip through rawValue() and
 * fromRawValue(), and all lists them in a fixed order with fixed strings.
 */
#include "HalvexCore/Focus/AmbientSound.h"

#include <gtest/gtest.h>

using namespace halvex;

TEST(AmbientSound, ReadsBackExactlyItsOwnRawValues)
{
    for (AmbientSound sound : AmbientSounds::all)
        EXPECT_EQ(AmbientSounds::fromRawValue(AmbientSounds::rawValue(sound)), sound);
    EXPECT_EQ(AmbientSounds::fromRawValue(QStringLiteral("Fireplace")), AmbientSound::fire);
    EXPECT_EQ(AmbientSounds::fromRawValue(QStringLiteral("Deep focus")), AmbientSound::deep);
    EXPECT_EQ(AmbientSounds::fromRawValue(QStringLiteral("Your file")), AmbientSound::custom);
    // Matching is exact: letter case and surrounding spaces count, and an unknown or empty string
    // gives nullopt instead of a fallback sound.
    for (const char* other : { "fire", "deep", "Your File", "", " Rain", "Off " })
        EXPECT_EQ(AmbientSounds::fromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(AmbientSound, ListsTheTilesInOrderWithTheirSymbolsAndHints)
{
    // One string for each element of all, in the same order: the loop takes its bound from all,
    // not from this array.
    const char* raws[]
        = { "Off", "Rain", "Ocean", "Fireplace", "Forest", "Deep focus", "Brown", "Pink", "White", "Your file" };
    for (std::size_t i = 0; i < AmbientSounds::all.size(); ++i)
        EXPECT_EQ(AmbientSounds::rawValue(AmbientSounds::all[i]), QString::fromUtf8(raws[i]));
    EXPECT_EQ(AmbientSounds::icon(AmbientSound::ocean), QStringLiteral("water.waves"));
    EXPECT_EQ(
        AmbientSounds::hint(AmbientSound::deep), QStringLiteral("Soft evolving drone \u2014 great for deep work"));
    EXPECT_FALSE(AmbientSounds::isGenerated(AmbientSound::off));
    EXPECT_FALSE(AmbientSounds::isGenerated(AmbientSound::custom));
    EXPECT_TRUE(AmbientSounds::isGenerated(AmbientSound::white));
}
