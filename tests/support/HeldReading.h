#pragma once

// Holds a store's reading of its document until the test lets it run, on the
// test's own thread: what the program shows and does while a long document is
// read on a thread of its own.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace halvex::test {

class HeldReading {
public:
    // Where the store reads (AppStore::Background, ServiceEnvironment::readDocumentOn).
    std::function<void(std::function<void()>)> background()
    {
        return [this](std::function<void()> work) { m_work.push_back(std::move(work)); };
    }
    // Readings handed over and not run yet.
    std::size_t waiting() const { return m_work.size(); }
    void run()
    {
        for (const auto& work : std::exchange(m_work, {}))
            work();
    }

private:
    std::vector<std::function<void()>> m_work;
};

} // namespace halvex::test
