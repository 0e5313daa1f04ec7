#include "HalvexCore/Foundation/Paths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace halvex::Paths {

namespace {

// An XDG base directory: the variable when it holds an absolute path, else the
// default below the home directory (relative values are ignored, as the XDG
// base directory rules ask).
std::filesystem::path xdgDirectory(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return home() / fallback;
}

} // namespace

std::filesystem::path home()
{
    if (const char* value = std::getenv("HOME"); value && *value)
        return value;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::filesystem::path dataHome()
{
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path configHome()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path stateHome()
{
    return xdgDirectory("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path dataFolder()
{
    return dataHome() / "Orvane";
}

std::filesystem::path legacyDataFolder()
{
    return dataHome() / "Halvex";
}

std::filesystem::path voiceFolder()
{
    return dataFolder() / "Voice";
}

std::filesystem::path configFolder()
{
    return configHome() / "Orvane";
}

std::filesystem::path preferencesFile()
{
    return configFolder() / "preferences.json";
}

std::filesystem::path stateFolder()
{
    return stateHome() / "Orvane";
}

} // namespace halvex::Paths
