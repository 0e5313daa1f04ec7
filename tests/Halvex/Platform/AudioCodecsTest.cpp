/*
 * Points AudioCodecs at one module path after another and checks what the loader reports. The base
 * fixture loads the build's own module and reads its table; the parameterised one derives from it
 * and hands in paths that give no table. The module path is static state shared by the whole
 * process, so the teardown sets the build's path again whatever a test chose.
 */
#include "Halvex/Platform/AudioCodecs.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>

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

struct BadModule {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    const char* error;
};

// GoogleTest finds this overload through the argument's namespace. Without it a failing case would
// be described by the raw bytes of the struct.
void PrintTo(const BadModule& module, std::ostream* out)
{
    *out << module.name;
}

class AudioCodecsBadModuleTest : public AudioCodecsTest, public ::testing::WithParamInterface<BadModule> { };

TEST_P(AudioCodecsBadModuleTest, NoTableAndTheReasonAndNothingReadOrWritten)
{
    const std::filesystem::path folder = home.path();
    // make runs first, so a case can put its file into the temporary folder before the loader is
    // given the path.
    AudioCodecs::useModuleAt(GetParam().make(folder));
    EXPECT_FALSE(AudioCodecs::table());
    EXPECT_NE(AudioCodecs::loadError().find(GetParam().error), std::string::npos) << AudioCodecs::loadError();
    const std::filesystem::path memos = folder / "memos";
    // Created empty beforehand, so the check below proves that the refused writer left no file
    // behind.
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
                // The stream is a temporary that closes at the end of the statement, so all 4096
                // bytes are written before the path is returned.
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
