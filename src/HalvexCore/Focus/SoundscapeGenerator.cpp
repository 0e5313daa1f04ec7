#include "HalvexCore/Focus/SoundscapeGenerator.h"
#include "HalvexCore/Focus/SoundMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace halvex {

namespace {

// Oscillators take their phase in turns; this π (and its double) is part of the
// sound, as is the 2π of the filter designs.
constexpr float pi = 3.1415925f;
constexpr float twoPi = 2.0f * pi;
constexpr float designTwoPi = 6.283185f;

// Phases live in [0, 1]: one turn is taken off once a phase passes 1.
HALVEX_SOUND_INLINE void wrap(float& phase)
{
    if (phase > 1.0f)
        phase -= 1.0f;
}

// Moves `count` phases on by their steps and writes the arguments of the
// sines of the first `used`; loops without branches, so that they vectorise.
HALVEX_SOUND_INLINE void advancePhases(float* __restrict phases, const float* __restrict steps, float* __restrict args,
    std::size_t count, std::size_t used)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float moved = phases[i] + steps[i];
        const float turned = moved - 1.0f; // worked out either way: a select, not a branch
        phases[i] = moved > 1.0f ? turned : moved;
    }
    for (std::size_t i = 0; i < used; ++i)
        args[i] = twoPi * phases[i];
}

// Calls `f` with the sound as a compile-time constant.
template <typename F>
inline decltype(auto) withKind(AmbientSound kind, F&& f)
{
    switch (kind) {
    case AmbientSound::rain:
        return f(std::integral_constant<AmbientSound, AmbientSound::rain>{});
    case AmbientSound::ocean:
        return f(std::integral_constant<AmbientSound, AmbientSound::ocean>{});
    case AmbientSound::fire:
        return f(std::integral_constant<AmbientSound, AmbientSound::fire>{});
    case AmbientSound::forest:
        return f(std::integral_constant<AmbientSound, AmbientSound::forest>{});
    case AmbientSound::deep:
        return f(std::integral_constant<AmbientSound, AmbientSound::deep>{});
    case AmbientSound::brown:
        return f(std::integral_constant<AmbientSound, AmbientSound::brown>{});
    case AmbientSound::pink:
        return f(std::integral_constant<AmbientSound, AmbientSound::pink>{});
    case AmbientSound::white:
        return f(std::integral_constant<AmbientSound, AmbientSound::white>{});
    case AmbientSound::off:
        return f(std::integral_constant<AmbientSound, AmbientSound::off>{});
    case AmbientSound::custom:
        break;
    }
    return f(std::integral_constant<AmbientSound, AmbientSound::custom>{});
}

// The xorshift-32 step of NoiseSource.
constexpr std::uint32_t xorshift(std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The step is linear over GF(2), so `steps` steps at once are a 32×32 bit
// matrix, applied here a byte of the state at a time.
struct Jump {
    std::array<std::array<std::uint32_t, 256>, 4> byByte{};

    constexpr std::uint32_t operator()(std::uint32_t x) const
    {
        return byByte[0][x & 0xffu] ^ byByte[1][(x >> 8) & 0xffu] ^ byByte[2][(x >> 16) & 0xffu] ^ byByte[3][x >> 24];
    }
};

constexpr Jump makeJump(int steps)
{
    std::array<std::uint32_t, 32> column{};
    for (int bit = 0; bit < 32; ++bit) {
        std::uint32_t x = 1u << bit;
        for (int i = 0; i < steps; ++i)
            x = xorshift(x);
        column[static_cast<std::size_t>(bit)] = x;
    }
    Jump jump;
    for (std::size_t byte = 0; byte < 4; ++byte) {
        for (std::uint32_t value = 0; value < 256; ++value) {
            std::uint32_t x = 0;
            for (std::size_t bit = 0; bit < 8; ++bit) {
                if ((value >> bit) & 1u)
                    x ^= column[8 * byte + bit];
            }
            jump.byByte[byte][value] = x;
        }
    }
    return jump;
}

// The draws of a NoiseSource taken ahead of time, for rendering: the same
// values in the same order, but worked out hundreds at a time in independent
// lanes rather than each waiting for the one before. The source's seed is that
// of the last draw taken once finish() has run.
class DrawAhead {
public:
    // No frame of any sound draws more than this.
    static constexpr std::size_t mostPerFrame = 32;

    explicit DrawAhead(NoiseSource& source) : m_source(source), m_start(source.seed) { }

    // Makes sure that the next `count` draws (at most mostPerFrame) are at hand.
    HALVEX_SOUND_INLINE void reserve(std::size_t count)
    {
        if (m_next + count > m_ready)
            refill();
    }
    HALVEX_SOUND_INLINE float rnd() { return m_values[m_next++]; }
    HALVEX_SOUND_INLINE float unit() { return (rnd() + 1.0f) * 0.5f; }

    // Hands the stream back to the source, after the last draw taken.
    void finish() { m_source.seed = seed(); }

private:
    // Lane j holds draws j·depth … j·depth + depth − 1, one per step; groups
    // of lanes run side by side.
    static constexpr std::size_t lanes = 32;
    static constexpr std::size_t depth = 16;
    static constexpr std::size_t group = 16;
    static constexpr std::size_t size = lanes * depth;
    static_assert(mostPerFrame <= size);

    static std::size_t at(std::size_t draw) { return (draw % depth) * lanes + draw / depth; }
    std::uint32_t seed() const { return m_next == 0 ? m_start : m_raw[at(m_next - 1)]; }

    [[gnu::noinline]] HALVEX_SOUND_CLONES void refill()
    {
        static constexpr Jump jumpLane = makeJump(static_cast<int>(depth));
        static constexpr Jump jumpGroup = makeJump(static_cast<int>(group * depth));
        m_start = seed();
        alignas(64) std::array<std::uint32_t, lanes> lane;
        lane[0] = m_start;
        for (std::size_t j = 1; j < group; ++j)
            lane[j] = jumpLane(lane[j - 1]);
        for (std::size_t j = group; j < lanes; ++j)
            lane[j] = jumpGroup(lane[j - group]);
        for (std::size_t step = 0; step < depth; ++step) {
            for (std::size_t j = 0; j < lanes; ++j) {
                lane[j] = xorshift(lane[j]);
                m_raw[step * lanes + j] = lane[j];
            }
        }
        alignas(64) std::array<float, size> inLanes;
        for (std::size_t i = 0; i < size; ++i) {
            // As NoiseSource::rnd() works it out. The compiler converts the
            // unsigned 32 bits in one instruction where the processor has one
            // (AVX-512), else from two exact 16-bit halves: the same float.
            inLanes[i] = 2.0f * (static_cast<float>(m_raw[i]) * 0x1p-32f) - 1.0f;
        }
        for (std::size_t j = 0; j < lanes; ++j) {
            for (std::size_t step = 0; step < depth; ++step)
                m_values[j * depth + step] = inLanes[step * lanes + j];
        }
        m_next = 0;
        m_ready = size;
    }

    NoiseSource& m_source;
    std::uint32_t m_start; // the seed before the first draw in the lanes
    std::size_t m_next = 0;
    std::size_t m_ready = 0;
    alignas(64) std::array<std::uint32_t, size> m_raw;
    alignas(64) std::array<float, size> m_values; // in the order of the draws
};

// Frames are rendered in runs of this many.
constexpr std::size_t run = 64;

// The gain and the soft clip of a run of frames (as frame() does it), from
// their signals and gains, left and right in turn, then the samples into `out`.
template <typename Sample, typename Convert>
HALVEX_SOUND_INLINE void finishRun(const float* __restrict x, const float* __restrict gains, std::size_t n,
    Sample* __restrict out, std::size_t stride, Convert convert)
{
    alignas(64) float clipped[2 * run];
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const float y = x[i] * gains[i];
        clipped[i] = 1.2f * y / (1.0f + std::fabs(y));
    }
    if (stride == 2) {
        for (std::size_t i = 0; i < 2 * n; ++i)
            out[i] = convert(clipped[i]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Sample* slot = out + i * stride;
        slot[0] = convert(clipped[2 * i]);
        if (stride >= 2)
            slot[1] = convert(clipped[2 * i + 1]);
        for (std::size_t c = 2; c < stride; ++c)
            slot[c] = Sample{};
    }
}

// Left and right side by side: one operation works out both channels, with
// the very operations of the one-channel blocks.
using Pair = float __attribute__((vector_size(8)));
// Two pairs side by side.
using Quad = float __attribute__((vector_size(16)));
// The drone's voices side by side.
using Voices = float __attribute__((vector_size(32)));

HALVEX_SOUND_INLINE Pair low(Quad q)
{
    return __builtin_shufflevector(q, q, 0, 1);
}
HALVEX_SOUND_INLINE Pair high(Quad q)
{
    return __builtin_shufflevector(q, q, 2, 3);
}

template <typename Noise>
HALVEX_SOUND_INLINE Pair drawPair(Noise& noise)
{
    const float left = noise.rnd();
    const float right = noise.rnd();
    return Pair{ left, right };
}

HALVEX_SOUND_INLINE void put(float* x, Pair value)
{
    x[0] = value[0];
    x[1] = value[1];
}

// Two Biquads side by side.
struct PairBiquad {
    Pair b0, b1, b2, a1, a2, z1, z2;

    void setCoefficients(const Biquad& l, const Biquad& r)
    {
        b0 = Pair{ l.b0, r.b0 };
        b1 = Pair{ l.b1, r.b1 };
        b2 = Pair{ l.b2, r.b2 };
        a1 = Pair{ l.a1, r.a1 };
        a2 = Pair{ l.a2, r.a2 };
    }
    void load(const Biquad& l, const Biquad& r)
    {
        setCoefficients(l, r);
        z1 = Pair{ l.z1, r.z1 };
        z2 = Pair{ l.z2, r.z2 };
    }
    void store(Biquad& l, Biquad& r) const
    {
        l = Biquad{ b0[0], b1[0], b2[0], a1[0], a2[0], z1[0], z2[0] };
        r = Biquad{ b0[1], b1[1], b2[1], a1[1], a2[1], z1[1], z2[1] };
    }
    HALVEX_SOUND_INLINE Pair process(Pair x)
    {
        const Pair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

HALVEX_SOUND_INLINE Quad join(Pair a, Pair b)
{
    return __builtin_shufflevector(a, b, 0, 1, 2, 3);
}

// Two PairBiquads in cascade, side by side, the second a frame behind the
// first: one pass works out the first for this frame (lanes 0 and 1) and the
// second for the frame before (lanes 2 and 3), whose input, the first's output
// then, is at hand. Each lane runs the very operations of PairBiquad.
struct Cascade {
    Quad b0, b1, b2, a1, a2, z1, z2;
    Pair firstOut{}; // the first's output of the frame before

    Cascade(const PairBiquad& first, const PairBiquad& second)
        : b0(join(first.b0, second.b0)),
          b1(join(first.b1, second.b1)),
          b2(join(first.b2, second.b2)),
          a1(join(first.a1, second.a1)),
          a2(join(first.a2, second.a2)),
          z1(join(first.z1, second.z1)),
          z2(join(first.z2, second.z2))
    {
    }
    void store(PairBiquad& first, PairBiquad& second) const
    {
        first.z1 = low(z1);
        first.z2 = low(z2);
        second.z1 = high(z1);
        second.z2 = high(z2);
    }

    // The first frame of a run: its input into the first filter only.
    HALVEX_SOUND_INLINE void firstOnly(Pair x)
    {
        const Quad keep1 = z1;
        const Quad keep2 = z2;
        firstOut = low(step(join(x, Pair{})));
        z1 = join(low(z1), high(keep1));
        z2 = join(low(z2), high(keep2));
    }
    // This frame's input into the first filter and the first's output of the
    // frame before into the second; answers the second's output for that frame.
    HALVEX_SOUND_INLINE Pair both(Pair x)
    {
        const Quad y = step(join(x, firstOut));
        firstOut = low(y);
        return high(y);
    }
    // After the last frame of a run: the first's output into the second only;
    // answers the second's output.
    HALVEX_SOUND_INLINE Pair secondOnly()
    {
        const Quad keep1 = z1;
        const Quad keep2 = z2;
        const Quad y = step(join(Pair{}, firstOut));
        z1 = join(low(keep1), high(z1));
        z2 = join(low(keep2), high(z2));
        return high(y);
    }

private:
    HALVEX_SOUND_INLINE Quad step(Quad x)
    {
        const Quad y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace

// The stereo filters of State, side by side.
struct SoundscapeGenerator::Stereo {
    // The first six stages of both pink filters, two stages to a vector, left
    // and right in turn; the seventh holds only the last draw, scaled.
    std::array<Quad, 3> pink;
    Pair pink6;
    Pair brown;
    PairBiquad f, g;

    explicit Stereo(const State& s)
    {
        const PinkNoise& l = s.pinkL;
        const PinkNoise& r = s.pinkR;
        pink = { Quad{ l.b0, r.b0, l.b1, r.b1 }, Quad{ l.b2, r.b2, l.b3, r.b3 }, Quad{ l.b4, r.b4, l.b5, r.b5 } };
        pink6 = Pair{ l.b6, r.b6 };
        brown = Pair{ s.brownL.v, s.brownR.v };
        f.load(s.fL, s.fR);
        g.load(s.gL, s.gR);
    }
    void store(State& s) const
    {
        s.pinkL = PinkNoise{ pink[0][0], pink[0][2], pink[1][0], pink[1][2], pink[2][0], pink[2][2], pink6[0] };
        s.pinkR = PinkNoise{ pink[0][1], pink[0][3], pink[1][1], pink[1][3], pink[2][1], pink[2][3], pink6[1] };
        s.brownL.v = brown[0];
        s.brownR.v = brown[1];
        f.store(s.fL, s.fR);
        g.store(s.gL, s.gR);
    }

    // PinkNoise::next on both sides: two stages at a time, then added up
    // stage by stage, in order.
    HALVEX_SOUND_INLINE Pair pinkNext(Pair w)
    {
        const Quad ws = __builtin_shufflevector(w, w, 0, 1, 0, 1);
        pink[0] = Quad{ 0.99886f, 0.99886f, 0.99332f, 0.99332f } * pink[0]
            + Quad{ 0.0555179f, 0.0555179f, 0.0750759f, 0.0750759f } * ws;
        pink[1] = Quad{ 0.969f, 0.969f, 0.8665f, 0.8665f } * pink[1]
            + Quad{ 0.153852f, 0.153852f, 0.3104856f, 0.3104856f } * ws;
        pink[2] = Quad{ 0.55f, 0.55f, -0.7616f, -0.7616f } * pink[2]
            + Quad{ 0.5329522f, 0.5329522f, -0.016898f, -0.016898f } * ws;
        Pair sum = low(pink[0]) + high(pink[0]);
        sum += low(pink[1]);
        sum += high(pink[1]);
        sum += low(pink[2]);
        sum += high(pink[2]);
        const Pair out = (sum + pink6 + 0.5362f * w) * 0.11f;
        pink6 = 0.115926f * w;
        return out;
    }
    // BrownNoise::next on both sides.
    HALVEX_SOUND_INLINE Pair brownNext(Pair w)
    {
        brown = (brown + 0.02f * w) / 1.02f;
        return 3.5f * brown;
    }
};

namespace {

inline float turnSine(float phase)
{
    return SoundMath::sin(twoPi * phase);
}

struct Design {
    float c, alpha, a0;
};

inline Design design(float frequency, float q, float sampleRate)
{
    const float f = std::min(frequency, 0.45f * sampleRate);
    const float w0 = designTwoPi * f / sampleRate;
    const float s = std::sin(w0);
    const float alpha = s / (2.0f * q);
    return { std::cos(w0), alpha, 1.0f + alpha };
}

} // namespace

void Biquad::lowPass(float frequency, float q, float sampleRate)
{
    const Design d = design(frequency, q, sampleRate);
    b0 = (1.0f - d.c) / 2.0f / d.a0;
    b1 = (1.0f - d.c) / d.a0;
    b2 = b0;
    a1 = -2.0f * d.c / d.a0;
    a2 = (1.0f - d.alpha) / d.a0;
}

void Biquad::highPass(float frequency, float q, float sampleRate)
{
    const Design d = design(frequency, q, sampleRate);
    b0 = (1.0f + d.c) / 2.0f / d.a0;
    b1 = -(1.0f + d.c) / d.a0;
    b2 = b0;
    a1 = -2.0f * d.c / d.a0;
    a2 = (1.0f - d.alpha) / d.a0;
}

void Biquad::bandPass(float frequency, float q, float sampleRate)
{
    const Design d = design(frequency, q, sampleRate);
    b0 = d.alpha / d.a0;
    b1 = 0.0f;
    b2 = -d.alpha / d.a0;
    a1 = -2.0f * d.c / d.a0;
    a2 = (1.0f - d.alpha) / d.a0;
}

void GrainRing::start(float env, float decay, float pan, float centre, float q, float sampleRate)
{
    const auto slot = static_cast<std::size_t>(m_nextGrain);
    Grain& grain = m_grains[slot];
    grain.env = env;
    grain.decay = decay;
    grain.pan = pan;
    grain.filter = Biquad{};
    grain.filter.bandPass(centre, q, sampleRate);
    if (env > audibleLevel)
        m_audible |= 1u << slot;
    else
        m_audible &= ~(1u << slot);
    m_nextGrain = (m_nextGrain + 1) % static_cast<std::int64_t>(size);
}

SoundscapeGenerator::SoundscapeGenerator()
{
    setSampleRate(m_s.sr);
}

void SoundscapeGenerator::setSampleRate(float sampleRate)
{
    State& s = m_s;
    s.sr = sampleRate;
    Steps& d = m_steps;
    d.gain = 8.0f / s.sr;
    d.frame = 1.0f / s.sr;
    d.rainA = 0.13f / s.sr;
    d.rainB = 0.37f / s.sr;
    d.drop = 90.0f / s.sr;
    d.fireA = 0.21f / s.sr;
    d.fireB = 0.53f / s.sr;
    d.crackle = 14.0f / s.sr;
    d.pop = 1.2f / s.sr;
    d.wave = 1.0f / (s.sr * s.waveLen);
    d.waveR = 1.0f / (s.sr * s.waveLenR);
    for (std::size_t i = 0; i < droneFreqs.size(); ++i) {
        // The ears are 0.7 Hz apart in every voice.
        d.drone[State::droneLeft + i] = (droneFreqs[i] - 0.35f) / s.sr;
        d.drone[State::droneRight + i] = (droneFreqs[i] + 0.35f) / s.sr;
        d.drone[State::droneSwell + i] = droneRates[i] / s.sr;
    }
}

void SoundscapeGenerator::select(AmbientSound sound)
{
    State& s = m_s;
    s.kind = sound;
    switch (sound) {
    case AmbientSound::rain:
        s.fL.highPass(500, 0.6f, s.sr);
        s.gL.lowPass(6500, 0.6f, s.sr);
        break;
    case AmbientSound::ocean:
        s.fL.lowPass(600, 0.7f, s.sr);
        break;
    case AmbientSound::fire:
        s.fL.lowPass(420, 0.8f, s.sr);
        break;
    case AmbientSound::forest:
        s.fL.bandPass(s.windFreq, 0.9f, s.sr);
        s.gL.highPass(120, 0.7f, s.sr);
        break;
    case AmbientSound::deep:
        s.fL.lowPass(900, 0.7f, s.sr);
        break;
    case AmbientSound::off:
    case AmbientSound::brown:
    case AmbientSound::pink:
    case AmbientSound::white:
    case AmbientSound::custom:
        return;
    }
    s.fR = s.fL;
    s.gR = s.gL;
}

SoundscapeGenerator::Frame SoundscapeGenerator::next()
{
    State& s = m_s;
    return withKind(s.kind, [&](auto kind) {
        constexpr AmbientSound k = kind.value;
        float args[maxSines];
        float sines[maxSines + sinesRoom]{};
        modulateOf<k>(args);
        for (std::size_t i = 0; i < sineCount(k); ++i)
            sines[i] = SoundMath::sin(args[i]);
        s.gain += m_steps.gain * (targetGain() - s.gain);
        s.counter += 1;
        Stereo st(s);
        float x[2] = { 0, 0 };
        bodyOf<k>(sines, s.noise, st, x);
        st.store(s);
        return frame(x[0], x[1]);
    });
}

// Once the gain has reached the target as closely as single precision allows,
// a step leaves it exactly where it is, and so does every later step.
HALVEX_SOUND_INLINE void SoundscapeGenerator::glide(float* gains, std::size_t n)
{
    const float target = targetGain();
    const float step = m_steps.gain;
    float gain = m_s.gain;
    if (std::bit_cast<std::uint32_t>(gain + step * (target - gain)) == std::bit_cast<std::uint32_t>(gain)) {
        std::fill(gains, gains + 2 * n, gain);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        gain += step * (target - gain);
        gains[2 * i] = gain;
        gains[2 * i + 1] = gain;
    }
    m_s.gain = gain;
}

// The slow modulators (rain and fire) and the drone's oscillators move on by a
// frame, and the arguments of their sines go to `args`. They draw nothing and
// depend on nothing else, so a run of frames can be worked out ahead.
template <AmbientSound K>
HALVEX_SOUND_INLINE void SoundscapeGenerator::modulateOf(float* args)
{
    State& s = m_s;
    if constexpr (K == AmbientSound::rain || K == AmbientSound::fire) {
        s.phaseA += K == AmbientSound::rain ? m_steps.rainA : m_steps.fireA;
        wrap(s.phaseA);
        s.phaseB += K == AmbientSound::rain ? m_steps.rainB : m_steps.fireB;
        wrap(s.phaseB);
        args[0] = twoPi * s.phaseA;
        args[1] = twoPi * s.phaseB;
    } else if constexpr (K == AmbientSound::deep) {
        advancePhases(s.drone.data(), m_steps.drone.data(), args, s.drone.size(), s.drone.size());
    }
}

// The rest of a frame, after the gain and the counter have moved on, given the
// sines of its modulators.
template <AmbientSound K, typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::bodyOf(const float* sines, Noise& noise, Stereo& st, float* x)
{
    if constexpr (K == AmbientSound::rain) {
        rain(sines, noise, st, x);
    } else if constexpr (K == AmbientSound::ocean) {
        ocean(noise, st, x);
    } else if constexpr (K == AmbientSound::fire) {
        fire(sines, noise, st, x);
    } else if constexpr (K == AmbientSound::forest) {
        forest(noise, st, x);
    } else if constexpr (K == AmbientSound::deep) {
        deep(sines, noise, st, x);
    } else if constexpr (K == AmbientSound::brown) {
        put(x, 0.8f * st.brownNext(drawPair(noise)));
    } else if constexpr (K == AmbientSound::pink) {
        put(x, 0.85f * st.pinkNext(drawPair(noise)));
    } else if constexpr (K == AmbientSound::white) {
        put(x, 0.22f * drawPair(noise));
    }
}

// The gain, then a soft clip whose magnitude stays below 1.2.
HALVEX_SOUND_INLINE SoundscapeGenerator::Frame SoundscapeGenerator::frame(float xL, float xR)
{
    const float yL = xL * m_s.gain;
    const float yR = xR * m_s.gain;
    return { 1.2f * yL / (1.0f + std::fabs(yL)), 1.2f * yR / (1.0f + std::fabs(yR)) };
}

struct SoundscapeGenerator::RainFrame {
    Pair pink; // the input of the hiss filters
    Pair brown;
    Pair drops;
    float mod;

    // The frame's signal, given its hiss.
    HALVEX_SOUND_INLINE void finish(Pair hiss, float* x) const
    {
        put(x, 1.8f * (0.55f * hiss * mod + 0.12f * brown + drops));
    }
};

template <typename Noise>
HALVEX_SOUND_INLINE SoundscapeGenerator::RainFrame SoundscapeGenerator::rainFrame(
    const float* sines, Noise& noise, Stereo& st)
{
    State& s = m_s;
    RainFrame frame;
    frame.pink = st.pinkNext(drawPair(noise));
    frame.brown = st.brownNext(drawPair(noise));

    // About 90 drops a second.
    if (noise.unit() < m_steps.drop) {
        const float u1 = noise.unit();
        const float u2 = noise.unit();
        const float u3 = noise.unit();
        const float u4 = noise.unit();
        const float u5 = noise.unit();
        s.ring.start(0.15f + 0.5f * u1 * u2, 0.992f - 0.006f * u3, u4, 1800.0f + 4200.0f * u5, 6.0f, s.sr);
    }
    float dropsL = 0;
    float dropsR = 0;
    s.ring.sound(noise, dropsL, dropsR);
    frame.drops = Pair{ dropsL, dropsR };

    frame.mod = 0.8f + 0.12f * sines[0] + 0.08f * sines[1];
    return frame;
}

template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::rain(const float* sines, Noise& noise, Stereo& st, float* x)
{
    const RainFrame frame = rainFrame(sines, noise, st);
    frame.finish(st.g.process(st.f.process(frame.pink)), x);
}

namespace {

// A wave's loudness at position t (turns): a smooth rise over the first 30 %,
// then a slower fall.
HALVEX_SOUND_INLINE float waveRise(float t)
{
    const float x = t / 0.3f;
    return (3.0f - 2.0f * x) * (x * x);
}

HALVEX_SOUND_INLINE float waveFallBase(float t)
{
    return 1.0f - (t - 0.3f) / 0.7f;
}

HALVEX_SOUND_INLINE float waveEnvelope(float t)
{
    return t < 0.3f ? waveRise(t) : SoundMath::pow(waveFallBase(t), 1.8f);
}

// The envelopes of `n` wave positions at once; the same values as
// waveEnvelope, with the powers side by side.
HALVEX_SOUND_INLINE void waveEnvelopes(const float* __restrict t, float* __restrict env, std::size_t n)
{
    constexpr std::size_t most = 64;
    float rise[most];
    float base[most];
    for (std::size_t i = 0; i < n; ++i) {
        rise[i] = waveRise(t[i]);
        base[i] = waveFallBase(t[i]);
    }
    SoundMath::pow(base, 1.8f, env, n);
    for (std::size_t i = 0; i < n; ++i)
        env[i] = t[i] < 0.3f ? rise[i] : env[i];
}

} // namespace

template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::ocean(Noise& noise, Stereo& st, float* x)
{
    float envL = 0;
    float envR = 0;
    oceanWaves(noise, envL, envR);
    oceanBody(envL, envR, noise, st, x);
}

// Each side has its own wave clock; a new length applies from the next frame.
template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::oceanWaves(Noise& noise, float& envL, float& envR)
{
    State& s = m_s;
    s.waveT += m_steps.wave;
    if (s.waveT >= 1.0f) {
        s.waveT -= 1.0f;
        s.waveLen = 7.0f + 5.0f * noise.unit();
        m_steps.wave = 1.0f / (s.sr * s.waveLen);
    }
    s.waveTR += m_steps.waveR;
    if (s.waveTR >= 1.0f) {
        s.waveTR -= 1.0f;
        s.waveLenR = 7.0f + 5.0f * noise.unit();
        m_steps.waveR = 1.0f / (s.sr * s.waveLenR);
    }
    envL = waveEnvelope(s.waveT);
    envR = waveEnvelope(s.waveTR);
}

template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::oceanBody(float envL, float envR, Noise& noise, Stereo& st, float* x)
{
    State& s = m_s;
    if (s.counter % 64 == 0) {
        Biquad left;
        Biquad right;
        left.lowPass(250.0f + 2600.0f * (envL * envL), 0.7f, s.sr);
        right.lowPass(250.0f + 2600.0f * (envR * envR), 0.7f, s.sr);
        st.f.setCoefficients(left, right);
    }

    // Left draws for its pink and its brown noise, then right.
    const float pinkL = noise.rnd();
    const float brownL = noise.rnd();
    const float pinkR = noise.rnd();
    const float brownR = noise.rnd();
    Pair y = st.f.process(st.pinkNext(Pair{ pinkL, pinkR })) * (0.2f + 0.9f * Pair{ envL, envR });
    y += 0.18f * st.brownNext(Pair{ brownL, brownR });
    put(x, y);
}

template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::fire(const float* sines, Noise& noise, Stereo& st, float* x)
{
    State& s = m_s;
    const Pair rumble = st.f.process(st.brownNext(drawPair(noise)));

    // About 14 crackles and 1.2 pops a second; the pop's draw happens every frame.
    if (noise.unit() < m_steps.crackle) {
        const float u1 = noise.unit();
        const float u2 = noise.unit();
        const float u3 = noise.unit();
        const float u4 = noise.unit();
        s.ring.start(0.3f + 0.7f * u1, 0.93f + 0.04f * u2, 0.2f + 0.6f * u3, 2500.0f + 4000.0f * u4, 1.5f, s.sr);
    }
    if (noise.unit() < m_steps.pop) {
        const float u1 = noise.unit();
        const float u2 = noise.unit();
        s.ring.start(0.9f, 0.996f, 0.3f + 0.4f * u1, 500.0f + 700.0f * u2, 2.5f, s.sr);
    }
    float crackL = 0;
    float crackR = 0;
    s.ring.sound(noise, crackL, crackR);

    const float mod = 0.75f + 0.15f * sines[0] + 0.1f * sines[1];
    put(x, 0.9f * rumble * mod + 1.4f * Pair{ crackL, crackR });
}

template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::forest(Noise& noise, Stereo& st, float* x)
{
    State& s = m_s;
    const float dt = m_steps.frame;

    s.gustTimer -= dt;
    if (s.gustTimer <= 0.0f) {
        const float u1 = noise.unit();
        const float u2 = noise.unit();
        s.gustTarget = 0.25f + 0.75f * u1;
        s.gustTimer = 2.0f + 3.0f * u2;
    }
    s.gust += 0.6f * dt * (s.gustTarget - s.gust);

    if (s.counter % 64 == 0) {
        s.windFreq = 280.0f + 650.0f * s.gust;
        Biquad left;
        Biquad right;
        left.bandPass(s.windFreq, 0.9f, s.sr);
        right.bandPass(1.12f * s.windFreq, 0.9f, s.sr);
        st.f.setCoefficients(left, right);
    }

    const Pair wind = st.g.process(st.f.process(st.pinkNext(drawPair(noise))));
    const Pair w = drawPair(noise);
    const Pair y = (1.2f * s.gust + 0.5f) * wind + 0.025f * s.gust * w;
    float xL = y[0];
    float xR = y[1];

    // Birds: phrases of a few chirps, with silence between the phrases.
    if (s.chirpT < 0.0f) {
        if (s.chirpsLeft <= 0) {
            s.birdTimer -= dt;
            if (s.birdTimer <= 0.0f) {
                const float u1 = noise.unit();
                const float u2 = noise.unit();
                const float u3 = noise.unit();
                s.chirpsLeft = 2 + static_cast<std::int64_t>(4.0f * u1);
                s.chirpF0 = 2600.0f + 2000.0f * u2;
                s.chirpPan = 0.15f + 0.7f * u3;
                startChirp(noise, true);
                s.birdTimer = 2.5f + 6.0f * noise.unit();
            }
        } else {
            s.chirpGap -= dt;
            if (s.chirpGap <= 0.0f)
                startChirp(noise, false);
        }
    }
    if (s.chirpT >= 0.0f) {
        const float x = s.chirpT / s.chirpLen;
        const float f = s.chirpF0 + (s.chirpF1 - s.chirpF0) * x;
        s.chirpPhase += f / s.sr;
        wrap(s.chirpPhase);
        const float window = SoundMath::sin(pi * x);
        const float chirp = 0.07f * turnSine(s.chirpPhase) * (window * window);
        xL += (1.0f - s.chirpPan) * chirp;
        xR += s.chirpPan * chirp;
        s.chirpT += dt;
        if (s.chirpT >= s.chirpLen)
            s.chirpT = -1.0f;
    }
    x[0] = xL;
    x[1] = xR;
}

template <typename Noise>
void SoundscapeGenerator::startChirp(Noise& noise, bool newPhrase)
{
    State& s = m_s;
    s.chirpsLeft -= 1;
    s.chirpT = 0.0f;
    s.chirpLen = 0.05f + 0.07f * noise.unit();
    const float e = noise.unit();
    // Within a phrase the pitch wanders from chirp to chirp.
    if (!newPhrase)
        s.chirpF0 = s.chirpF0 * (0.94f + 0.12f * noise.unit());
    if (e > 0.4f)
        s.chirpF1 = s.chirpF0 * (1.25f + 0.3f * noise.unit());
    else
        s.chirpF1 = 0.75f * s.chirpF0;
    s.chirpGap = 0.06f + 0.12f * noise.unit();
}

// The voices from the sines of their phases, then the filtered pink noise.
template <typename Noise>
HALVEX_SOUND_INLINE void SoundscapeGenerator::deep(const float* sines, Noise& noise, Stereo& st, float* x)
{
    // The six voices side by side (two lanes to spare: `sines` has room after
    // its last frame).
    static_assert(droneFreqs.size() == 6);
    Voices left;
    Voices right;
    Voices swell;
    std::memcpy(&left, sines + State::droneLeft, sizeof left);
    std::memcpy(&right, sines + State::droneRight, sizeof right);
    std::memcpy(&swell, sines + State::droneSwell, sizeof swell);
    constexpr Voices weight{ 0.11f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.0f, 0.0f };
    const Voices amp = 0.5f + 0.5f * swell;
    const Voices l = weight * amp * left;
    const Voices r = weight * amp * right;
    // Added up voice by voice, in order, left and right side by side.
    const Voices low = __builtin_shufflevector(l, r, 0, 8, 1, 9, 2, 10, 3, 11);
    const Voices high = __builtin_shufflevector(l, r, 4, 12, 5, 13, 6, 14, 7, 15);
    Pair sum{ 0.0f, 0.0f };
    sum += __builtin_shufflevector(low, low, 0, 1);
    sum += __builtin_shufflevector(low, low, 2, 3);
    sum += __builtin_shufflevector(low, low, 4, 5);
    sum += __builtin_shufflevector(low, low, 6, 7);
    sum += __builtin_shufflevector(high, high, 0, 1);
    sum += __builtin_shufflevector(high, high, 2, 3);
    put(x, sum + 0.08f * st.f.process(st.pinkNext(drawPair(noise))));
}

void SoundscapeGenerator::takePending()
{
    const int pending = m_pending.exchange(-1, std::memory_order_acquire);
    if (pending >= 0)
        select(static_cast<AmbientSound>(pending));
}

template <typename Sample, typename Convert>
void SoundscapeGenerator::renderBlock(Sample* out, std::size_t frames, int channels, Convert convert)
{
    takePending();
    if (channels < 1)
        return;
    withKind(
        m_s.kind, [&](auto kind) { renderAs<kind.value>(out, frames, static_cast<std::size_t>(channels), convert); });
}

// A run of frames at a time: the modulators' sines side by side, the gains,
// the frames' signals one after the other from draws taken ahead, and then the
// gain and the soft clip side by side. The frames come out exactly as next()
// gives them.
template <AmbientSound K, typename Sample, typename Convert>
HALVEX_SOUND_CLONES void SoundscapeGenerator::renderAs(
    Sample* __restrict out, std::size_t frames, std::size_t stride, Convert convert)
{
    if constexpr (K == AmbientSound::ocean) {
        renderOcean(out, frames, stride, convert);
        return;
    }
    constexpr std::size_t perFrame = sineCount(K);
    // The drone's phases and steps in whole vectors; the lanes past the last
    // phase stay at 0.
    constexpr std::size_t dronePadded = 24;
    alignas(64) float args[run * maxSines];
    alignas(64) float sines[run * maxSines + sinesRoom]{};
    alignas(64) float gains[2 * run];
    alignas(64) float x[2 * run];
    alignas(64) std::array<float, dronePadded> dronePhases{};
    alignas(64) std::array<float, dronePadded> droneSteps{};
    if constexpr (K == AmbientSound::deep) {
        std::copy(m_s.drone.begin(), m_s.drone.end(), dronePhases.begin());
        std::copy(m_steps.drone.begin(), m_steps.drone.end(), droneSteps.begin());
    }
    const auto modulate = [&](float* frameArgs) __attribute__((always_inline))
    {
        if constexpr (K == AmbientSound::deep)
            advancePhases(dronePhases.data(), droneSteps.data(), frameArgs, dronePadded, perFrame);
        else
            modulateOf<K>(frameArgs);
    };
    DrawAhead noise(m_s.noise);
    Stereo st(m_s);
    // Rain's two hiss filters in cascade, and the frame waiting for its hiss.
    [[maybe_unused]] Cascade hiss(st.f, st.g);
    [[maybe_unused]] RainFrame held{};
    // The modulators run a run ahead: the next run's move on while this run's
    // frames are worked out, which costs no extra time.
    if constexpr (perFrame > 0) {
        for (std::size_t i = 0; i < std::min(run, frames); ++i)
            modulate(args + i * perFrame);
    }
    for (std::size_t start = 0; start < frames; start += run) {
        const std::size_t n = std::min(run, frames - start);
        const std::size_t ahead = std::min(run, frames - start - n);
        if constexpr (perFrame > 0)
            SoundMath::sin(args, sines, n * perFrame);
        glide(gains, n);
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (perFrame > 0) {
                if (i < ahead)
                    modulate(args + i * perFrame);
            }
            // Only the ocean and the forest read the count within a frame.
            if constexpr (K == AmbientSound::ocean || K == AmbientSound::forest)
                m_s.counter += 1;
            noise.reserve(DrawAhead::mostPerFrame);
            if constexpr (K == AmbientSound::rain) {
                const RainFrame frame = rainFrame(sines + i * perFrame, noise, st);
                if (i == 0) {
                    hiss.firstOnly(frame.pink);
                } else {
                    held.finish(hiss.both(frame.pink), x + 2 * (i - 1));
                }
                held = frame;
            } else {
                bodyOf<K>(sines + i * perFrame, noise, st, x + 2 * i);
            }
        }
        if constexpr (K == AmbientSound::rain)
            held.finish(hiss.secondOnly(), x + 2 * (n - 1));
        if constexpr (K != AmbientSound::ocean && K != AmbientSound::forest)
            m_s.counter += static_cast<std::int64_t>(n);
        finishRun(x, gains, n, out + start * stride, stride, convert);
    }
    noise.finish();
    if constexpr (K == AmbientSound::rain)
        hiss.store(st.f, st.g);
    st.store(m_s);
    if constexpr (K == AmbientSound::deep)
        std::copy(dronePhases.begin(), dronePhases.begin() + m_s.drone.size(), m_s.drone.begin());
}

// The ocean's envelopes are worked out for a run of frames at once. A run ends
// before a frame that begins a new wave: that frame draws the wave's length
// among its other draws, so it is rendered on its own.
template <typename Sample, typename Convert>
HALVEX_SOUND_CLONES void SoundscapeGenerator::renderOcean(
    Sample* __restrict out, std::size_t frames, std::size_t stride, Convert convert)
{
    State& s = m_s;
    alignas(64) float positions[2 * run];
    alignas(64) float envelopes[2 * run];
    alignas(64) float gains[2 * run];
    alignas(64) float x[2 * run];
    DrawAhead noise(s.noise);
    Stereo st(s);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t most = std::min(run, frames - done);
        std::size_t n = 0;
        float tL = s.waveT;
        float tR = s.waveTR;
        for (; n < most; ++n) {
            const float nextL = tL + m_steps.wave;
            const float nextR = tR + m_steps.waveR;
            if (nextL >= 1.0f || nextR >= 1.0f)
                break;
            tL = nextL;
            tR = nextR;
            positions[n] = tL;
            positions[run + n] = tR;
        }
        if (n == 0) {
            glide(gains, 1);
            s.counter += 1;
            noise.reserve(DrawAhead::mostPerFrame);
            x[0] = 0;
            x[1] = 0;
            ocean(noise, st, x);
            finishRun(x, gains, 1, out + done * stride, stride, convert);
            done += 1;
            continue;
        }
        waveEnvelopes(positions, envelopes, n);
        waveEnvelopes(positions + run, envelopes + run, n);
        glide(gains, n);
        for (std::size_t i = 0; i < n; ++i) {
            s.counter += 1;
            s.waveT = positions[i];
            s.waveTR = positions[run + i];
            noise.reserve(DrawAhead::mostPerFrame);
            x[2 * i] = 0;
            x[2 * i + 1] = 0;
            oceanBody(envelopes[i], envelopes[run + i], noise, st, x + 2 * i);
        }
        finishRun(x, gains, n, out + done * stride, stride, convert);
        done += n;
    }
    noise.finish();
    st.store(m_s);
}

void SoundscapeGenerator::render(float* out, std::size_t frames, int channels)
{
    renderBlock(out, frames, channels, [](float value) { return value; });
}

void SoundscapeGenerator::render(std::int16_t* out, std::size_t frames, int channels)
{
    renderBlock(out, frames, channels,
        [](float value) { return static_cast<std::int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f)); });
}

} // namespace halvex
