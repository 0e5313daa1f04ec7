#pragma once

#include "HalvexCore/Foundation/Date.h"
#include "HalvexCore/Model/AppData.h"

#include <QString>

#include <optional>

namespace halvex {

// The running time of one focus session, kept by the wall clock: the earlier
// stretches plus the time since the current one began, so a late or missed
// tick never changes a session's length. Paused stretches do not count.
class FocusSessionTime {
public:
    // A new session begins at `now`, running, with a countdown of `targetSeconds`.
    void start(Date now, double targetSeconds);
    // Nothing when it is not running.
    void pause(Date now);
    // Nothing when it is running.
    void resume(Date now);
    void lengthen(double seconds) { m_targetSeconds += seconds; }
    // The session is over: nothing runs, nothing is counted.
    void end();

    double elapsed(Date now) const;
    // What is left of the countdown, never below 0.
    double left(Date now) const;
    bool isUp(Date now) const { return elapsed(now) >= m_targetSeconds; }

    // The session to record when it ends at `now`: one that ran for 60 s or
    // more (truncated toward zero; a clock set back can even make it
    // negative); none otherwise or when no session began.
    std::optional<FocusSession> record(Date now, const QString& label) const;

private:
    std::optional<Date> m_runningSince;
    double m_accumulated = 0;
    double m_targetSeconds = 0;
    std::optional<Date> m_sessionStart;
};

} // namespace halvex
