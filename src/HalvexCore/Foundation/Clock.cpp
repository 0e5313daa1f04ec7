/*
 * Supplies one shared, stateless wall clock whose system readings are cut to whole milliseconds so
 * that they fit Date.
 */
#include "HalvexCore/Foundation/Clock.h"

namespace halvex {

namespace {
class SystemClock final : public Clock {
public:
    Date now() const override
    {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    }
};
} // namespace

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace halvex
