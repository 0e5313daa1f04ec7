#include "HalvexCore/Focus/SoundMath.h"

namespace halvex::SoundMath {

HALVEX_SOUND_CLONES
void sin(const float* __restrict in, float* __restrict out, std::size_t n)
{
    int outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = fastSin(in[i]);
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
