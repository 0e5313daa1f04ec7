/*
 * Turns a sentence into float samples at the rate and channel count a speech test asks for.
 * speakToWav writes the file and gives its path, readWav turns that into a SpokenAudio, and
 * convertMono reshapes the samples. The first two answer nullopt on failure instead of failing the
 * test, so the caller chooses between skipping and failing. convertMono does not see the channel
 * count of its input, so the caller must check that it is one.
 */
#pragma once

// Spoken test sentences: flite speaks a sentence into a WAV file, which is read
// back as float samples.

#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace halvex::test {

struct SpokenAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
};

// Reads a 16-bit PCM WAV file.
inline std::optional<SpokenAudio> readWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    // Copied with memcpy because a field's offset in the file need not suit the alignment of its
    // type.
    auto u32 = [&](qsizetype at) {
        std::uint32_t v;
        std::memcpy(&v, bytes.constData() + at, 4);
        return v;
    };
    auto u16 = [&](qsizetype at) {
        std::uint16_t v;
        std::memcpy(&v, bytes.constData() + at, 2);
        return v;
    };
    SpokenAudio audio;
    // Stays 0 until a "fmt " chunk is read, so a "data" chunk that comes before it, or one that is
    // not 16-bit, is passed over and the result is nullopt.
    int bits = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file holds ends the reading, so the sample loop
        // stays inside the buffer.
        if (body + size > bytes.size())
            return std::nullopt;
        if (id == "fmt ") {
            audio.channels = u16(body + 2);
            audio.sampleRate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
        } else if (id == "data" && bits == 16) {
            audio.samples.resize(static_cast<size_t>(size / 2));
            for (size_t i = 0; i < audio.samples.size(); ++i) {
                std::int16_t v;
                std::memcpy(&v, bytes.constData() + body + static_cast<qsizetype>(i) * 2, 2);
                // Maps -32768 to -1.0 and 16384 to 0.5; the largest value, 32767, stays just below
                // 1.0.
                audio.samples[i] = static_cast<float>(v) / 32768.0f;
            }
            return audio;
        }
        // RIFF pads chunks to an even length: a body of 5 bytes at 20 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// flite speaks the sentence into `folder`/<name>.wav with a 16 kHz voice;
// none when flite is missing or fails.
inline std::optional<QString> speakToWav(const QString& sentence, const QString& folder, const QString& name)
{
    const QString flite = QStandardPaths::findExecutable(QStringLiteral("flite"));
    if (flite.isEmpty())
        return std::nullopt;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".wav"));
    if (!test::run(flite,
            { QStringLiteral("-voice"), QStringLiteral("slt"), QStringLiteral("-t"), sentence, QStringLiteral("-o"),
                path },
            QProcessEnvironment::systemEnvironment(), 30'000)
             .succeeded())
        return std::nullopt;
    return path;
}

// Resamples by linear interpolation (good enough for speech tests) and
// copies the channel to `channels` channels.
inline std::vector<float> convertMono(const std::vector<float>& mono, int fromRate, int toRate, int channels)
{
    // Multiplies before dividing, since 44100 / 16000 alone would be cut to 2. Empty input gives
    // no frames, so the size() - 1 below is not reached with it.
    const size_t frames = mono.size() * static_cast<size_t>(toRate) / static_cast<size_t>(fromRate);
    std::vector<float> out(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f) {
        const double at = static_cast<double>(f) * fromRate / toRate;
        const size_t i = static_cast<size_t>(at);
        const double frac = at - static_cast<double>(i);
        // The last frames may lie past the last sample, and the clamped indexes then repeat that
        // sample.
        const float a = mono[std::min(i, mono.size() - 1)];
        const float b = mono[std::min(i + 1, mono.size() - 1)];
        const float v = static_cast<float>(a + (b - a) * frac);
        for (int c = 0; c < channels; ++c)
            out[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
    return out;
}

} // namespace halvex::test
