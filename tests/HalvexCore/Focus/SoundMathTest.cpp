#include "HalvexCore/Focus/SoundMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace halvex;

namespace {

// The distance from the true sine in units in the last place of the result.
double ulpsFromTrueSine(float x, float got)
{
    const double want = std::sin(static_cast<double>(x));
    const float near = static_cast<float>(want);
    const float ulp = std::nextafter(std::fabs(near), std::numeric_limits<float>::infinity()) - std::fabs(near);
    return std::fabs(static_cast<double>(got) - want) / ulp;
}

} // namespace

TEST(SoundMath, SineIsWithinHalfAUnitInTheLastPlace)
{
    double worst = 0;
    // Every oscillator's argument lies in [0, 2π]; the fast path reaches 8192.
    for (float x = 1e-6f; x < 6.3f; x *= 1.0001f)
        worst = std::max(worst, ulpsFromTrueSine(x, SoundMath::sin(x)));
    for (float x = -8192.0f; x <= 8192.0f; x += 0.37f)
        worst = std::max(worst, ulpsFromTrueSine(x, SoundMath::sin(x)));
    EXPECT_LT(worst, 0.501);
}

TEST(SoundMath, SineKeepsExactZerosSignsAndOddSymmetry)
{
    EXPECT_EQ(SoundMath::sin(0.0f), 0.0f);
    for (float x : { 0.5f, 1.0f, 2.5f, 3.0f, 3.2f, 4.0f, 6.0f, 100.0f }) {
        EXPECT_EQ(SoundMath::sin(-x), -SoundMath::sin(x)) << x;
        EXPECT_EQ(std::signbit(SoundMath::sin(x)), std::sin(static_cast<double>(x)) < 0) << x;
    }
}

TEST(SoundMath, ManyAtOnceGiveTheValuesOfOneAtATimeAndHandleAnyArgument)
{
    std::vector<float> in;
    for (int i = 0; i < 1000; ++i)
        in.push_back(-20.0f + 0.0437f * static_cast<float>(i));
    in.insert(in.end(),
        { 8192.0f, 8192.5f, -1e6f, 3e30f, std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN() });
    std::vector<float> out(in.size());
    SoundMath::sin(in.data(), out.data(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float one = SoundMath::sin(in[i]);
        if (std::isnan(one))
            EXPECT_TRUE(std::isnan(out[i])) << in[i];
        else
            EXPECT_EQ(out[i], one) << in[i];
    }
    EXPECT_EQ(out[in.size() - 3], std::sin(3e30f));
}

// Every version of the many-at-once sine the processor runs, fused
// multiply-adds or not, gives the value of one call at a time for every float
// from 2^-20 to the end of the fast path (and every 61st below, and every 61st
// in unoptimised builds): the samples do not depend on the processor. Below
// 2^-20 the sine is x itself within 2^-42, so both give x.
TEST(SoundMath, EveryVersionGivesTheSameSineForEveryFloatOfTheFastPath)
{
    const auto versions = SoundMath::sinVersions();
    ASSERT_FALSE(versions.empty());
    const std::uint32_t from = std::bit_cast<std::uint32_t>(0x1p-20f);
    const std::uint32_t last = std::bit_cast<std::uint32_t>(SoundMath::fastSinLimit);
#ifdef NDEBUG
    constexpr std::uint32_t stride = 1;
#else
    constexpr std::uint32_t stride = 61;
#endif
    constexpr std::size_t block = 1 << 16;
    std::vector<float> in(block);
    std::vector<float> want(block);
    std::vector<float> got(block);
    for (const std::uint32_t sign : { 0u, 0x80000000u }) {
        std::uint64_t next = 0;
        while (next <= last) {
            std::size_t n = 0;
            for (; n < block && next <= last; ++n, next += next < from ? 61 : stride)
                in[n] = std::bit_cast<float>(static_cast<std::uint32_t>(next) | sign);
            // The unfused version is the one-at-a-time code, vectorised; the
            // scalar code itself is checked on a sample of each block.
            versions.back()(in.data(), want.data(), n);
            for (std::size_t i = 0; i < n; i += 97)
                ASSERT_EQ(
                    std::bit_cast<std::uint32_t>(want[i]), std::bit_cast<std::uint32_t>(SoundMath::fastSin(in[i])))
                    << in[i];
            for (const SoundMath::SinVersion version : versions.first(versions.size() - 1)) {
                version(in.data(), got.data(), n);
                if (std::memcmp(got.data(), want.data(), n * sizeof(float)) == 0)
                    continue;
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i])) << in[i];
            }
        }
    }
}

TEST(SoundMath, PowerIsWithinHalfAUnitInTheLastPlace)
{
    double worst = 0;
    for (float base = 1e-7f; base <= 4.0f; base *= 1.0003f) {
        for (float exponent : { 1.8f, 0.5f, -2.25f, 7.9f }) {
            const double want = std::pow(static_cast<double>(base), static_cast<double>(exponent));
            const float near = static_cast<float>(want);
            const float ulp = std::nextafter(std::fabs(near), std::numeric_limits<float>::infinity()) - std::fabs(near);
            worst = std::max(worst, std::fabs(SoundMath::pow(base, exponent) - want) / ulp);
        }
    }
    EXPECT_LT(worst, 0.501);
    EXPECT_EQ(SoundMath::pow(1.0f, 1.8f), 1.0f);
    EXPECT_EQ(SoundMath::pow(0.25f, 0.5f), 0.5f);
}

TEST(SoundMath, ManyPowersAtOnceMatchOneAtATimeAndHandleAnyBase)
{
    std::vector<float> in;
    for (int i = 0; i < 500; ++i)
        in.push_back(0.0001f + 0.002f * static_cast<float>(i));
    in.insert(in.end(), { 0.0f, 1e-40f, 3e38f, -1.0f, std::numeric_limits<float>::infinity() });
    std::vector<float> out(in.size());
    SoundMath::pow(in.data(), 1.8f, out.data(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float one = SoundMath::pow(in[i], 1.8f);
        if (std::isnan(one))
            EXPECT_TRUE(std::isnan(out[i])) << in[i];
        else
            EXPECT_EQ(out[i], one) << in[i];
    }
    EXPECT_EQ(out[500], 0.0f);
    EXPECT_TRUE(std::isnan(out[503])) << "a negative base has no real power";
}
