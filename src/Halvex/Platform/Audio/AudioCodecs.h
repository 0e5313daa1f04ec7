#pragma once

#include "Halvex/Platform/Audio/AudioDecoding.h"
#include "Halvex/Platform/Audio/AudioFileInfo.h"
#include "Halvex/Platform/Audio/AudioMemoWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace halvex {

// What the audio module liborvane-audio.so hands out. The module holds the
// code that reads and writes audio files, with FFmpeg and the hundred-odd
// libraries behind it, so that the program starts without loading them: they
// are loaded with the module when the first memo is written or the first
// audio file is read. The module is built with the program; `version` guards
// against a module of another build.
struct AudioCodecTable {
    static constexpr int currentVersion = 2;

    int version = currentVersion;
    std::unique_ptr<AudioMemoWriter> (*createMemoWriter)(
        const std::filesystem::path& folder, std::int64_t startSeconds, int sampleRate, int inputChannels)
        = nullptr;
    std::optional<AudioFileInfo> (*readFileInfo)(const std::filesystem::path& path) = nullptr;
    // Decodes from a descriptor opened for reading (see DecodedAudio::read).
    DecodedAudio (*decodeAudio)(int fd, int sampleRate, std::int64_t maxFrames) = nullptr;
};

// Loads the audio module once, on first use, from beside the application
// module (the build folder, or lib/orvane in an installation). It is never
// unloaded: the writers it made run its code. Any thread.
class AudioCodecs {
public:
    static constexpr const char* moduleName = "liborvane-audio.so";
    static constexpr const char* entryName = "orvane_audio_codecs";

    // The module's table; none when the module cannot be loaded.
    static const AudioCodecTable* table();
    // Why the last load failed; empty when it did not.
    static std::string loadError();

    // Loads the module from `path` from now on instead of from beside the
    // application module. A module loaded before stays loaded but is no
    // longer used. For programs that do not run from the application module:
    // the tests and benchmarks.
    static void useModuleAt(const std::filesystem::path& path);
};

// The exported entry of the audio module.
using AudioCodecEntry = const AudioCodecTable* (*)();

} // namespace halvex
