#include "Halvex/Platform/Audio/AudioCodecs.h"

#include "support/TempDir.h"
#include "support/ToneFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <sys/stat.h>

namespace halvex {
namespace {

// Each case points the loader somewhere else; the build's module is used again after it.
class AudioCodecsTest : public ::testing::Test {
protected:
    void TearDown() override { AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE); }

    test::TempHome home;
};

TEST_F(AudioCodecsTest, TheBuildsModuleLoadsWithItsTable)
{
    AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
    const AudioCodecTable* table = AudioCodecs::table();
    ASSERT_TRUE(table) << AudioCodecs::loadError();
    EXPECT_EQ(table->version, AudioCodecTable::currentVersion);
    EXPECT_TRUE(AudioCodecs::loadError().empty());
}

// A sound decoded into memory for a seamless loop: whole, at the rate asked
// for, in stereo; one longer than the bound is refused as too long, and
// whatever is not a regular file holding audio as unreadable, without waiting.
TEST_F(AudioCodecsTest, ASoundIsDecodedWholeAtTheRateAskedForOrRefused)
{
    AudioCodecs::useModuleAt(HALVEX_AUDIO_MODULE);
    const std::filesystem::path tone = home.path() / "tone.wav";
    ASSERT_TRUE(test::writeTone(QString::fromStdString(tone.string()), 22050, 0.5));

    const DecodedAudio decoded = DecodedAudio::read(tone, 48000, 48000);
    ASSERT_EQ(decoded.status, DecodedAudio::Status::ok);
    EXPECT_NEAR(static_cast<double>(decoded.frames()), 24000, 48);
    EXPECT_EQ(decoded.samples.size(), 2 * decoded.frames());
    // The mono tone in both channels, at its level.
    std::int16_t loudest = 0;
    for (std::size_t i = 0; i < decoded.frames(); ++i) {
        EXPECT_EQ(decoded.samples[2 * i], decoded.samples[2 * i + 1]) << i;
        loudest = std::max<std::int16_t>(loudest, decoded.samples[2 * i]);
    }
    EXPECT_NEAR(loudest, 16384, 400);

    const DecodedAudio tooLong = DecodedAudio::read(tone, 48000, 20000);
    EXPECT_EQ(tooLong.status, DecodedAudio::Status::tooLong);
    EXPECT_TRUE(tooLong.samples.empty());

    const std::filesystem::path pipe = home.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path text = home.path() / "text.wav";
    std::ofstream(text) << "not a sound";
    for (const std::filesystem::path& bad : { pipe, text, home.path() / "missing.wav", home.path() })
        EXPECT_EQ(DecodedAudio::read(bad, 48000, 48000).status, DecodedAudio::Status::unreadable) << bad;
}

struct BadModule {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    const char* error;
};

void PrintTo(const BadModule& module, std::ostream* out)
{
    *out << module.name;
}

class AudioCodecsBadModuleTest : public AudioCodecsTest, public ::testing::WithParamInterface<BadModule> { };

TEST_P(AudioCodecsBadModuleTest, NoTableAndTheReasonAndNothingReadOrWritten)
{
    const std::filesystem::path folder = home.path();
    AudioCodecs::useModuleAt(GetParam().make(folder));
    EXPECT_FALSE(AudioCodecs::table());
    EXPECT_NE(AudioCodecs::loadError().find(GetParam().error), std::string::npos) << AudioCodecs::loadError();
    const std::filesystem::path memos = folder / "memos";
    std::filesystem::create_directories(memos);
    EXPECT_FALSE(AudioMemoWriter::create(memos, 1, 48000, 1));
    EXPECT_TRUE(std::filesystem::is_empty(memos));
    EXPECT_FALSE(AudioFileInfo::read(HALVEX_AUDIO_MODULE));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioCodecsBadModuleTest,
    ::testing::Values(
        BadModule{ "Missing", [](const std::filesystem::path& folder) { return folder / AudioCodecs::moduleName; },
            "No such file" },
        BadModule{ "NotALibrary",
            [](const std::filesystem::path& folder) {
                std::ofstream(folder / AudioCodecs::moduleName) << std::string(4096, 'x');
                return folder / AudioCodecs::moduleName;
            },
            "invalid ELF header" },
        // A real library without the entry: the C library's maths.
        BadModule{ "OtherLibrary", [](const std::filesystem::path&) { return std::filesystem::path("libm.so.6"); },
            "is not the audio module" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace halvex
