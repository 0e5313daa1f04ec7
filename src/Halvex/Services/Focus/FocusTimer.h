#pragma once

#include "HalvexCore/Focus/FocusControl.h"
#include "HalvexCore/Focus/FocusSessionTime.h"
#include "HalvexCore/Foundation/Clock.h"
#include "HalvexCore/Foundation/Scheduler.h"
#include "HalvexCore/Model/AppData.h"

#include <QObject>
#include <QString>

#include <functional>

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
// paused, resumed, lengthened and stopped. Time is kept by the wall clock
// (FocusSessionTime), so a late or missed tick never changes a session's length; the
// tick, once a second from the start of the session, only refreshes observers
// and ends a countdown whose time has run out. While idle nothing ticks.
//
// Every session that ran for at least a minute goes to onSessionLogged. Main
// thread only.
class FocusTimer : public QObject, public FocusControl {
    Q_OBJECT

public:
    static inline const QString startShortcut = QStringLiteral("Orvane Focus Start");
    static inline const QString endShortcut = QStringLiteral("Orvane Focus End");
    // The preference that lets sessions run the two shortcuts; absent is off.
    static inline const QString runShortcutsKey = QStringLiteral("runFocusShortcuts");

    FocusTimer(Preferences& preferences, FocusEffects& effects, const Clock& clock, Scheduler& scheduler,
        QObject* parent = nullptr);
    ~FocusTimer() override;

    Mode mode() const override { return m_mode; }
    void setMode(Mode mode) override;
    State state() const override { return m_state; }
    int targetMinutes() const override { return m_targetMinutes; }
    void setTargetMinutes(int minutes) override;
    const QString& label() const override { return m_label; }
    void setLabel(const QString& label) override;
    // When observers were last asked to redraw.
    Date tick() const { return m_tick; }

    // Receives each session that ran for 60 s or more, before the state changes.
    std::function<void(const FocusSession&)> onSessionLogged;

    double elapsed() const override;
    double displaySeconds() const override;

    void start() override;
    void pause();
    void resume();
    // A running or paused countdown gets five more minutes.
    void addFiveMinutes();
    void stop() override;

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
    FocusSessionTime m_time;
    WorkItemPtr m_timer;
    Date m_tickOrigin; // the phase of the tick, set by start()
};

} // namespace halvex
