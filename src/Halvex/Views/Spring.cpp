/*
 * Evaluates a damped spring in closed form and uses it to drive a list of values from a timer. A
 * move records its start values and restarts the clock; each tick then computes the values from
 * elapsed time, so late ticks do not slow the motion.
 */
#include "Halvex/Views/Spring.h"

#include <cmath>
#include <numbers>

namespace halvex {

double Spring::progress(double t) const
{
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    // At 1 the damped frequency below would be zero, and above 1 the root would be of a negative
    // number, so stronger damping moves as if critically damped.
    if (zeta >= 1) {
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    }
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * t);
    return 1 - decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

double Spring::settlingTime() const
{
    // With the defaults (0.38, 0.82) this gives about 0.56 s.
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = std::min(dampingFraction, 1.0);
    // The envelope e^(-zeta omega t) (1 + ...) falls below 0.001.
    return std::log(1000.0 * 2) / (zeta * omega);
}

SpringAnimator::SpringAnimator(std::size_t count, Spring spring, QObject* parent)
    : QObject(parent), m_spring(spring), m_values(count, 0), m_from(count, 0), m_targets(count, 0)
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SpringAnimator::tick);
}

void SpringAnimator::animateTo(const std::vector<double>& targets, bool animated)
{
    // Repeating the current targets must not restart a running move. At rest, values changed by
    // setValue differ from their targets, so the same targets start a move again.
    if (targets == m_targets && (m_timer.isActive() || m_values == m_targets))
        return;
    m_targets = targets;
    m_targets.resize(m_values.size(), 0);
    if (!animated) {
        m_timer.stop();
        m_values = m_targets;
        m_progress = 1;
        Q_EMIT frame();
        Q_EMIT settled();
        return;
    }
    m_from = m_values;
    m_progress = 0;
    m_clock.start();
    if (!m_timer.isActive())
        m_timer.start();
    tick();
}

void SpringAnimator::setValue(std::size_t index, double value)
{
    if (index >= m_values.size())
        return;
    m_values[index] = value;
    m_from[index] = value;
}

void SpringAnimator::tick()
{
    const double t = m_clock.elapsed() / 1000.0;
    const bool done = t >= m_spring.settlingTime();
    m_progress = done ? 1 : m_spring.progress(t);
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = m_from[i] + (m_targets[i] - m_from[i]) * m_progress;
    if (done) {
        // Assigned exactly, because rounding in the interpolation could defeat the equality test
        // in animateTo.
        m_values = m_targets;
        m_timer.stop();
    }
    Q_EMIT frame();
    if (done)
        Q_EMIT settled();
}

} // namespace halvex
