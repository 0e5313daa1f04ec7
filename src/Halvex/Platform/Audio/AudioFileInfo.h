#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace halvex {

// What a media file holds, read with the same libraries that write memos.
struct AudioFileInfo {
    double duration = 0; // seconds
    int channels = 0;
    int sampleRate = 0;
    std::int64_t bitRate = 0; // bit/s of the audio stream, 0 when unknown
    std::string codec; // "aac", ...
    std::string container; // the demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"

    // Reads a local file's first audio stream; none when it is missing,
    // unreadable, not a regular file or holds no audio. The file is opened
    // through FileIO::openRegular() first, so a named pipe or a device never
    // reaches the decoder; a file on a stalled network mount can still make
    // this wait, so the main thread asks through probeAudioFile().
    static std::optional<AudioFileInfo> read(const std::filesystem::path& path);
};

} // namespace halvex
