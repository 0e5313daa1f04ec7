#pragma once

#include <chrono>
#include <cstdint>

namespace halvex {

// A point in time, independent of time zone: milliseconds since 1970-01-01 00:00 UTC.
using Date = std::chrono::sys_time<std::chrono::milliseconds>;

// A span between two points in time; `end` is not part of it.
struct DateInterval {
    Date start;
    Date end;
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

inline Date dateFromUnixSeconds(std::int64_t seconds)
{
    return Date(std::chrono::seconds(seconds));
}

// Whole seconds since 1970, the fraction cut toward the past.
inline std::int64_t unixSeconds(Date date)
{
    return std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
}

} // namespace halvex
