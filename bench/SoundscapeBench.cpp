// Speed of the soundscape generator on the audio thread. Goal: every sound
// renders at least 1,000 times faster than real time at 48 kHz stereo on one
// core, and rendering allocates nothing (counted below through a replaced
// operator new; any allocation fails the run).
//
// The counter "x_realtime" is the rendered audio time per second of CPU time.

#include "HalvexCore/Focus/SoundscapeGenerator.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{ 0 };
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using halvex::AmbientSound;
using halvex::SoundscapeGenerator;

constexpr int rate = 48000;
// What the audio output typically asks for at a time (about 10 ms).
constexpr std::size_t block = 512;

void BM_Render(benchmark::State& state)
{
    const auto sound = static_cast<AmbientSound>(state.range(0));
    state.SetLabel(halvex::AmbientSounds::rawValue(sound).toStdString());
    SoundscapeGenerator generator;
    generator.setSampleRate(rate);
    generator.select(sound);
    std::vector<float> out(block * 2);
    // Past the fade-in, with the grains, gusts and birds of a running sound.
    for (int i = 0; i < 5 * rate / static_cast<int>(block); ++i)
        generator.render(out.data(), block, 2);

    const long before = allocations.load();
    for (auto _ : state) {
        generator.render(out.data(), block, 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const long made = allocations.load() - before;
    const double frames = static_cast<double>(state.iterations()) * block;
    state.counters["x_realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    state.counters["allocations"] = static_cast<double>(made);
    if (made != 0)
        state.SkipWithError("the render path allocated");
}
BENCHMARK(BM_Render)
    ->DenseRange(static_cast<int>(AmbientSound::rain), static_cast<int>(AmbientSound::white))
    ->Unit(benchmark::kMicrosecond);

// A change of sound posted while rendering: applied at the next block.
void BM_RenderWithSoundChanges(benchmark::State& state)
{
    SoundscapeGenerator generator;
    generator.setSampleRate(rate);
    generator.select(AmbientSound::rain);
    std::vector<float> out(block * 2);
    const long before = allocations.load();
    int n = 0;
    for (auto _ : state) {
        generator.post(n++ % 2 == 0 ? AmbientSound::forest : AmbientSound::rain);
        generator.render(out.data(), block, 2);
        benchmark::DoNotOptimize(out.data());
    }
    const long made = allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(made);
    if (made != 0)
        state.SkipWithError("the render path allocated");
}
BENCHMARK(BM_RenderWithSoundChanges)->Unit(benchmark::kMicrosecond);

} // namespace
