/*
 * Runs a session over the wall clock: start() sets the time going and starts the tick, and
 * finish() leads back to idle, called by stop() or by a tick that finds the countdown used up.
 * Setters assign before they signal, so observers read the new value. The tick is a chain of
 * single work items, each followed by the next for as long as m_timer is set.
 */
#include "Halvex/Services/Focus/FocusTimer.h"

#include "HalvexCore/Foundation/Preferences.h"

#include <QPointer>

#include <optional>

namespace halvex {

namespace {

constexpr std::chrono::milliseconds tickInterval{ 1000 };

} // namespace

FocusTimer::FocusTimer(
    Preferences& preferences, FocusEffects& effects, const Clock& clock, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_effects(effects),
      m_clock(clock),
      m_scheduler(scheduler),
      m_tick(clock.now())
{
}

FocusTimer::~FocusTimer()
{
    stopTicking();
}

void FocusTimer::setMode(Mode mode)
{
    m_mode = mode;
    Q_EMIT modeChanged();
    Q_EMIT changed();
}

void FocusTimer::setState(State state)
{
    m_state = state;
    Q_EMIT stateChanged(state);
    Q_EMIT changed();
}

void FocusTimer::setTargetMinutes(int minutes)
{
    m_targetMinutes = minutes;
    Q_EMIT targetMinutesChanged();
    Q_EMIT changed();
}

void FocusTimer::setLabel(const QString& label)
{
    m_label = label;
    Q_EMIT labelChanged();
    Q_EMIT changed();
}

void FocusTimer::setTick(Date tick)
{
    m_tick = tick;
    Q_EMIT tickChanged();
    Q_EMIT changed();
}

double FocusTimer::elapsed() const
{
    return m_time.elapsed(m_clock.now());
}

// An idle countdown shows its whole target, 25 minutes as 1500 s, and an idle stopwatch shows 0.
double FocusTimer::displaySeconds() const
{
    if (m_mode == Mode::timer) {
        if (m_state == State::idle)
            return static_cast<double>(m_targetMinutes) * 60.0;
        return m_time.left(m_clock.now());
    }
    return m_state == State::idle ? 0.0 : elapsed();
}

void FocusTimer::start()
{
    m_time.start(m_clock.now(), static_cast<double>(m_targetMinutes) * 60.0);
    setState(State::running);
    startTicking();
    runShortcut(startShortcut);
}

// The tick goes on while paused; handleTick() ends a countdown only in the running state.
void FocusTimer::pause()
{
    if (m_state != State::running)
        return;
    m_time.pause(m_clock.now());
    setState(State::paused);
}

void FocusTimer::resume()
{
    if (m_state != State::paused)
        return;
    m_time.resume(m_clock.now());
    setState(State::running);
}

void FocusTimer::addFiveMinutes()
{
    if (m_mode != Mode::timer || m_state == State::idle)
        return;
    m_time.lengthen(300);
    // Observers show the longer time at once instead of at the next tick.
    setTick(m_clock.now());
}

void FocusTimer::stop()
{
    finish(false);
}

void FocusTimer::finish(bool completed)
{
    if (onSessionLogged) {
        if (const std::optional<FocusSession> session = m_time.record(m_clock.now(), m_label))
            onSessionLogged(*session);
    }

    // Comes before setState(): an observer that starts a new session on hearing idle would
    // otherwise have its fresh tick cancelled here.
    stopTicking();
    m_time.end();
    setState(State::idle);
    runShortcut(endShortcut);

    if (completed) {
        m_effects.playCompletionSound();
        m_effects.postNotification(QStringLiteral("Focus session complete"),
            m_label.isEmpty() ? QStringLiteral("Nice work \u2014 take a break.") : m_label);
    }
}

void FocusTimer::handleTick()
{
    setTick(m_clock.now());
    if (m_mode == Mode::timer && m_state == State::running && m_time.isUp(m_clock.now()))
        finish(true);
}

void FocusTimer::startTicking()
{
    // Cancels a chain left from an earlier start(), so that two never run side by side.
    stopTicking();
    m_tickOrigin = m_clock.now();
    scheduleTick();
}

void FocusTimer::stopTicking()
{
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

// The next tick falls on the next whole second since the session began. After a
// suspend it is the first such second from now; should the clock have been set
// back, the phase starts again from now.
void FocusTimer::scheduleTick()
{
    const Date now = m_clock.now();
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_tickOrigin);
    if (since < std::chrono::milliseconds(0)) {
        m_tickOrigin = now;
        since = std::chrono::milliseconds(0);
    }
    // At 2300 ms since the origin the remainder is 300 and the delay 700. Right on a second the
    // remainder is 0 and the delay a full 1000, so it is never zero.
    const auto delay = tickInterval - since % tickInterval;
    QPointer<FocusTimer> self(this);
    m_timer = m_scheduler.schedule(delay, [self] {
        if (!self)
            return;
        // Afterwards m_timer tells what the tick left: null after an end, a pending item after a
        // new start, or this spent item, and only then does the chain go on from here.
        self->handleTick();
        // The tick may have ended the session (or started a new one).
        if (self && self->m_timer && !self->m_timer->isPending())
            self->scheduleTick();
    });
}

void FocusTimer::runShortcut(const QString& name)
{
    // Read at each start and end, so a change of the preference during a session already counts at
    // its end.
    if (m_preferences.boolValue(runShortcutsKey, false))
        m_effects.launchShortcut(name);
}

} // namespace halvex
