#pragma once

#include "HalvexCore/Focus/AmbientSound.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace halvex {

// The building blocks of the soundscapes. All sample arithmetic is single
// precision, so that a sound comes out the same, sample for sample, wherever it
// is rendered.

// Paul Kellet's refined pink-noise filter over white samples.
struct PinkNoise {
    float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

    inline float next(float white);
};

// Leaky integrated white noise.
struct BrownNoise {
    float v = 0;

    inline float next(float white);
};

// One second-order section, transposed direct form II. A new section passes its
// input unchanged. The designs (RBJ cookbook) write the coefficients only and
// hold the frequency at 0.45 of the sample rate at most.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    inline float process(float x);

    void lowPass(float frequency, float q, float sampleRate);
    void highPass(float frequency, float q, float sampleRate);
    // Constant 0 dB peak gain.
    void bandPass(float frequency, float q, float sampleRate);

    friend bool operator==(const Biquad&, const Biquad&) = default;
};

// One short decaying voice: a raindrop, a crackle, a pop.
struct Grain {
    float env = 0;
    float decay = 0.99f;
    float pan = 0.5f;
    Biquad filter;
};

// The xorshift-32 stream every draw of the generator comes from.
struct NoiseSource {
    std::uint32_t seed = 0x9E3779B9u;

    // A draw in [-1, 1].
    inline float rnd();
    // A unit draw in [0, 1].
    float unit() { return (rnd() + 1.0f) * 0.5f; }
};

// Twelve voices in a ring: a new grain takes the slot after the last one
// started, cutting off whatever still sounds there.
class GrainRing {
public:
    static constexpr std::size_t size = 12;
    // A grain at or below this level is silent and costs nothing.
    static constexpr float audibleLevel = 0.0005f;

    void start(float env, float decay, float pan, float centre, float q, float sampleRate);
    // Adds every audible grain, in slot order, into (left, right): one draw each
    // from `noise` (a NoiseSource, or draws taken from its stream ahead of time).
    template <typename Noise>
    inline void sound(Noise& noise, float& left, float& right);

    const Grain& grain(std::size_t slot) const { return m_grains[slot]; }
    std::int64_t nextGrain() const { return m_nextGrain; }

private:
    std::array<Grain, size> m_grains{};
    std::int64_t m_nextGrain = 0;
    std::uint32_t m_audible = 0; // one bit per slot whose env is above audibleLevel
};

// The hot steps of every frame, inline.
inline float PinkNoise::next(float w)
{
    b0 = 0.99886f * b0 + 0.0555179f * w;
    b1 = 0.99332f * b1 + 0.0750759f * w;
    b2 = 0.969f * b2 + 0.153852f * w;
    b3 = 0.8665f * b3 + 0.3104856f * w;
    b4 = 0.55f * b4 + 0.5329522f * w;
    b5 = -0.7616f * b5 - 0.016898f * w;
    const float out = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362f * w) * 0.11f;
    b6 = 0.115926f * w;
    return out;
}

inline float BrownNoise::next(float w)
{
    v = (v + 0.02f * w) / 1.02f;
    return 3.5f * v;
}

inline float Biquad::process(float x)
{
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

inline float NoiseSource::rnd()
{
    std::uint32_t x = seed;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    seed = x;
    return 2.0f * (static_cast<float>(x) * 0x1p-32f) - 1.0f;
}

template <typename Noise>
inline void GrainRing::sound(Noise& noise, float& left, float& right)
{
    for (std::uint32_t pending = m_audible; pending != 0; pending &= pending - 1) {
        const int slot = std::countr_zero(pending);
        Grain& grain = m_grains[static_cast<std::size_t>(slot)];
        const float w = noise.rnd();
        const float y = grain.filter.process(grain.env * w);
        grain.env = grain.env * grain.decay;
        left += (1.0f - grain.pan) * y;
        right += grain.pan * y;
        if (!(grain.env > audibleLevel))
            m_audible &= ~(1u << slot);
    }
}

// Synthesises rain, ocean, fireplace, forest, a deep-focus drone and brown, pink
// and white noise in real time, one stereo frame at a time. `next()` and
// `render()` run on the audio render thread, which alone owns the synthesis
// state; the main thread hands over only the target gain and a change of sound,
// both lock-free. Rendering never allocates, locks or calls into the system.
class SoundscapeGenerator {
public:
    struct Frame {
        float left = 0;
        float right = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    // The synthesis state, in one place so that it can be inspected.
    struct State {
        AmbientSound kind = AmbientSound::pink;
        float sr = 44100;
        float gain = 0;
        NoiseSource noise;
        PinkNoise pinkL, pinkR;
        BrownNoise brownL, brownR;
        Biquad fL, fR, gL, gR;
        GrainRing ring;
        std::int64_t counter = 0; // frames rendered
        float phaseA = 0, phaseB = 0; // slow modulators of rain and fire, in turns
        float waveT = 0, waveLen = 8; // left wave position (turns) and length (s)
        float waveLenR = 9, waveTR = 0.4f; // right wave length (s) and position (turns)
        float gust = 0.5f, gustTarget = 0.5f, gustTimer = 0;
        float windFreq = 500;
        float birdTimer = 4; // seconds until the next phrase
        std::int64_t chirpsLeft = 0;
        float chirpT = -1, chirpLen = 0.08f; // time into the chirp (negative: none sounds) and its length
        float chirpF0 = 3000, chirpF1 = 4000;
        float chirpPhase = 0, chirpPan = 0.5f;
        float chirpGap = 0;
        // The drone's phases (turns): left oscillators, right oscillators, swells.
        std::array<float, 18> drone{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.3f, 0.55f, 0.15f, 0.8f, 0.45f };
        static constexpr std::size_t droneLeft = 0, droneRight = 6, droneSwell = 12;
    };

    // Steps that depend only on the sample rate (and the current wave lengths),
    // worked out once when they change rather than in every frame.
    struct Steps {
        float gain = 0; // 8 / sr
        float frame = 0; // 1 / sr
        float rainA = 0, rainB = 0, drop = 0;
        float fireA = 0, fireB = 0, crackle = 0, pop = 0;
        float wave = 0, waveR = 0; // 1 / (sr · wave length)
        std::array<float, 18> drone{}; // in the order of State::drone
    };

    static constexpr std::array<float, 6> droneFreqs{ 110.0f, 164.81f, 220.0f, 277.18f, 329.63f, 440.0f };
    static constexpr std::array<float, 6> droneRates{ 0.031f, 0.047f, 0.023f, 0.061f, 0.039f, 0.053f };

    SoundscapeGenerator();
    SoundscapeGenerator(const SoundscapeGenerator&) = delete;
    SoundscapeGenerator& operator=(const SoundscapeGenerator&) = delete;

    // Chooses the sound and designs its filters (left, copied whole to the right).
    // Call it directly only while no rendering runs; otherwise post().
    void select(AmbientSound sound);
    // One stereo frame.
    Frame next();

    // Render thread: applies a posted change of sound, then fills `frames`
    // interleaved frames of `channels` channels: left in the first, right in the
    // second, silence in any further one. Nothing is written without a channel.
    void render(float* out, std::size_t frames, int channels);
    // The same into 16-bit samples, for outputs that take no floating point.
    void render(std::int16_t* out, std::size_t frames, int channels);

    // Any thread, at any time: the gain the output glides towards (1/8 s).
    void setTargetGain(float gain) { m_targetGain.store(gain, std::memory_order_relaxed); }
    float targetGain() const { return m_targetGain.load(std::memory_order_relaxed); }
    // Any thread: a change of sound that the render thread applies, filters and
    // all, before its next block. A later post replaces one not yet taken.
    void post(AmbientSound sound) { m_pending.store(static_cast<int>(sound), std::memory_order_release); }
    bool hasPending() const { return m_pending.load(std::memory_order_acquire) >= 0; }
    // Only while no rendering runs: forgets a posted change that was never taken.
    void cancelPending() { m_pending.store(-1, std::memory_order_release); }

    // Only while no rendering runs.
    void setSampleRate(float sampleRate);
    void setGain(float gain) { m_s.gain = gain; }

    const State& state() const { return m_s; }
    AmbientSound kind() const { return m_s.kind; }
    float sampleRate() const { return m_s.sr; }
    float gain() const { return m_s.gain; }

private:
    static constexpr std::size_t maxSines = 18;
    // Room after the sines of the last frame, read and left unused.
    static constexpr std::size_t sinesRoom = 2;
    // How many sines of modulators a frame of the sound needs.
    static constexpr std::size_t sineCount(AmbientSound kind)
    {
        return kind == AmbientSound::deep ? 18 : kind == AmbientSound::rain || kind == AmbientSound::fire ? 2 : 0;
    }
    void takePending();
    template <AmbientSound K>
    void modulateOf(float* args);
    // The left and right filters side by side while frames are worked out.
    struct Stereo;
    // The frame's signal before the gain into x[0] (left) and x[1] (right),
    // which start at 0. Every draw comes from `noise`: the generator's own
    // NoiseSource, or the same stream drawn ahead of time while rendering.
    template <AmbientSound K, typename Noise>
    void bodyOf(const float* sines, Noise& noise, Stereo& st, float* x);
    Frame frame(float xL, float xR);
    // Moves the gain on by `n` frames and writes the gain of each, twice.
    void glide(float* gains, std::size_t n);
    template <typename Noise>
    void rain(const float* sines, Noise& noise, Stereo& st, float* x);
    // A rain frame up to the input of its hiss filters, and the rest of it
    // once the hiss is known.
    struct RainFrame;
    template <typename Noise>
    RainFrame rainFrame(const float* sines, Noise& noise, Stereo& st);
    template <typename Noise>
    void ocean(Noise& noise, Stereo& st, float* x);
    template <typename Noise>
    void oceanWaves(Noise& noise, float& envL, float& envR);
    template <typename Noise>
    void oceanBody(float envL, float envR, Noise& noise, Stereo& st, float* x);
    template <typename Sample, typename Convert>
    void renderOcean(Sample* out, std::size_t frames, std::size_t stride, Convert convert);
    template <typename Noise>
    void fire(const float* sines, Noise& noise, Stereo& st, float* x);
    template <typename Noise>
    void forest(Noise& noise, Stereo& st, float* x);
    template <typename Noise>
    void startChirp(Noise& noise, bool newPhrase);
    template <typename Noise>
    void deep(const float* sines, Noise& noise, Stereo& st, float* x);
    template <typename Sample, typename Convert>
    void renderBlock(Sample* out, std::size_t frames, int channels, Convert convert);
    template <AmbientSound K, typename Sample, typename Convert>
    void renderAs(Sample* out, std::size_t frames, std::size_t stride, Convert convert);

    State m_s;
    Steps m_steps;
    std::atomic<float> m_targetGain{ 0.5f };
    std::atomic<int> m_pending{ -1 };
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
};

} // namespace halvex
