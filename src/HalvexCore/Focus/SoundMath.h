#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

// The sound's hot loops are compiled for the wider vector units as well, and
// the processor picks the widest it has when the program starts. The
// arithmetic is the same, operation for operation (nothing is fused), so the
// samples are too.
#if defined(HALVEX_SOUND_CLONES)
// Set from outside: one version to check on its own.
#define HALVEX_SOUND_FUSED 0
#elif defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HALVEX_SOUND_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define HALVEX_SOUND_FUSED 1
#else
#define HALVEX_SOUND_CLONES
#define HALVEX_SOUND_FUSED 0
#endif
// Inlined into each of those versions, whatever the compiler would choose.
#define HALVEX_SOUND_INLINE [[gnu::always_inline]] inline

namespace halvex::SoundMath {

// Arguments up to this magnitude take the fast path below.
inline constexpr float fastSinLimit = 8192.0f;

namespace detail {

// a·b + c, rounded once with the processor's fused multiply-add when Fused,
// else rounded after the product and again after the sum.
template <bool Fused>
[[gnu::always_inline]] inline double mulAdd(double a, double b, double c)
{
    if constexpr (Fused)
        return std::fma(a, b, c);
    else
        return a * b + c;
}

// fastSin below, its multiply-adds fused or not. The two give the very same
// float for every argument of the fast path: their double results lie far
// closer together than the rounding to float can see there
// (tests/HalvexCore/Focus/SoundMathTest.cpp checks every float).
template <bool Fused>
[[gnu::always_inline]] inline float sinOf(float xf)
{
    // x = k·π + r with |r| <= π/2. π is split so that k·pi1 is exact for the
    // k this range allows, which keeps r exact to about 1e-16.
    constexpr double invPi = 0.3183098861837907;
    constexpr double pi1 = 3.1415926535883045;
    constexpr double pi2 = 1.4887094960973246e-12;
    // Adding 1.5 · 2^52 rounds to a whole number, whose parity is then the last bit.
    constexpr double roundMagic = 6755399441055744.0;
    // sin(r) = r + r³·P(r²) on [-π/2, π/2], relative error below 3e-11.
    constexpr double c1 = -0.16666666626603716;
    constexpr double c2 = 0.008333331125115653;
    constexpr double c3 = -0.0001984087011409051;
    constexpr double c4 = 2.7525472138329027e-06;
    constexpr double c5 = -2.389031523280873e-08;
    const double x = xf;
    const double t = mulAdd<Fused>(x, invPi, roundMagic);
    const double k = t - roundMagic;
    const double r = mulAdd<Fused>(-k, pi2, mulAdd<Fused>(-k, pi1, x));
    const double r2 = r * r;
    const double p = mulAdd<Fused>(r2, mulAdd<Fused>(r2, mulAdd<Fused>(r2, mulAdd<Fused>(r2, c5, c4), c3), c2), c1);
    const double s = mulAdd<Fused>(r, r2 * p, r);
    // sin(x) = (-1)^k · sin(r)
    return static_cast<float>(
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) ^ (std::bit_cast<std::uint64_t>(t) << 63)));
}

} // namespace detail

// The sine of a single-precision argument with |x| <= fastSinLimit, computed in
// double precision and rounded once, so that it is the correctly rounded sine
// in all but very rare cases (as the C library's is). No branches, so that a
// loop over many arguments vectorises and gives the very same values as one
// call at a time. Other arguments give an unspecified number.
inline float fastSin(float x)
{
    return detail::sinOf<false>(x);
}

// The sine of any single-precision argument: fastSin where it applies, else the
// library's.
inline float sin(float x)
{
    return std::fabs(x) <= fastSinLimit ? fastSin(x) : std::sin(x);
}

// out[i] = sin(in[i]) for n arguments, the same values as one call at a time;
// vectorised where the processor allows.
void sin(const float* in, float* out, std::size_t n);

// The versions of the many-at-once sine this processor runs, the one sin()
// uses first: the widest vectors with fused multiply-adds, then without.
using SinVersion = void (*)(const float* in, float* out, std::size_t n);
std::span<const SinVersion> sinVersions();

// The fast path of pow below takes bases from 2^-126 to 2^126 and exponents up
// to 8 in magnitude.
inline bool fastPowApplies(float base, float exponent)
{
    return base >= 0x1p-126f && base <= 0x1p126f && std::fabs(exponent) <= 8.0f;
}

// base^exponent where fastPowApplies(): 2^(exponent · log2 base) in double
// precision, rounded once, so the correctly rounded power in all but very rare
// cases. No branches, like fastSin. Other arguments give an unspecified number.
inline float fastPow(float baseF, float exponentF)
{
    // log2 base = e + log2 m with m in [√½, √2), and ln m = 2·atanh s, s = (m − 1)/(m + 1).
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    constexpr std::uint64_t one = 0x3ff0000000000000ull;
    constexpr double exponentMagic = 4503599627370496.0; // 2^52
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double invLn2 = 1.4426950408889634;
    const double base = baseF;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(base);
    double e = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - (exponentMagic + 1023.0);
    double m = std::bit_cast<double>((bits & mantissaBits) | one);
    const bool high = m > sqrt2;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series = 1.0
        + s2
            * (1.0 / 3
                + s2
                    * (1.0 / 5
                        + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11 + s2 * (1.0 / 13 + s2 * (1.0 / 15)))))));
    const double log2Base = e + 2.0 * s * series * invLn2;

    // 2^z = 2^n · 2^f with n whole and |f| <= ½; 2^f = e^(f·ln 2) by its series.
    constexpr double roundMagic = 6755399441055744.0; // 1.5 · 2^52
    const double z = static_cast<double>(exponentF) * log2Base;
    const double t = z + roundMagic;
    const double n = t - roundMagic;
    const double f = z - n;
    const double p = 1.0
        + f
            * (0.6931471805599453
                + f
                    * (0.2402265069591007
                        + f
                            * (0.055504108664821576
                                + f
                                    * (0.009618129107628477
                                        + f
                                            * (0.0013333558146428441
                                                + f
                                                    * (0.00015403530393381606
                                                        + f
                                                            * (1.5252733804059838e-05
                                                                + f
                                                                    * (1.3215486790144305e-06
                                                                        + f
                                                                            * (1.0178086009239696e-07
                                                                                + f
                                                                                    * (7.054911620801121e-09
                                                                                        + f * 4.44553827187081e-10))))))))));
    // Multiplying by 2^n: n lies in the low bits of t.
    const double scaled
        = std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) + (std::bit_cast<std::uint64_t>(t) << 52));
    return static_cast<float>(scaled);
}

// base^exponent: fastPow where it applies, else the library's.
inline float pow(float base, float exponent)
{
    return fastPowApplies(base, exponent) ? fastPow(base, exponent) : std::pow(base, exponent);
}

// out[i] = pow(base[i], exponent) for n bases, the same values as one call at a
// time; vectorised where the processor allows.
void pow(const float* base, float exponent, float* out, std::size_t n);

} // namespace halvex::SoundMath
