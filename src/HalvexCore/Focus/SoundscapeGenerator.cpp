#include "HalvexCore/Focus/SoundscapeGenerator.h"
#include "HalvexCore/Focus/SoundMath.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace halvex {

namespace {

// Oscillators take their phase in turns; this π (and its double) is part of the
// sound, as is the 2π of the filter designs.
constexpr float pi = 3.1415925f;
constexpr float twoPi = 2.0f * pi;
constexpr float designTwoPi = 6.283185f;

// Phases live in [0, 1]: one turn is taken off once a phase passes 1.
inline void wrap(float& phase)
{
    if (phase > 1.0f)
        phase -= 1.0f;
}

// Moves `count` phases on by their steps and writes the arguments of their
// sines; a loop without branches, so that it vectorises.
inline void advancePhases(
    float* __restrict phases, const float* __restrict steps, float* __restrict args, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float moved = phases[i] + steps[i];
        const float turned = moved - 1.0f; // worked out either way: a select, not a branch
        const float phase = moved > 1.0f ? turned : moved;
        phases[i] = phase;
        args[i] = twoPi * phase;
    }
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
        float sines[maxSines];
        modulateOf<k>(args);
        for (std::size_t i = 0; i < sineCount(k); ++i)
            sines[i] = SoundMath::sin(args[i]);
        s.gain += m_steps.gain * (targetGain() - s.gain);
        s.counter += 1;
        return bodyOf<k>(sines);
    });
}

// The slow modulators (rain and fire) and the drone's oscillators move on by a
// frame, and the arguments of their sines go to `args`. They draw nothing and
// depend on nothing else, so a run of frames can be worked out ahead.
template <AmbientSound K>
inline void SoundscapeGenerator::modulateOf(float* args)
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
        advancePhases(s.drone.data(), m_steps.drone.data(), args, s.drone.size());
    }
}

// The rest of a frame, after the gain and the counter have moved on, given the
// sines of its modulators.
template <AmbientSound K>
inline SoundscapeGenerator::Frame SoundscapeGenerator::bodyOf(const float* sines)
{
    State& s = m_s;
    float xL = 0;
    float xR = 0;
    if constexpr (K == AmbientSound::rain) {
        rain(sines, xL, xR);
    } else if constexpr (K == AmbientSound::ocean) {
        ocean(xL, xR);
    } else if constexpr (K == AmbientSound::fire) {
        fire(sines, xL, xR);
    } else if constexpr (K == AmbientSound::forest) {
        forest(xL, xR);
    } else if constexpr (K == AmbientSound::deep) {
        deep(sines, xL, xR);
    } else if constexpr (K == AmbientSound::brown) {
        xL = 0.8f * s.brownL.next(s.noise.rnd());
        xR = 0.8f * s.brownR.next(s.noise.rnd());
    } else if constexpr (K == AmbientSound::pink) {
        xL = 0.85f * s.pinkL.next(s.noise.rnd());
        xR = 0.85f * s.pinkR.next(s.noise.rnd());
    } else if constexpr (K == AmbientSound::white) {
        xL = 0.22f * s.noise.rnd();
        xR = 0.22f * s.noise.rnd();
    }
    return frame(xL, xR);
}

// The gain, then a soft clip whose magnitude stays below 1.2.
inline SoundscapeGenerator::Frame SoundscapeGenerator::frame(float xL, float xR)
{
    const float yL = xL * m_s.gain;
    const float yR = xR * m_s.gain;
    return { 1.2f * yL / (1.0f + std::fabs(yL)), 1.2f * yR / (1.0f + std::fabs(yR)) };
}

inline void SoundscapeGenerator::rain(const float* sines, float& xL, float& xR)
{
    State& s = m_s;
    const float hissL = s.gL.process(s.fL.process(s.pinkL.next(s.noise.rnd())));
    const float hissR = s.gR.process(s.fR.process(s.pinkR.next(s.noise.rnd())));
    const float bL = s.brownL.next(s.noise.rnd());
    const float bR = s.brownR.next(s.noise.rnd());

    // About 90 drops a second.
    if (s.noise.unit() < m_steps.drop) {
        const float u1 = s.noise.unit();
        const float u2 = s.noise.unit();
        const float u3 = s.noise.unit();
        const float u4 = s.noise.unit();
        const float u5 = s.noise.unit();
        s.ring.start(0.15f + 0.5f * u1 * u2, 0.992f - 0.006f * u3, u4, 1800.0f + 4200.0f * u5, 6.0f, s.sr);
    }
    float dropsL = 0;
    float dropsR = 0;
    s.ring.sound(s.noise, dropsL, dropsR);

    const float mod = 0.8f + 0.12f * sines[0] + 0.08f * sines[1];
    xL = 1.8f * (0.55f * hissL * mod + 0.12f * bL + dropsL);
    xR = 1.8f * (0.55f * hissR * mod + 0.12f * bR + dropsR);
}

namespace {

// A wave's loudness at position t (turns): a smooth rise over the first 30 %,
// then a slower fall.
inline float waveRise(float t)
{
    const float x = t / 0.3f;
    return (3.0f - 2.0f * x) * (x * x);
}

inline float waveFallBase(float t)
{
    return 1.0f - (t - 0.3f) / 0.7f;
}

inline float waveEnvelope(float t)
{
    return t < 0.3f ? waveRise(t) : SoundMath::pow(waveFallBase(t), 1.8f);
}

// The envelopes of `n` wave positions at once; the same values as
// waveEnvelope, with the powers side by side.
inline void waveEnvelopes(const float* __restrict t, float* __restrict env, std::size_t n)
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

inline void SoundscapeGenerator::ocean(float& xL, float& xR)
{
    float envL = 0;
    float envR = 0;
    oceanWaves(envL, envR);
    oceanBody(envL, envR, xL, xR);
}

// Each side has its own wave clock; a new length applies from the next frame.
inline void SoundscapeGenerator::oceanWaves(float& envL, float& envR)
{
    State& s = m_s;
    s.waveT += m_steps.wave;
    if (s.waveT >= 1.0f) {
        s.waveT -= 1.0f;
        s.waveLen = 7.0f + 5.0f * s.noise.unit();
        m_steps.wave = 1.0f / (s.sr * s.waveLen);
    }
    s.waveTR += m_steps.waveR;
    if (s.waveTR >= 1.0f) {
        s.waveTR -= 1.0f;
        s.waveLenR = 7.0f + 5.0f * s.noise.unit();
        m_steps.waveR = 1.0f / (s.sr * s.waveLenR);
    }
    envL = waveEnvelope(s.waveT);
    envR = waveEnvelope(s.waveTR);
}

inline void SoundscapeGenerator::oceanBody(float envL, float envR, float& xL, float& xR)
{
    State& s = m_s;
    if (s.counter % 64 == 0) {
        s.fL.lowPass(250.0f + 2600.0f * (envL * envL), 0.7f, s.sr);
        s.fR.lowPass(250.0f + 2600.0f * (envR * envR), 0.7f, s.sr);
    }

    xL = s.fL.process(s.pinkL.next(s.noise.rnd())) * (0.2f + 0.9f * envL);
    xL += 0.18f * s.brownL.next(s.noise.rnd());
    xR = s.fR.process(s.pinkR.next(s.noise.rnd())) * (0.2f + 0.9f * envR);
    xR += 0.18f * s.brownR.next(s.noise.rnd());
}

inline void SoundscapeGenerator::fire(const float* sines, float& xL, float& xR)
{
    State& s = m_s;
    const float rumbleL = s.fL.process(s.brownL.next(s.noise.rnd()));
    const float rumbleR = s.fR.process(s.brownR.next(s.noise.rnd()));

    // About 14 crackles and 1.2 pops a second; the pop's draw happens every frame.
    if (s.noise.unit() < m_steps.crackle) {
        const float u1 = s.noise.unit();
        const float u2 = s.noise.unit();
        const float u3 = s.noise.unit();
        const float u4 = s.noise.unit();
        s.ring.start(0.3f + 0.7f * u1, 0.93f + 0.04f * u2, 0.2f + 0.6f * u3, 2500.0f + 4000.0f * u4, 1.5f, s.sr);
    }
    if (s.noise.unit() < m_steps.pop) {
        const float u1 = s.noise.unit();
        const float u2 = s.noise.unit();
        s.ring.start(0.9f, 0.996f, 0.3f + 0.4f * u1, 500.0f + 700.0f * u2, 2.5f, s.sr);
    }
    float crackL = 0;
    float crackR = 0;
    s.ring.sound(s.noise, crackL, crackR);

    const float mod = 0.75f + 0.15f * sines[0] + 0.1f * sines[1];
    xL = 0.9f * rumbleL * mod + 1.4f * crackL;
    xR = 0.9f * rumbleR * mod + 1.4f * crackR;
}

inline void SoundscapeGenerator::forest(float& xL, float& xR)
{
    State& s = m_s;
    const float dt = m_steps.frame;

    s.gustTimer -= dt;
    if (s.gustTimer <= 0.0f) {
        const float u1 = s.noise.unit();
        const float u2 = s.noise.unit();
        s.gustTarget = 0.25f + 0.75f * u1;
        s.gustTimer = 2.0f + 3.0f * u2;
    }
    s.gust += 0.6f * dt * (s.gustTarget - s.gust);

    if (s.counter % 64 == 0) {
        s.windFreq = 280.0f + 650.0f * s.gust;
        s.fL.bandPass(s.windFreq, 0.9f, s.sr);
        s.fR.bandPass(1.12f * s.windFreq, 0.9f, s.sr);
    }

    const float windL = s.gL.process(s.fL.process(s.pinkL.next(s.noise.rnd())));
    const float windR = s.gR.process(s.fR.process(s.pinkR.next(s.noise.rnd())));
    const float wL = s.noise.rnd();
    const float wR = s.noise.rnd();
    xL = (1.2f * s.gust + 0.5f) * windL + 0.025f * s.gust * wL;
    xR = (1.2f * s.gust + 0.5f) * windR + 0.025f * s.gust * wR;

    // Birds: phrases of a few chirps, with silence between the phrases.
    if (s.chirpT < 0.0f) {
        if (s.chirpsLeft <= 0) {
            s.birdTimer -= dt;
            if (s.birdTimer <= 0.0f) {
                const float u1 = s.noise.unit();
                const float u2 = s.noise.unit();
                const float u3 = s.noise.unit();
                s.chirpsLeft = 2 + static_cast<std::int64_t>(4.0f * u1);
                s.chirpF0 = 2600.0f + 2000.0f * u2;
                s.chirpPan = 0.15f + 0.7f * u3;
                startChirp(true);
                s.birdTimer = 2.5f + 6.0f * s.noise.unit();
            }
        } else {
            s.chirpGap -= dt;
            if (s.chirpGap <= 0.0f)
                startChirp(false);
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
}

void SoundscapeGenerator::startChirp(bool newPhrase)
{
    State& s = m_s;
    s.chirpsLeft -= 1;
    s.chirpT = 0.0f;
    s.chirpLen = 0.05f + 0.07f * s.noise.unit();
    const float e = s.noise.unit();
    // Within a phrase the pitch wanders from chirp to chirp.
    if (!newPhrase)
        s.chirpF0 = s.chirpF0 * (0.94f + 0.12f * s.noise.unit());
    if (e > 0.4f)
        s.chirpF1 = s.chirpF0 * (1.25f + 0.3f * s.noise.unit());
    else
        s.chirpF1 = 0.75f * s.chirpF0;
    s.chirpGap = 0.06f + 0.12f * s.noise.unit();
}

// The voices from the sines of their phases, then the filtered pink noise.
inline void SoundscapeGenerator::deep(const float* sines, float& xL, float& xR)
{
    State& s = m_s;
    constexpr std::size_t voices = droneFreqs.size();
    float left[voices];
    float right[voices];
    for (std::size_t i = 0; i < voices; ++i) {
        const float amp = 0.5f + 0.5f * sines[State::droneSwell + i];
        const float weight = i == 0 ? 0.11f : 0.07f;
        left[i] = weight * amp * sines[State::droneLeft + i];
        right[i] = weight * amp * sines[State::droneRight + i];
    }
    // Added up voice by voice, in order.
    for (std::size_t i = 0; i < voices; ++i) {
        xL += left[i];
        xR += right[i];
    }
    xL += 0.08f * s.fL.process(s.pinkL.next(s.noise.rnd()));
    xR += 0.08f * s.fR.process(s.pinkR.next(s.noise.rnd()));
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

// The modulators' sines are worked out for a run of frames at once, side by
// side; the frames come out exactly as next() gives them.
template <AmbientSound K, typename Sample, typename Convert>
void SoundscapeGenerator::renderAs(Sample* __restrict out, std::size_t frames, std::size_t stride, Convert convert)
{
    if constexpr (K == AmbientSound::ocean) {
        renderOcean(out, frames, stride, convert);
        return;
    }
    constexpr std::size_t run = 32;
    constexpr std::size_t perFrame = sineCount(K);
    float args[run * maxSines];
    float sines[run * maxSines];
    for (std::size_t start = 0; start < frames; start += run) {
        const std::size_t n = std::min(run, frames - start);
        if constexpr (perFrame > 0) {
            for (std::size_t i = 0; i < n; ++i)
                modulateOf<K>(args + i * perFrame);
            SoundMath::sin(args, sines, n * perFrame);
        }
        for (std::size_t i = 0; i < n; ++i) {
            m_s.gain += m_steps.gain * (targetGain() - m_s.gain);
            m_s.counter += 1;
            const Frame f = bodyOf<K>(sines + i * perFrame);
            Sample* slot = out + (start + i) * stride;
            slot[0] = convert(f.left);
            if (stride >= 2)
                slot[1] = convert(f.right);
            for (std::size_t c = 2; c < stride; ++c)
                slot[c] = Sample{};
        }
    }
}

// The ocean's envelopes are worked out for a run of frames at once. A run ends
// before a frame that begins a new wave: that frame draws the wave's length
// among its other draws, so it is rendered on its own.
template <typename Sample, typename Convert>
void SoundscapeGenerator::renderOcean(Sample* __restrict out, std::size_t frames, std::size_t stride, Convert convert)
{
    constexpr std::size_t run = 32;
    State& s = m_s;
    float positions[2 * run];
    float envelopes[2 * run];
    const auto put = [&](std::size_t index, Frame f) {
        Sample* slot = out + index * stride;
        slot[0] = convert(f.left);
        if (stride >= 2)
            slot[1] = convert(f.right);
        for (std::size_t c = 2; c < stride; ++c)
            slot[c] = Sample{};
    };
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
            put(done++, next());
            continue;
        }
        waveEnvelopes(positions, envelopes, n);
        waveEnvelopes(positions + run, envelopes + run, n);
        for (std::size_t i = 0; i < n; ++i) {
            s.gain += m_steps.gain * (targetGain() - s.gain);
            s.counter += 1;
            s.waveT = positions[i];
            s.waveTR = positions[run + i];
            float xL = 0;
            float xR = 0;
            oceanBody(envelopes[i], envelopes[run + i], xL, xR);
            put(done + i, frame(xL, xR));
        }
        done += n;
    }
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
