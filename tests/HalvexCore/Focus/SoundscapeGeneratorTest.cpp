/*
 * Checks the synthesis of ambient sound from its parts up to whole renderings. The noise source,
 * the filters and the grain ring are tested alone first, then the generator that draws on them.
 * Generator tests set the sample rate before select(), which designs the filters, and then pull
 * frames with next() or render(). Noise seed, filter state, gain and frame counter carry on from
 * frame to frame and, in part, from sound to sound, so the order of calls decides the samples. The
 * checksum tests at the end compare exact bit patterns and notice a change in a single sample.
 */
#include "HalvexCore/Focus/SoundscapeGenerator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

using namespace halvex;

namespace {

// The sounds that produce a signal; off and custom are left out because they are silent. The order
// matters: the expected checksums of the twenty-second test are indexed by position in this array.
constexpr AmbientSound generated[] = { AmbientSound::rain, AmbientSound::ocean, AmbientSound::fire,
    AmbientSound::forest, AmbientSound::deep, AmbientSound::brown, AmbientSound::pink, AmbientSound::white };

// FNV-1a over the bit patterns of samples.
constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;

// Feeds the four bytes of the bit pattern into the hash, lowest byte first. Taking them by shifts
// instead of from memory makes the result independent of byte order, and using bits instead of
// values tells -0.0 from 0.0.
void mix(std::uint64_t& hash, float value)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        hash ^= bits & 0xffu;
        hash *= 0x100000001b3ull;
        bits >>= 8;
    }
}

// The hash of the frames of next(), left then right.
std::uint64_t checksum(SoundscapeGenerator& generator, int frames)
{
    // The hash depends on order. Left before right is also how render() interleaves two channels,
    // so a buffer can be hashed in the same way by walking through it.
    std::uint64_t hash = hashStart;
    for (int i = 0; i < frames; ++i) {
        const SoundscapeGenerator::Frame frame = generator.next();
        mix(hash, frame.left);
        mix(hash, frame.right);
    }
    return hash;
}

// Leaves out z1 and z2, so a filter that has already run can be compared with a freshly designed
// one. Equality is exact: both sides must come from the same arguments.
void expectSameCoefficients(const Biquad& actual, const Biquad& expected)
{
    EXPECT_EQ(actual.b0, expected.b0);
    EXPECT_EQ(actual.b1, expected.b1);
    EXPECT_EQ(actual.b2, expected.b2);
    EXPECT_EQ(actual.a1, expected.a1);
    EXPECT_EQ(actual.a2, expected.a2);
}

} // namespace

TEST(NoiseSource, FollowsTheXorshiftStreamFromItsSeed)
{
    NoiseSource noise;
    // Must equal the seed a new NoiseSource starts with, or the comparison of seeds fails on the
    // first turn. Xorshift never leads from a non-zero state to zero, so the stream cannot get
    // stuck.
    std::uint32_t x = 0x9E3779B9u;
    for (int i = 0; i < 1000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const float w = noise.rnd();
        EXPECT_EQ(noise.seed, x);
        // Dividing by 2^32 maps the state to -1..1. Both ends can occur: the largest states round
        // up to 4294967296.0f as floats and give exactly 1, hence LE and not LT below.
        EXPECT_EQ(w, 2.0f * (static_cast<float>(x) / 4294967296.0f) - 1.0f);
        ASSERT_GE(w, -1.0f);
        ASSERT_LE(w, 1.0f);
    }
}

TEST(Biquad, StartsAsPassThroughAndDesignsLeaveTheStateAlone)
{
    Biquad filter;
    // The second sample would come out changed if the first had left anything in the filter's
    // state.
    EXPECT_EQ(filter.process(0.25f), 0.25f);
    EXPECT_EQ(filter.process(-3.0f), -3.0f);

    filter.lowPass(1000, 0.7f, 44100);
    filter.process(1.0f);
    const float z1 = filter.z1;
    const float z2 = filter.z2;
    // Makes sure there is state to lose; with zeros the comparisons below would also hold for a
    // design that resets the filter.
    ASSERT_NE(z1, 0.0f);
    filter.highPass(300, 0.5f, 44100);
    EXPECT_EQ(filter.z1, z1);
    EXPECT_EQ(filter.z2, z2);
}

TEST(Biquad, DesignsHoldTheFrequencyAtFortyFivePercentOfTheRate)
{
    // The limit at 8000 Hz is 0.45 * 8000 = 3600 Hz, so asking for 7000 must give the coefficients
    // of 3600. The design at 3000 must differ, which shows that frequencies under the limit are
    // not held.
    for (auto design : { &Biquad::lowPass, &Biquad::highPass, &Biquad::bandPass }) {
        Biquad above;
        (above.*design)(7000, 0.6f, 8000);
        Biquad atLimit;
        (atLimit.*design)(3600, 0.6f, 8000);
        expectSameCoefficients(above, atLimit);
        Biquad below;
        (below.*design)(3000, 0.6f, 8000);
        EXPECT_NE(below.b0, atLimit.b0);
    }
}

TEST(Biquad, LowPassPassesDirectCurrentAndBandPassPeaksAtZeroDecibels)
{
    Biquad low;
    low.lowPass(1000, 0.7f, 44100);
    // For direct current z is 1, so the response is the sum of the b coefficients over 1 plus the
    // sum of the a coefficients. The high pass below must block it, so its numerator alone has to
    // add up to zero.
    EXPECT_NEAR((low.b0 + low.b1 + low.b2) / (1 + low.a1 + low.a2), 1.0f, 1e-4f);
    Biquad high;
    high.highPass(1000, 0.7f, 44100);
    EXPECT_NEAR(high.b0 + high.b1 + high.b2, 0.0f, 1e-6f);
    // A band-pass section answers 1 at its centre: b0 * 2j sin w0 / (a0 denominator) works out to 1.
    Biquad band;
    band.bandPass(2000, 6, 44100);
    // The centre frequency as an angle per sample, about 0.285 radians. Below, z stands for a
    // delay of one sample at that angle, and h is the filter's transfer function evaluated there.
    const double w = 2 * M_PI * 2000 / 44100;
    const std::complex<double> z = std::polar(1.0, -w);
    const std::complex<double> h = (double(band.b0) + double(band.b1) * z + double(band.b2) * z * z)
        / (1.0 + double(band.a1) * z + double(band.a2) * z * z);
    EXPECT_NEAR(std::abs(h), 1.0, 1e-3);
}

TEST(SoundscapeGenerator, TwoGeneratorsFedAlikeRenderAlike)
{
    SoundscapeGenerator a;
    SoundscapeGenerator b;
    // Rain comes first and last, so it is compared both from a new generator and after other
    // sounds have left their state behind.
    const AmbientSound sequence[] = { AmbientSound::rain, AmbientSound::fire, AmbientSound::forest, AmbientSound::ocean,
        AmbientSound::deep, AmbientSound::white, AmbientSound::rain };
    for (AmbientSound sound : sequence) {
        a.select(sound);
        b.select(sound);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(a.next(), b.next()) << "frame " << i << " of " << AmbientSounds::rawValue(sound).toStdString();
    }
}

TEST(SoundscapeGenerator, OffAndCustomAreSilentAndDrawNothingButStillMoveOn)
{
    for (AmbientSound sound : { AmbientSound::off, AmbientSound::custom }) {
        SoundscapeGenerator generator;
        generator.select(sound);
        // Read after select(), so that only draws made by next() are counted.
        const std::uint32_t seed = generator.state().noise.seed;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(generator.next(), (SoundscapeGenerator::Frame{ 0.0f, 0.0f }));
        EXPECT_EQ(generator.state().noise.seed, seed);
        // The frame counter and the gain advance even in silence, so a sound selected later starts
        // from a gain that has already been gliding.
        EXPECT_EQ(generator.state().counter, 100);
        EXPECT_GT(generator.gain(), 0.0f);
    }
}

TEST(SoundscapeGenerator, OutputStaysBelowOnePointTwoHoweverLoud)
{
    for (AmbientSound sound : generated) {
        for (float target : { 1.0f, 100.0f, 10000.0f }) {
            SoundscapeGenerator generator;
            generator.select(sound);
            generator.setTargetGain(target);
            // Sets the gain itself, not just its target; otherwise the first frames would rise
            // from 0 and not be rendered at the full gain.
            generator.setGain(target);
            float peak = 0;
            for (int i = 0; i < 48000; ++i) {
                const SoundscapeGenerator::Frame frame = generator.next();
                peak = std::max({ peak, std::fabs(frame.left), std::fabs(frame.right) });
            }
            EXPECT_LT(peak, 1.2f) << AmbientSounds::rawValue(sound).toStdString() << " at gain " << target;
            EXPECT_GT(peak, 0.0f);
        }
    }
}

TEST(SoundscapeGenerator, GainGlidesWithAnEighthOfASecondTimeConstant)
{
    SoundscapeGenerator generator;
    // Off is enough here, because the gain glides whether or not there is a signal.
    generator.select(AmbientSound::off);
    ASSERT_EQ(generator.gain(), 0.0f);
    ASSERT_EQ(generator.targetGain(), 0.5f);
    for (int i = 0; i < 5513; ++i) // 0.125 s at 44100 frames a second
        generator.next();
    // After one time constant the gain has covered 1 - 1/e = 0.632 of the way from 0 to 0.5, which
    // is 0.316.
    EXPECT_NEAR(generator.gain(), 0.316f, 0.001f);

    const float from = generator.gain();
    generator.setTargetGain(0);
    for (int i = 0; i < 30870; ++i) // 0.7 s
        generator.next();
    // 0.7 s is 5.6 time constants, and e^-5.6 is about 0.0037.
    EXPECT_NEAR(generator.gain() / from, 0.0037f, 0.0002f);
}

TEST(SoundscapeGenerator, RainFiltersFollowTheSampleRate)
{
    SoundscapeGenerator generator;
    // Has to come before select(), since the coefficients are compared with no frame rendered in
    // between. At this rate 3600 Hz is also exactly the highest frequency a design takes.
    generator.setSampleRate(8000);
    generator.select(AmbientSound::rain);
    Biquad lowPass;
    lowPass.lowPass(3600, 0.6f, 8000);
    expectSameCoefficients(generator.state().gL, lowPass);
    expectSameCoefficients(generator.state().gR, lowPass);
    Biquad highPass;
    highPass.highPass(500, 0.6f, 8000);
    expectSameCoefficients(generator.state().fL, highPass);
}

TEST(SoundscapeGenerator, SelectCopiesTheLeftFiltersWholeToTheRight)
{
    SoundscapeGenerator generator;
    generator.select(AmbientSound::forest);
    for (int i = 0; i < 1000; ++i)
        generator.next();
    // The forest's right band sits higher, and each side has its own state.
    ASSERT_NE(generator.state().fL, generator.state().fR);
    ASSERT_NE(generator.state().fL.z1, 0.0f);

    generator.select(AmbientSound::rain);
    // Whole filters are compared, state included: the right side goes on from the left side's z1
    // and z2 and is not reset to zero, which could be heard as a jump.
    EXPECT_EQ(generator.state().fL, generator.state().fR);
    EXPECT_EQ(generator.state().gL, generator.state().gR);
    EXPECT_NE(generator.state().fR.z1, 0.0f);
}

TEST(SoundscapeGenerator, SoundsWithoutFiltersLeaveThemAsTheyWere)
{
    SoundscapeGenerator generator;
    generator.select(AmbientSound::forest);
    for (int i = 0; i < 200; ++i)
        generator.next();
    // Taken after the forest has run, so both its coefficients and its state would show a change.
    // One generator goes through all five sounds, and the copy must still match after each
    // select().
    const Biquad fR = generator.state().fR;
    for (AmbientSound sound :
        { AmbientSound::off, AmbientSound::brown, AmbientSound::pink, AmbientSound::white, AmbientSound::custom }) {
        generator.select(sound);
        EXPECT_EQ(generator.kind(), sound);
        EXPECT_EQ(generator.state().fR, fR);
    }
}

TEST(GrainRing, AThirteenthGrainTakesTheNextSlotWhateverSoundsThere)
{
    GrainRing ring;
    // Twelve starts fill the ring once, so the next index wraps round to 0. The arguments are
    // level, decay per frame and pan, followed by the centre, the Q and the sample rate of the
    // grain's filter.
    for (int i = 0; i < 12; ++i)
        ring.start(0.5f + 0.01f * static_cast<float>(i), 0.999f, 0.5f, 2000, 6, 44100);
    EXPECT_EQ(ring.nextGrain(), 0);
    // No slot has faded, so the thirteenth start cannot find a free one and has to cut off a
    // grain.
    for (std::size_t slot = 0; slot < GrainRing::size; ++slot)
        ASSERT_GT(ring.grain(slot).env, 0.0005f);

    ring.start(0.9f, 0.95f, 0.25f, 3000, 2, 44100);
    EXPECT_EQ(ring.nextGrain(), 1);
    EXPECT_EQ(ring.grain(0).env, 0.9f);
    EXPECT_EQ(ring.grain(0).decay, 0.95f);
    EXPECT_EQ(ring.grain(0).pan, 0.25f);
    EXPECT_EQ(ring.grain(0).filter.z1, 0.0f);
    // The neighbour keeps its own level, 0.5 + 0.01 * 1.
    EXPECT_EQ(ring.grain(1).env, 0.51f);
}

TEST(GrainRing, SkipsQuietGrainsWithoutDrawing)
{
    GrainRing ring;
    NoiseSource noise;
    float left = 0;
    float right = 0;
    ring.sound(noise, left, right);
    // An empty ring must not advance the noise: a draw here would shift the random stream, and
    // with it every later sample.
    EXPECT_EQ(noise.seed, NoiseSource{}.seed);

    ring.start(0.5f, 0.5f, 0.0f, 2000, 6, 44100);
    ring.sound(noise, left, right);
    EXPECT_NE(noise.seed, NoiseSource{}.seed);
    EXPECT_EQ(right, 0.0f); // pan 0: left only
    EXPECT_NE(left, 0.0f);
    // One frame multiplies the level by the decay: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(ring.grain(0).env, 0.25f);
}

TEST(SoundscapeGenerator, ForestBeginsItsFirstPhraseAfterFourSecondsAndEndsItWithNoChirpLeft)
{
    SoundscapeGenerator generator;
    generator.setSampleRate(8000);
    generator.select(AmbientSound::forest);
    int firstChirp = -1;
    std::int64_t phraseLength = 0;
    int chirpsStarted = 0;
    bool wasSounding = false;
    // Counts from 1, so firstChirp is the number of frames rendered when the chirp began. Twelve
    // seconds bound the loop in case the phrase never ends.
    for (int frame = 1; frame <= 8000 * 12; ++frame) {
        generator.next();
        const auto& s = generator.state();
        // chirpT is negative while no chirp sounds. Each change from silent to sounding counts as
        // one chirp, so the chirps of a phrase need at least one silent frame between them.
        const bool sounding = s.chirpT >= 0;
        if (sounding && !wasSounding) {
            if (firstChirp < 0) {
                firstChirp = frame;
                // chirpsLeft no longer includes the chirp that has just begun, hence the 1 added
                // for the length of the whole phrase.
                phraseLength = s.chirpsLeft + 1;
            }
            ++chirpsStarted;
        }
        wasSounding = sounding;
        // No chirp left is not enough to stop: the last one still sounds after the count has
        // reached 0.
        if (firstChirp > 0 && s.chirpsLeft == 0 && !sounding)
            break;
    }
    // 4 s counted down in single-precision steps of 1/8000 s.
    EXPECT_NEAR(firstChirp / 8000.0, 4.0, 0.002);
    EXPECT_GE(phraseLength, 2);
    EXPECT_LE(phraseLength, 6);
    EXPECT_EQ(chirpsStarted, phraseLength);
    EXPECT_EQ(generator.state().chirpsLeft, 0);
    // By now the wait for the next phrase is set. The 0.01 allows for frames that have already
    // counted it down.
    EXPECT_GE(generator.state().birdTimer, 2.5f - 0.01f);
}

TEST(SoundscapeGenerator, OceanRedesignsItsFiltersInEverySixtyFourthFrameEverRendered)
{
    SoundscapeGenerator generator;
    generator.select(AmbientSound::pink);
    // The counter runs on through a change of sound: after 60 frames of pink, the ocean's fourth
    // frame is the 64th and not its own 64th.
    for (int i = 0; i < 60; ++i)
        generator.next();
    generator.select(AmbientSound::ocean);
    Biquad designed;
    // The filter select() gives the ocean, which has to stay in place through frames 61 to 63.
    designed.lowPass(600, 0.7f, 44100);
    for (int i = 61; i < 64; ++i) {
        generator.next();
        expectSameCoefficients(generator.state().fL, designed);
    }
    generator.next(); // the 64th frame
    // A smooth rise over the first 0.3 of the wave: with u = waveT / 0.3 it is 3u² - 2u³. At u =
    // 0.5 this gives 0.5, and the cutoff is 250 + 2600 * 0.25 = 900 Hz.
    const float envL = (3 - 2 * (generator.state().waveT / 0.3f)) * std::pow(generator.state().waveT / 0.3f, 2.0f);
    Biquad swell;
    swell.lowPass(250 + 2600 * envL * envL, 0.7f, 44100);
    EXPECT_NEAR(generator.state().fL.b0, swell.b0, 1e-9f);
    EXPECT_NE(generator.state().fL.b0, designed.b0);
    EXPECT_NE(generator.state().fR.b0, generator.state().fL.b0); // the right wave stands elsewhere
}

TEST(SoundscapeGenerator, APostedSoundIsTakenAtTheStartOfTheNextBlock)
{
    SoundscapeGenerator generator;
    generator.select(AmbientSound::white);
    std::vector<float> block(2 * 64);
    generator.post(AmbientSound::rain);
    EXPECT_TRUE(generator.hasPending());
    // post() only leaves a request; the old sound stays selected until render() picks it up.
    EXPECT_EQ(generator.kind(), AmbientSound::white);
    generator.render(block.data(), 64, 2);
    EXPECT_FALSE(generator.hasPending());
    EXPECT_EQ(generator.kind(), AmbientSound::rain);

    // The same frames as selecting directly before rendering.
    SoundscapeGenerator direct;
    // White is selected here too, because a sound takes over state from the one before it.
    direct.select(AmbientSound::white);
    direct.select(AmbientSound::rain);
    for (int i = 0; i < 64; ++i) {
        const SoundscapeGenerator::Frame frame = direct.next();
        ASSERT_EQ(block[2 * i], frame.left);
        ASSERT_EQ(block[2 * i + 1], frame.right);
    }
}

TEST(SoundscapeGenerator, RendersLeftOnlyIntoOneChannelAndSilenceIntoMore)
{
    SoundscapeGenerator one;
    SoundscapeGenerator four;
    SoundscapeGenerator reference;
    // 7 lies far above what the generator puts out, so a sample that render() failed to write
    // would stand out.
    std::vector<float> mono(32, 7.0f);
    std::vector<float> quad(4 * 32, 7.0f);
    one.render(mono.data(), 32, 1);
    four.render(quad.data(), 32, 4);
    for (int i = 0; i < 32; ++i) {
        const SoundscapeGenerator::Frame frame = reference.next();
        EXPECT_EQ(mono[i], frame.left);
        EXPECT_EQ(quad[4 * i], frame.left);
        EXPECT_EQ(quad[4 * i + 1], frame.right);
        EXPECT_EQ(quad[4 * i + 2], 0.0f);
        EXPECT_EQ(quad[4 * i + 3], 0.0f);
    }
}

// The first second at 48 kHz of each sound from a new generator: any change to a
// recipe, a constant or the order of draws changes these.
struct Golden {
    AmbientSound sound;
    std::uint64_t checksum;
};

// Runs once for each sound, so a change to one recipe fails under that sound alone.
class SoundscapeGolden : public testing::TestWithParam<Golden> { };

TEST_P(SoundscapeGolden, FirstSecondAtFortyEightKilohertz)
{
    SoundscapeGenerator generator;
    generator.setSampleRate(48000);
    generator.select(GetParam().sound);
    const std::uint64_t sum = checksum(generator, 48000);
    // A mismatch prints the new sum in hexadecimal, the form used in the list below.
    EXPECT_EQ(sum, GetParam().checksum) << std::hex << "0x" << sum << " for "
                                        << AmbientSounds::rawValue(GetParam().sound).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundscapeGolden,
    testing::Values(Golden{ AmbientSound::rain, 0x9f142db0d270d220ull },
        Golden{ AmbientSound::ocean, 0xef7810f02c9fff25ull }, Golden{ AmbientSound::fire, 0x27aa70d828e10864ull },
        Golden{ AmbientSound::forest, 0x2a8c12a6235be0c5ull }, Golden{ AmbientSound::deep, 0x63d8260907b3779bull },
        Golden{ AmbientSound::brown, 0xac755ca7973077cfull }, Golden{ AmbientSound::pink, 0x695ea0212d2501b3ull },
        Golden{ AmbientSound::white, 0x209d8d833ba659b2ull }));

TEST(SoundscapeGenerator, RenderingInBlocksGivesTheFramesOfNext)
{
    for (AmbientSound sound : generated) {
        SoundscapeGenerator blocks;
        SoundscapeGenerator frames;
        blocks.select(sound);
        frames.select(sound);
        std::vector<float> out(2 * 100);
        // Sizes on both sides of 32, and some that are no multiple of anything likely, so state
        // has to carry over between blocks. After 1 + 7 + 32 = 40 frames, the ocean's redesign in
        // frame 64 falls inside the block of 33.
        for (std::size_t size : { 1u, 7u, 32u, 33u, 100u, 64u }) {
            blocks.render(out.data(), size, 2);
            for (std::size_t i = 0; i < size; ++i) {
                const SoundscapeGenerator::Frame frame = frames.next();
                ASSERT_EQ(out[2 * i], frame.left) << AmbientSounds::rawValue(sound).toStdString();
                ASSERT_EQ(out[2 * i + 1], frame.right) << AmbientSounds::rawValue(sound).toStdString();
            }
        }
    }
}

TEST(SoundscapeGenerator, SixteenBitOutputIsTheClampedFloatOutput)
{
    SoundscapeGenerator wide;
    SoundscapeGenerator reference;
    wide.select(AmbientSound::white);
    reference.select(AmbientSound::white);
    // The same high gain on both, so that samples go beyond 1 and the clamp has work to do.
    for (SoundscapeGenerator* generator : { &wide, &reference }) {
        generator->setTargetGain(40);
        generator->setGain(40);
    }
    std::vector<std::int16_t> out(2 * 4000);
    wide.render(out.data(), 4000, 2);
    bool clamped = false;
    for (int i = 0; i < 4000; ++i) {
        const SoundscapeGenerator::Frame frame = reference.next();
        // The clamp comes before the scaling, so 1.1 becomes 32767 and not a wrapped value. The
        // lowest output is -32767; -32768 does not occur.
        EXPECT_EQ(out[2 * i], static_cast<std::int16_t>(std::lrint(std::clamp(frame.left, -1.0f, 1.0f) * 32767)));
        clamped = clamped || std::fabs(frame.left) > 1.0f;
    }
    // Without a sample beyond 1 the comparison would say nothing about clamping.
    EXPECT_TRUE(clamped);
}

// Bird phrases begin only after four seconds, so the forest gets a second
// checksum over its first five.
TEST(SoundscapeGolden, ForestWithItsFirstBirdPhrase)
{
    SoundscapeGenerator generator;
    generator.setSampleRate(48000);
    generator.select(AmbientSound::forest);
    const std::uint64_t sum = checksum(generator, 5 * 48000);
    EXPECT_EQ(sum, 0x6a4247a414512349ull) << std::hex << "0x" << sum;
}

// Twenty seconds of each sound as the audio output takes it: blocks of changing
// sizes, with the target gain moved twice on the way, so that the rendering
// path passes waves, bird phrases, grains and gain glides. Any change to what
// render() computes changes these.
TEST(SoundscapeGolden, TwentySecondsRenderedInBlocks)
{
    // In the order of generated.
    constexpr std::uint64_t expected[]
        = { 0xcc18e44fa3f066eaull, 0x3e32e6483a7d286full, 0xcc4f8de1942f3503ull, 0x5f94af83b8082e36ull,
              0x8c4c58512b0e868bull, 0x180c34474c19b2dull, 0x56303eb2a04d09b0ull, 0xb8330797bad9f2full };
    // Used in rotation; out has to hold the largest, 1024 frames of two channels.
    constexpr std::size_t blocks[] = { 512, 441, 37, 1, 1024, 64, 300 };
    std::vector<float> out(2 * 1024);
    for (std::size_t s = 0; s < std::size(generated); ++s) {
        SoundscapeGenerator generator;
        generator.setSampleRate(48000);
        generator.select(generated[s]);
        std::uint64_t hash = hashStart;
        std::size_t done = 0;
        // Only whole blocks are rendered, so the hash covers slightly more than 20 s: 960752
        // frames instead of 960000. Changing a block size therefore changes the checksums too.
        for (std::size_t b = 0; done < 20 * 48000; ++b) {
            // The target is looked at between blocks, so it moves at the first block that starts
            // at or after 8 s. Nothing resets it at 9 s: 0.2 holds until 14 s.
            if (done >= 8 * 48000 && done < 9 * 48000)
                generator.setTargetGain(0.2f);
            else if (done >= 14 * 48000)
                generator.setTargetGain(0.9f);
            const std::size_t frames = blocks[b % std::size(blocks)];
            generator.render(out.data(), frames, 2);
            for (std::size_t i = 0; i < 2 * frames; ++i)
                mix(hash, out[i]);
            done += frames;
        }
        EXPECT_EQ(hash, expected[s]) << std::hex << "0x" << hash << " for "
                                     << AmbientSounds::rawValue(generated[s]).toStdString();
    }
}
