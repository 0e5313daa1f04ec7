#pragma once

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace halvex::test {

// A temporary folder that is also the XDG data and config home while it lives,
// so code that finds its folders through Paths stays inside it.
class TempHome {
public:
    TempHome()
    {
        remember("XDG_DATA_HOME", m_oldData);
        remember("XDG_CONFIG_HOME", m_oldConfig);
        ::setenv("XDG_DATA_HOME", (path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path() / "config").c_str(), 1);
    }
    ~TempHome()
    {
        restore("XDG_DATA_HOME", m_oldData);
        restore("XDG_CONFIG_HOME", m_oldConfig);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path path() const { return m_dir.path().toStdString(); }

private:
    static void remember(const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    QTemporaryDir m_dir;
    std::optional<std::string> m_oldData;
    std::optional<std::string> m_oldConfig;
};

} // namespace halvex::test
