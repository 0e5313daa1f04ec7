#pragma once

#include "support/ScopedEnvironment.h"

#include <QTemporaryDir>

#include <filesystem>

namespace halvex::test {

// A temporary folder that is also the XDG data, config and state home while it lives,
// so code that finds its folders through Paths stays inside it.
class TempHome {
public:
    TempHome()
    {
        m_environment.set("XDG_DATA_HOME", (path() / "data").c_str());
        m_environment.set("XDG_CONFIG_HOME", (path() / "config").c_str());
        m_environment.set("XDG_STATE_HOME", (path() / "state").c_str());
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    std::filesystem::path path() const { return m_dir.path().toStdString(); }

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};

} // namespace halvex::test
