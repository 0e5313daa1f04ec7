/*
 * Derives what the dial shows from the timer's mode, state and times, and turns a pointer position
 * back into minutes. Nothing is kept between calls, so a result depends only on the arguments and
 * the timer's current readings.
 */
#include "HalvexCore/Focus/FocusDialMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvex::FocusDialMath {

double litFraction(const FocusControl& timer)
{
    const bool idle = timer.state() == FocusControl::State::idle;
    if (timer.mode() == FocusControl::Mode::timer) {
        if (idle)
            return std::min(static_cast<double>(timer.targetMinutes()) / 60.0, 1.0);
        // Fifteen minutes left, 900 s, lights 0.25 of the ring; 90 minutes left is held at a full
        // one.
        return std::min(timer.displaySeconds() / 3600.0, 1.0);
    }
    if (idle)
        return 0;
    return std::fmod(timer.elapsed(), 60.0) / 60.0;
}

bool canDrag(const FocusControl& timer)
{
    return timer.mode() == FocusControl::Mode::timer && timer.state() == FocusControl::State::idle;
}

QString status(const FocusControl& timer)
{
    switch (timer.state()) {
    case FocusControl::State::idle:
        return timer.mode() == FocusControl::Mode::timer ? QStringLiteral("READY") : QStringLiteral("STOPWATCH");
    case FocusControl::State::running:
        return timer.label().isEmpty() ? QStringLiteral("FOCUSING") : timer.label().toUpper();
    case FocusControl::State::paused:
        return QStringLiteral("PAUSED");
    }
    return {};
}

QString subtitle(const FocusControl& timer, const QString& endTime)
{
    const bool countdown = timer.mode() == FocusControl::Mode::timer;
    switch (timer.state()) {
    case FocusControl::State::idle:
        return countdown ? QStringLiteral("drag to set") : QStringLiteral("counts up");
    case FocusControl::State::running: {
        if (countdown)
            return QStringLiteral("ends ") + endTime;
        const auto minutes = static_cast<long long>(std::trunc(timer.elapsed())) / 60;
        return QStringLiteral("%1 min in").arg(minutes);
    }
    case FocusControl::State::paused:
        return QStringLiteral("tap \u25B6 to resume");
    }
    return {};
}

std::optional<int> minutesAt(double x, double y, double size)
{
    const double dx = x - size / 2;
    const double dy = y - size / 2;
    if (std::sqrt(dx * dx + dy * dy) <= 30)
        return std::nullopt;
    // With y growing downwards, atan2(dx, -dy) puts 0 at 12 o'clock and grows clockwise: 3 o'clock
    // gives π/2, so 15 minutes.
    double angle = std::atan2(dx, -dy);
    // The left half comes out negative: 9 o'clock is -π/2, which becomes 3π/2, so 45 minutes.
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const auto minutes = static_cast<int>(std::round(angle / (2 * std::numbers::pi) * 60));
    // Just right of 12 o'clock rounds to 0 and is raised to 1, while just left of it rounds to 60.
    return std::clamp(minutes, 1, 60);
}

std::optional<double> tickOpacity(int index, double litFraction)
{
    const double lit = 60 * litFraction;
    if (!(index < lit))
        return std::nullopt;
    // For lit = 15, tick 0 gets about 0.39 and tick 14 gets 1. The floor of 1 keeps the divisor
    // from vanishing on a sliver.
    const double span = std::max(1.0, lit);
    return std::min(1.0, 0.35 + 0.65 * (index + 1) / span);
}

} // namespace halvex::FocusDialMath
