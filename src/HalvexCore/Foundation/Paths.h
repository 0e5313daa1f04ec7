#pragma once

#include <filesystem>

namespace halvex::Paths {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();
// $XDG_DATA_HOME, else ~/.local/share: where the data folder lives.
std::filesystem::path dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::filesystem::path stateHome();

// dataHome()/"Orvane": the document, memo audio and the agent socket.
std::filesystem::path dataFolder();
// dataHome()/"Halvex": where earlier versions kept their data.
std::filesystem::path legacyDataFolder();
// dataFolder()/"Voice".
std::filesystem::path voiceFolder();
// configHome()/"Orvane": the preferences file and the user's focus scripts.
std::filesystem::path configFolder();
std::filesystem::path preferencesFile();
// stateHome()/"Orvane": where the document goes at quit when the data folder cannot take it.
std::filesystem::path stateFolder();

} // namespace halvex::Paths
