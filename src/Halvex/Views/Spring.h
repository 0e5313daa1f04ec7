#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace halvex {

// A damped spring given by its response (the period of the undamped motion, in
// seconds) and its damping fraction (1 = critically damped).
struct Spring {
    double response = 0.38;
    double dampingFraction = 0.82;

    // How far a move from 0 to 1 has come after `seconds`, starting at rest;
    // it may overshoot 1 a little before it settles.
    double progress(double seconds) const;
    // The time after which the move stays within 0.001 of its target.
    double settlingTime() const;
};

// Moves a set of values towards their targets along one spring, about 60 times
// a second. A new target starts a new move from wherever the values are.
class SpringAnimator : public QObject {
    Q_OBJECT

public:
    explicit SpringAnimator(std::size_t count, Spring spring = {}, QObject* parent = nullptr);

    // Starts a move to `targets`; jumps there at once when not animated.
    void animateTo(const std::vector<double>& targets, bool animated = true);
    void jumpTo(const std::vector<double>& targets) { animateTo(targets, false); }

    // Sets one value where it is now, without moving it anywhere.
    void setValue(std::size_t index, double value);

    const std::vector<double>& values() const { return m_values; }
    const std::vector<double>& targets() const { return m_targets; }
    bool isRunning() const { return m_timer.isActive(); }
    // The progress of the current move, 0 to 1 (1 once settled).
    double progress() const { return m_progress; }

Q_SIGNALS:
    // The values changed.
    void frame();
    // A move reached its target.
    void settled();

private:
    void tick();

    Spring m_spring;
    std::vector<double> m_values;
    std::vector<double> m_from;
    std::vector<double> m_targets;
    double m_progress = 1;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace halvex
