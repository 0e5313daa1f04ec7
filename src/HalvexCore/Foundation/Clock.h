#pragma once

#include "HalvexCore/Foundation/Date.h"

namespace halvex {

// The source of "now". Services take a Clock so that tests can drive time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    // The real wall clock.
    static const Clock& system();
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{}) : m_now(start) { }
    Date now() const override { return m_now; }
    void set(Date date) { m_now = date; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

private:
    Date m_now;
};

} // namespace halvex
