#include "HalvexCore/Focus/SoundMath.h"

#include <array>

namespace halvex::SoundMath {

namespace {

template <bool Fused>
HALVEX_SOUND_INLINE void sinEach(const float* __restrict in, float* __restrict out, std::size_t n)
{
    int outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = detail::sinOf<Fused>(in[i]);
        outside |= !(std::fabs(in[i]) <= fastSinLimit);
    }
    if (outside == 0)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(std::fabs(in[i]) <= fastSinLimit))
            out[i] = std::sin(in[i]);
    }
}

HALVEX_SOUND_CLONES
void sinUnfused(const float* __restrict in, float* __restrict out, std::size_t n)
{
    sinEach<false>(in, out, n);
}

#if HALVEX_SOUND_FUSED
// A fused multiply-add takes one pass through the vector unit where a multiply
// and an add take two, and the sines of the drone are bound by that unit.
[[gnu::target("avx512f,fma")]] void sinFused512(const float* __restrict in, float* __restrict out, std::size_t n)
{
    sinEach<true>(in, out, n);
}

[[gnu::target("avx2,fma")]] void sinFused256(const float* __restrict in, float* __restrict out, std::size_t n)
{
    sinEach<true>(in, out, n);
}
#endif

struct SinVersions {
    std::array<SinVersion, 3> all{};
    std::size_t count = 0;

    SinVersions()
    {
#if HALVEX_SOUND_FUSED
        __builtin_cpu_init();
        if (__builtin_cpu_supports("fma")) {
            if (__builtin_cpu_supports("avx512f"))
                all[count++] = sinFused512;
            if (__builtin_cpu_supports("avx2"))
                all[count++] = sinFused256;
        }
#endif
        all[count++] = sinUnfused;
    }
};

// Found when the program loads, so that the render thread never waits on it.
const SinVersions found;

} // namespace

std::span<const SinVersion> sinVersions()
{
    return { found.all.data(), found.count };
}

void sin(const float* in, float* out, std::size_t n)
{
    found.all[0](in, out, n);
}

HALVEX_SOUND_CLONES
void pow(const float* __restrict base, float exponent, float* __restrict out, std::size_t n)
{
    int outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = fastPow(base[i], exponent);
        outside |= !fastPowApplies(base[i], exponent);
    }
    if (outside == 0)
        return;
    for (std::size_t i = 0; i < n; ++i) {
        if (!fastPowApplies(base[i], exponent))
            out[i] = std::pow(base[i], exponent);
    }
}

} // namespace halvex::SoundMath
