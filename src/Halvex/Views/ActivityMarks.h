#pragma once

#include "Halvex/Notch/LiveActivity.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace halvex {

// The small marks of live activity that the collapsed notch draws in its slots.
// `phase` is a running time in seconds that drives the moving ones.
namespace ActivityMarks {

// A session's status mark in a 10 x 10 frame centred in `slot`: an orange dot
// when asking or waiting, a spinning arc while working, a green check mark when
// done, a dim white dot when idle.
void statusDot(QPainter& painter, const QRectF& slot, AgentActivity::Status status, bool asking, qreal phase);

// The glyph of the coding agent: an asterisk for Claude, </> for Codex, in the
// agent's colour, 11 points bold.
void agentEarMark(QPainter& painter, const QRectF& slot, AgentActivity::Kind kind);
QColor agentColor(AgentActivity::Kind kind);

} // namespace ActivityMarks

} // namespace halvex
