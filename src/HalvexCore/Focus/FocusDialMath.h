#pragma once

#include "HalvexCore/Focus/FocusControl.h"

#include <QString>

#include <optional>

namespace halvex {

// What the focus dial shows of the timer and how a drag on it sets minutes;
// the dial widget draws these.
namespace FocusDialMath {

// The share of the ring that is lit, 0 to 1: what a countdown has left (or
// will have) of an hour, or where a running stopwatch stands in its minute.
double litFraction(const FocusControl& timer);
// Only an idle countdown takes its length from a drag.
bool canDrag(const FocusControl& timer);
// The line above the time: "READY", "STOPWATCH", "PAUSED", or the label in
// capitals ("FOCUSING" without one) while running.
QString status(const FocusControl& timer);
// The line below the time. `endTime` is the countdown's end as a short time of
// day, used only by a running countdown.
QString subtitle(const FocusControl& timer, const QString& endTime);

// The whole minutes (1 to 60) that a pointer at (x, y) on a dial of `size`
// points sets: the angle from 12 o'clock, clockwise, as minutes of an hour;
// none within 30 points of the centre, where the angle is unstable.
std::optional<int> minutesAt(double x, double y, double size);

// How strongly tick `index` (0 to 59) is lit for a lit fraction; none when it
// is unlit. The lit arc ramps from faint at 12 o'clock to full at its end.
std::optional<double> tickOpacity(int index, double litFraction);

} // namespace FocusDialMath

} // namespace halvex
