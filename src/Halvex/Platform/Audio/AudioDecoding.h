#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace halvex {

// A whole sound decoded into memory: interleaved 16-bit stereo frames at the
// rate asked for.
struct DecodedAudio {
    enum class Status {
        ok,
        tooLong, // more frames than the bound: not kept in memory
        unreadable, // missing, not a regular file, no audio, or damaged
    };

    Status status = Status::unreadable;
    std::vector<std::int16_t> samples; // left, right, left, right, ...

    std::size_t frames() const { return samples.size() / 2; }

    // Decodes the local file's first audio stream, resampled to `sampleRate`,
    // keeping at most `maxFrames` frames. The file is opened through
    // FileIO::openRegular() and read through that descriptor only, so a pipe
    // or a device never reaches the decoder. Reads the whole file: call it off
    // the main thread.
    static DecodedAudio read(const std::filesystem::path& path, int sampleRate, std::int64_t maxFrames);
};

} // namespace halvex
