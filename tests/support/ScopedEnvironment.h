#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvex::test {

// Sets or unsets environment variables for as long as it lives; at its end
// each one is put back as it was before it was first touched, set or not.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const char* value)
    {
        save(name);
        ::setenv(name, value, 1);
    }

    void unset(const char* name)
    {
        save(name);
        ::unsetenv(name);
    }

private:
    void save(const char* name)
    {
        for (const auto& entry : m_saved) {
            if (entry.first == name)
                return;
        }
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace halvex::test
