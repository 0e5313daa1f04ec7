/*
 * Names the two focus modes and formats seconds as clock text.
 */
#include "HalvexCore/Focus/FocusControl.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace halvex {

QString FocusControl::rawValue(Mode mode)
{
    return mode == Mode::timer ? QStringLiteral("Timer") : QStringLiteral("Stopwatch");
}

QString FocusControl::format(double seconds)
{
    std::int64_t s = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // Rounding up keeps positive time from showing as zero: 0.2 gives "00:01" and 59.2 gives
        // "01:00". From 2 to the power 63 on the cast would be undefined, so the value is capped.
        const double whole = std::ceil(seconds);
        s = whole >= 9.2233720368547758e18 ? std::numeric_limits<std::int64_t>::max()
                                           : static_cast<std::int64_t>(whole);
    }
    if (s < 3600)
        return QString::asprintf("%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(s / 3600), static_cast<int>((s % 3600) / 60),
        static_cast<int>(s % 60));
}

} // namespace halvex
