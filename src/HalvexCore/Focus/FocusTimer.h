#pragma once

#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Model/AppData.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace halvex {

class Preferences;

// What the focus timer does outside itself when a session starts or ends: the
// user's focus shortcuts, the completion sound and the notification.
class FocusEffects {
public:
    virtual ~FocusEffects() = default;
    // Starts the user's shortcut of that name, without waiting for it.
    virtual void launchShortcut(const QString& name) = 0;
    // The desktop's "complete" sound; nothing when the sound theme has none.
    virtual void playCompletionSound() = 0;
    virtual void postNotification(const QString& title, const QString& body) = 0;
};

// The one focus timer of the process: a countdown or a stopwatch that can be
// paused, resumed, lengthened and stopped. Time is kept by the wall clock (the
// running time is always the earlier stretches plus the time since the current
// one began), so a late or missed tick never changes a session's length; the
// tick, once a second from the start of the session, only refreshes observers
// and ends a countdown whose time has run out. While idle nothing ticks.
//
// Every session that ran for at least a minute goes to onSessionLogged. Main
// thread only.
class FocusTimer : public QObject {
    Q_OBJECT

public:
    enum class Mode { timer, stopwatch };
    enum class State { idle, running, paused };
    Q_ENUM(Mode)
    Q_ENUM(State)

    static constexpr std::array<Mode, 2> allModes{ Mode::timer, Mode::stopwatch };
    // "Timer", "Stopwatch"
    static QString rawValue(Mode mode);

    static inline const QString startShortcut = QStringLiteral("Orvane Focus Start");
    static inline const QString endShortcut = QStringLiteral("Orvane Focus End");
    // The preference that lets sessions run the two shortcuts; absent is off.
    static inline const QString runShortcutsKey = QStringLiteral("runFocusShortcuts");

    FocusTimer(Preferences& preferences, FocusEffects& effects, const Clock& clock, Scheduler& scheduler,
        QObject* parent = nullptr);
    ~FocusTimer() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    State state() const { return m_state; }
    // The length of the next countdown; read by start() and, while idle, by displaySeconds().
    int targetMinutes() const { return m_targetMinutes; }
    void setTargetMinutes(int minutes);
    // What the user focuses on; recorded with the session, the notification's body.
    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    // When observers were last asked to redraw.
    Date tick() const { return m_tick; }

    // Receives each session that ran for 60 s or more, before the state changes.
    std::function<void(const FocusSession&)> onSessionLogged;

    // Running time of the session in seconds; paused stretches do not count.
    double elapsed() const;
    // What every view shows: the time left of a countdown (never below 0, the
    // planned length while idle), or the running time of a stopwatch.
    double displaySeconds() const;

    // Begins a session from whatever state (callers start only from idle).
    void start();
    void pause();
    void resume();
    // A running or paused countdown gets five more minutes.
    void addFiveMinutes();
    // Ends the session early: recorded when long enough, no sound, no notification.
    void stop();

    // The time text of every focus view: whole seconds taken up to the next,
    // "mm:ss" below an hour, else "h:mm:ss". A negative or non-finite input
    // reads as 0; a very large one is held at the largest whole number of seconds.
    static QString format(double seconds);

    // Whether the tick timer is running (from start() until the session ends).
    bool isTicking() const { return m_timer != nullptr; }

Q_SIGNALS:
    void modeChanged();
    // Announced on every assignment, even of the same state.
    void stateChanged(halvex::FocusTimer::State state);
    void targetMinutesChanged();
    void labelChanged();
    void tickChanged();
    // After any of the above.
    void changed();

private:
    void setState(State state);
    void setTick(Date tick);
    void finish(bool completed);
    void handleTick();
    void startTicking();
    void stopTicking();
    void scheduleTick();
    void runShortcut(const QString& name);

    Preferences& m_preferences;
    FocusEffects& m_effects;
    const Clock& m_clock;
    Scheduler& m_scheduler;

    Mode m_mode = Mode::timer;
    State m_state = State::idle;
    int m_targetMinutes = 25;
    QString m_label;
    Date m_tick;
    std::optional<Date> m_runningSince;
    double m_accumulated = 0;
    double m_targetSeconds = 0;
    std::optional<Date> m_sessionStart;
    WorkItemPtr m_timer;
    Date m_tickOrigin; // the phase of the tick, set by start()
};

} // namespace halvex
