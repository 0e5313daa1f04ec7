/*
 * Tones made in memory go through AudioMemoWriter into a temporary folder, and AudioFileInfo then
 * reads the finished file back to check codec, container, channels and length. Tests follow the
 * writer's order: create opens the file under a name built from the given number, write takes
 * interleaved float frames, and finish or discard ends it. The remaining tests cover taken names,
 * refused arguments and what stays in the folder when no memo is kept.
 */
#include "Halvex/Platform/Audio/AudioMemoWriter.h"
#include "Halvex/Platform/Audio/AudioFileInfo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace halvex {
namespace {

// `seconds` of a 440 Hz tone at half scale, the same in every channel.
std::vector<float> tone(int sampleRate, int channels, double seconds)
{
    const int frames = static_cast<int>(sampleRate * seconds);
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    for (int f = 0; f < frames; ++f) {
        // The phase comes from the frame number alone, so every channel of a frame gets the same
        // value.
        const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / sampleRate));
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(f * channels + c)] = v;
    }
    return samples;
}

// Writes the samples in buffers of 2048 frames, as the microphone delivers them.
void writeInBuffers(AudioMemoWriter& writer, const std::vector<float>& samples, int channels)
{
    // The vector counts single values, so it is divided by the channels to get frames: 192000
    // values in 4 channels are 48000 frames.
    const int frames = static_cast<int>(samples.size()) / channels;
    for (int at = 0; at < frames; at += 2048) {
        // The last buffer may be short: 4800 frames go out as 2048, 2048 and 704.
        const int n = std::min(2048, frames - at);
        // A failed ASSERT here leaves only this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(writer.write(samples.data() + static_cast<size_t>(at) * static_cast<size_t>(channels), n));
    }
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder, and the
// checks with is_empty rely on that.
class AudioMemoWriterTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return m_dir.path().toStdString(); }
    QTemporaryDir m_dir;
};

// fileChannels is the count expected in the file, which differs from inputChannels once the input
// has more than two.
struct EncodeCase {
    int sampleRate;
    int inputChannels;
    int fileChannels;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameters of a
// failed case.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.sampleRate << " Hz, " << c.inputChannels << " channels";
}

class AudioMemoWriterEncodeTest : public AudioMemoWriterTest, public ::testing::WithParamInterface<EncodeCase> { };

TEST_P(AudioMemoWriterEncodeTest, EncodedMemoReadsBackAsAacInMpeg4)
{
    const auto& c = GetParam();
    auto writer = AudioMemoWriter::create(folder(), 1'700'000'000, c.sampleRate, c.inputChannels);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->path(), folder() / "memo-1700000000.m4a");
    EXPECT_EQ(writer->channels(), c.fileChannels);
    writeInBuffers(*writer, tone(c.sampleRate, c.inputChannels, 2.0), c.inputChannels);
    ASSERT_TRUE(writer->finish());

    const auto info = AudioFileInfo::read(writer->path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "aac");
    EXPECT_NE(info->container.find("m4a"), std::string::npos) << info->container;
    EXPECT_EQ(info->sampleRate, c.sampleRate);
    EXPECT_EQ(info->channels, c.fileChannels);
    // The margin leaves room for padding to whole AAC frames of 1024 samples: at 16000 Hz, 32000
    // samples need 32 frames, or 2.048 s.
    EXPECT_NEAR(info->duration, 2.0, 0.05);
    // The encoder aims at 64 kbit/s; a tone does not always need all of it.
    EXPECT_GT(info->bitRate, 32'000);
    EXPECT_LE(info->bitRate, 72'000);

    struct stat st { };
    ASSERT_EQ(::stat(writer->path().c_str(), &st), 0);
    // The mask drops the file type bits; the memo must be readable and writable by its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioMemoWriterEncodeTest,
    ::testing::Values(EncodeCase{ 48000, 1, 1 }, EncodeCase{ 44100, 2, 2 }, EncodeCase{ 16000, 1, 1 },
        // More than two channels are mixed down to two, never written empty.
        EncodeCase{ 48000, 4, 2 }, EncodeCase{ 44100, 6, 2 }, EncodeCase{ 48000, 3, 2 }));

TEST_F(AudioMemoWriterTest, MixdownKeepsTheSoundOfEveryChannel)
{
    // Sound on channel 3 only (right side of the mixdown) must still be heard.
    const int rate = 48000;
    std::vector<float> samples(static_cast<size_t>(rate) * 4, 0.0f);
    const auto t = tone(rate, 1, 1.0);
    // Only the last of each four values is filled, so frame 2 sets index 11 and leaves 8 to 10
    // silent.
    for (int f = 0; f < rate; ++f)
        samples[static_cast<size_t>(f * 4 + 3)] = t[static_cast<size_t>(f)];
    auto writer = AudioMemoWriter::create(folder(), 1, rate, 4);
    ASSERT_TRUE(writer);
    writeInBuffers(*writer, samples, 4);
    ASSERT_TRUE(writer->finish());
    const auto info = AudioFileInfo::read(writer->path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->channels, 2);
    EXPECT_NEAR(info->duration, 1.0, 0.05);
    // Silence would have the same channels and duration, so the size is the only check here that
    // depends on the encoded content.
    EXPECT_GT(std::filesystem::file_size(writer->path()), 2000u);
}

TEST_F(AudioMemoWriterTest, ATakenNameIsNeverReplaced)
{
    {
        std::ofstream existing(folder() / "memo-42.m4a");
        existing << "an earlier memo";
    }
    auto second = AudioMemoWriter::create(folder(), 42, 48000, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path(), folder() / "memo-42-2.m4a");
    // The second writer is still open and unfinished, so getting "-3" here shows that create
    // itself claims the name.
    auto third = AudioMemoWriter::create(folder(), 42, 48000, 1);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->path(), folder() / "memo-42-3.m4a");
    for (auto* writer : { second.get(), third.get() }) {
        writeInBuffers(*writer, tone(48000, 1, 0.1), 1);
        EXPECT_TRUE(writer->finish());
    }

    std::ifstream earlier(folder() / "memo-42.m4a");
    std::string text((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "an earlier memo");
}

TEST_F(AudioMemoWriterTest, ADanglingLinkUnderTheNameIsNotFollowed)
{
    const auto target = folder() / "elsewhere";
    // The target does not exist, so an existence check that follows links would call this name
    // free, and opening it for creation could make "elsewhere".
    std::filesystem::create_symlink(target, folder() / "memo-7.m4a");
    auto writer = AudioMemoWriter::create(folder(), 7, 48000, 1);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->path(), folder() / "memo-7-2.m4a");
    EXPECT_FALSE(std::filesystem::exists(target));
    writer->discard();
}

TEST_F(AudioMemoWriterTest, FailuresLeaveNothingBehind)
{
    // A rate the AAC encoder does not take.
    EXPECT_FALSE(AudioMemoWriter::create(folder(), 5, 12345, 1));
    EXPECT_FALSE(AudioMemoWriter::create(folder() / "missing", 5, 48000, 1));
    EXPECT_FALSE(AudioMemoWriter::create(folder(), 5, 48000, 0));
    // One check covers all three refusals, and also that the absent "missing" folder was not
    // created.
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(AudioMemoWriterTest, DiscardDeletesTheFile)
{
    auto writer = AudioMemoWriter::create(folder(), 9, 44100, 2);
    ASSERT_TRUE(writer);
    writeInBuffers(*writer, tone(44100, 2, 0.5), 2);
    writer->discard();
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(AudioMemoWriterTest, AMemoWithoutAnySampleIsNotKept)
{
    auto writer = AudioMemoWriter::create(folder(), 11, 48000, 1);
    ASSERT_TRUE(writer);
    // create succeeded, so finish has to both report failure and remove the file.
    EXPECT_FALSE(writer->finish());
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(AudioMemoWriterTest, AVeryShortMemoIsAValidFile)
{
    auto writer = AudioMemoWriter::create(folder(), 12, 48000, 1);
    ASSERT_TRUE(writer);
    // 0.01 s is 480 samples, less than one AAC frame of 1024, so finish has to write out a partly
    // filled frame.
    writeInBuffers(*writer, tone(48000, 1, 0.01), 1);
    ASSERT_TRUE(writer->finish());
    const auto info = AudioFileInfo::read(writer->path());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codec, "aac");
    EXPECT_LT(info->duration, 0.1);
}

TEST_F(AudioMemoWriterTest, FileInfoRejectsWhatIsNotAudio)
{
    EXPECT_FALSE(AudioFileInfo::read(folder() / "none.m4a"));
    {
        std::ofstream text(folder() / "text.m4a");
        text << "not audio at all";
    }
    EXPECT_FALSE(AudioFileInfo::read(folder() / "text.m4a"));
    EXPECT_FALSE(AudioFileInfo::read("relative.m4a"));
}

} // namespace
} // namespace halvex
