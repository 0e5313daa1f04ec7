// Cost of the recorder's work on the audio thread per microphone buffer (2048
// frames, about 20 buffers a second at 44.1 or 48 kHz): the level and the AAC
// memo encoding. Goal: together under 5 % of the buffer's own 43 ms, so the
// audio thread never falls behind.

#include "Halvex/Platform/Audio/AudioCodecs.h"
#include "Halvex/Platform/Audio/AudioMemoWriter.h"
#include "Halvex/Services/VoiceRecorder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int frames = 2048;
constexpr int rate = 48000;

std::vector<float> voiceLikeBuffer(int channels)
{
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        const auto v = static_cast<float>(0.3 * std::sin(2 * M_PI * 180 * t) + 0.1 * std::sin(2 * M_PI * 2300 * t));
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f * channels + c)] = v;
    }
    return samples;
}

void BM_Level(benchmark::State& state)
{
    const auto buffer = voiceLikeBuffer(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(halvex::VoiceRecorder::rms(buffer.data(), frames, 2));
}
BENCHMARK(BM_Level);

void BM_MemoWrite(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const auto buffer = voiceLikeBuffer(channels);
    QTemporaryDir dir;
    halvex::AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
    auto writer = halvex::AudioMemoWriter::create(dir.path().toStdString(), 1, rate, channels);
    if (!writer) {
        state.SkipWithError(("no writer: " + halvex::AudioCodecs::loadError()).c_str());
        return;
    }
    for (auto _ : state)
        writer->write(buffer.data(), frames);
    writer->finish();
}
BENCHMARK(BM_MemoWrite)->Arg(1)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);

} // namespace
