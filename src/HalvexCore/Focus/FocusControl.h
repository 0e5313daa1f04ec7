#pragma once

#include <QString>

#include <array>

namespace halvex {

// The focus timer as the logic outside its service sees it: the MCP tools
// start and stop sessions through it, and the dial's maths reads it. Main
// thread only.
class FocusControl {
public:
    enum class Mode { timer, stopwatch };
    enum class State { idle, running, paused };

    virtual ~FocusControl() = default;

    static constexpr std::array<Mode, 2> allModes{ Mode::timer, Mode::stopwatch };
    // "Timer", "Stopwatch"
    static QString rawValue(Mode mode);

    // The time text of every focus view: whole seconds taken up to the next,
    // "mm:ss" below an hour, else "h:mm:ss". A negative or non-finite input
    // reads as 0; a very large one is held at the largest whole number of seconds.
    static QString format(double seconds);

    virtual Mode mode() const = 0;
    virtual void setMode(Mode mode) = 0;
    virtual State state() const = 0;
    // The length of the next countdown; read by start() and, while idle, by displaySeconds().
    virtual int targetMinutes() const = 0;
    virtual void setTargetMinutes(int minutes) = 0;
    // What the user focuses on; recorded with the session, the notification's body.
    virtual const QString& label() const = 0;
    virtual void setLabel(const QString& label) = 0;

    // Running time of the session in seconds; paused stretches do not count.
    virtual double elapsed() const = 0;
    // What every view shows: the time left of a countdown (never below 0, the
    // planned length while idle), or the running time of a stopwatch.
    virtual double displaySeconds() const = 0;

    // Begins a session from whatever state (callers start only from idle).
    virtual void start() = 0;
    // Ends the session early: recorded when long enough, no sound, no notification.
    virtual void stop() = 0;
};

} // namespace halvex
