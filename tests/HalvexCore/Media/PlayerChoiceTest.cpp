/*
 * Checks which media player is taken as the music source and which source a bus name stands for.
 * Rows of players, each with a bus name and a playing flag, go through chooseMusic together with
 * the previous choice, and the result must equal the row's last field. The chosen name is what
 * sourceOf then takes as its second argument. Spotify is a source of its own, so chooseMusic
 * passes over it even when it is playing.
 */
#include "HalvexCore/Media/PlayerChoice.h"

#include <gtest/gtest.h>

using namespace halvex;

namespace {

const QString spotify = QStringLiteral("org.mpris.MediaPlayer2.spotify");
const QString mpv = QStringLiteral("org.mpris.MediaPlayer2.mpv");
const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");
const QString chromium = QStringLiteral("org.mpris.MediaPlayer2.chromium.instance42");

struct ChoiceCase {
    const char* name;
    std::vector<PlayerChoice::Candidate> players;
    std::optional<QString> current;
    std::optional<QString> chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class MusicChoice : public testing::TestWithParam<ChoiceCase> { };

TEST_P(MusicChoice, Table)
{
    EXPECT_EQ(PlayerChoice::chooseMusic(GetParam().players, GetParam().current), GetParam().chosen);
}

// Ties go to the lowest name, not to list order: with vlc listed before mpv and neither playing,
// mpv wins. The current player breaks a tie only among players in the same state.
INSTANTIATE_TEST_SUITE_P(Rules, MusicChoice,
    testing::Values(ChoiceCase{ "no player", {}, std::nullopt, std::nullopt },
        ChoiceCase{ "Spotify alone is not music", { { spotify, true } }, std::nullopt, std::nullopt },
        ChoiceCase{ "first by name", { { vlc, false }, { mpv, false } }, std::nullopt, mpv },
        ChoiceCase{ "a playing one first", { { mpv, false }, { vlc, true }, { spotify, true } }, std::nullopt, vlc },
        ChoiceCase{ "the first playing one", { { vlc, true }, { chromium, true } }, std::nullopt, chromium },
        ChoiceCase{ "a playing one over the current", { { mpv, false }, { vlc, true } }, mpv, vlc },
        ChoiceCase{ "the current while nothing plays", { { mpv, false }, { vlc, false } }, vlc, vlc },
        ChoiceCase{ "the current among playing ones", { { mpv, true }, { vlc, true } }, vlc, vlc },
        ChoiceCase{ "a current one that went", { { vlc, false } }, mpv, vlc },
        ChoiceCase{ "other names ignored",
            { { QStringLiteral("org.mpris.MediaPlayer2."), true }, { QStringLiteral("org.example.Player"), true },
                { mpv, false } },
            std::nullopt, mpv }));

TEST(PlayerChoice, NamesTheSourceOfABusName)
{
    EXPECT_EQ(PlayerChoice::sourceOf(spotify, mpv), MediaSource::spotify);
    EXPECT_EQ(PlayerChoice::sourceOf(mpv, mpv), MediaSource::music);
    // A valid player that is not the chosen one has no source.
    EXPECT_EQ(PlayerChoice::sourceOf(vlc, mpv), std::nullopt);
    EXPECT_EQ(PlayerChoice::sourceOf(vlc, std::nullopt), std::nullopt);
}

} // namespace
