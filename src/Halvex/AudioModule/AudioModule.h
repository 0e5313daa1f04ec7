#pragma once

#include "Halvex/Platform/Audio/AudioDecoding.h"
#include "Halvex/Platform/Audio/AudioFileInfo.h"
#include "Halvex/Platform/Audio/AudioMemoWriter.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

// The FFmpeg backends inside the audio module; the rest of the program
// reaches them through AudioMemoWriter::create and AudioFileInfo::read.
namespace halvex::audio_module {

// AAC in MPEG-4 (see AudioMemoWriter::create).
std::unique_ptr<AudioMemoWriter> createMemoWriter(
    const std::filesystem::path& folder, std::int64_t startSeconds, int sampleRate, int inputChannels);

// A local file's first audio stream (see AudioFileInfo::read).
std::optional<AudioFileInfo> readFileInfo(const std::filesystem::path& path);

// FFmpeg's seek callback for I/O on the descriptor `opaque` points to.
std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence);

// A whole sound from a descriptor (see DecodedAudio::read).
DecodedAudio decodeAudio(int fd, int sampleRate, std::int64_t maxFrames);

} // namespace halvex::audio_module
