#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>

namespace halvex::Parts {

// The processors this process may run on (a machine's processors can be
// many more than a process is given).
inline std::size_t processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

// How many parts a job of `count` items is cut into: one per `perPart` items,
// no more than the processors and `most`, and at least one.
inline std::size_t count(std::size_t count, std::size_t perPart, std::size_t most)
{
    return std::clamp<std::size_t>(std::min(processors(), count / perPart), 1, most);
}

// Runs `work(part)` for each of the parts side by side, the first on the
// calling thread and each other on a thread of its own (or on the calling
// thread when no thread can be had), and returns when all have ended.
template <typename Work>
void run(std::size_t parts, const Work& work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(parts > 0 ? parts - 1 : 0);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(work, part);
        } catch (const std::system_error&) {
            work(part);
        }
    }
    if (parts > 0)
        work(0);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace halvex::Parts
