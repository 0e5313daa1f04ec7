#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace halvex {

// Writes a voice memo: AAC at 64000 bit/s in an MPEG-4 file (.m4a), at the
// microphone's sample rate, with the microphone's channels up to two.
class AudioMemoWriter {
public:
    static constexpr int bitRate = 64000;

    // Creates a new file in `folder` named "memo-<startSeconds>.m4a" and opens
    // it for writing. The file is created exclusively, private to the user
    // (0600); when the name is taken, "memo-<startSeconds>-2.m4a", "-3" and so
    // on are tried, so an existing file is never replaced. None when no file
    // can be created or the encoder cannot take the format; then nothing is
    // left behind.
    static std::unique_ptr<AudioMemoWriter> create(
        const std::filesystem::path& folder, std::int64_t startSeconds, int sampleRate, int inputChannels);

    virtual ~AudioMemoWriter() = default;

    virtual const std::filesystem::path& path() const = 0;
    // The file's channel count: the input's, at most 2.
    virtual int channels() const = 0;

    // Encodes `frames` frames of interleaved float samples with the input's
    // channel count; an input of more than two channels is mixed down to two
    // (even-numbered channels to the left, odd-numbered to the right). False
    // when the buffer could not be written. Called from one thread at a time.
    virtual bool write(const float* samples, int frames) = 0;

    // Encodes what is left, completes the file and closes it. False when the
    // file could not be completed or holds no audio at all; it is then
    // deleted. Called once.
    virtual bool finish() = 0;

    // Closes and deletes the file.
    virtual void discard() = 0;
};

} // namespace halvex
