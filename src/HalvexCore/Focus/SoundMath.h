#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace halvex::SoundMath {

// Arguments up to this magnitude take the fast path below.
inline constexpr float fastSinLimit = 8192.0f;

// The sine of a single-precision argument with |x| <= fastSinLimit, computed in
// double precision and rounded once, so that it is the correctly rounded sine
// in all but very rare cases (as the C library's is). No branches, so that a
// loop over many arguments vectorises and gives the very same values as one
// call at a time. Other arguments give an unspecified number.
inline float fastSin(float xf)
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
    const double t = x * invPi + roundMagic;
    const double k = t - roundMagic;
    double r = x - k * pi1;
    r = r - k * pi2;
    const double r2 = r * r;
    const double s = r + r * (r2 * (c1 + r2 * (c2 + r2 * (c3 + r2 * (c4 + r2 * c5)))));
    // sin(x) = (-1)^k · sin(r)
    return static_cast<float>(
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(s) ^ (std::bit_cast<std::uint64_t>(t) << 63)));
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

} // namespace halvex::SoundMath
