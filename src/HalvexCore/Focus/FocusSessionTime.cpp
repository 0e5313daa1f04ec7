/*
 * Counts a session's running time from the moments the caller passes in, reading no clock itself.
 * pause() folds the open stretch into the accumulated sum, resume() opens another, and elapsed()
 * adds the two. Call record() before end(), which clears what it needs.
 */
#include "HalvexCore/Focus/FocusSessionTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace halvex {

namespace {

double secondsBetween(Date from, Date to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

void FocusSessionTime::start(Date now, double targetSeconds)
{
    m_targetSeconds = targetSeconds;
    m_accumulated = 0;
    m_runningSince = now;
    m_sessionStart = now;
}

void FocusSessionTime::pause(Date now)
{
    if (!m_runningSince)
        return;
    m_accumulated += secondsBetween(*m_runningSince, now);
    m_runningSince.reset();
}

void FocusSessionTime::resume(Date now)
{
    if (!m_runningSince)
        m_runningSince = now;
}

// The target length is kept, so left() gives the full countdown again afterwards.
void FocusSessionTime::end()
{
    m_runningSince.reset();
    m_accumulated = 0;
    m_sessionStart.reset();
}

double FocusSessionTime::elapsed(Date now) const
{
    double seconds = m_accumulated;
    if (m_runningSince)
        seconds += secondsBetween(*m_runningSince, now);
    return seconds;
}

double FocusSessionTime::left(Date now) const
{
    return std::max(m_targetSeconds - elapsed(now), 0.0);
}

std::optional<FocusSession> FocusSessionTime::record(Date now, const QString& label) const
{
    // Truncation comes before the test, so 59.9 s counts as 59 and yields no session.
    const double seconds = std::trunc(elapsed(now));
    if (!m_sessionStart || seconds < 60)
        return std::nullopt;
    return FocusSession{ *m_sessionStart, static_cast<std::int64_t>(seconds), label };
}

} // namespace halvex
