#pragma once

#include "Halvex/Notch/LiveActivity.h"

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace halvex {

// The small marks of live activity that the collapsed notch draws in its slots.
// `phase` is a running time in seconds that drives the moving ones.
namespace ActivityMarks {

// A square cover of side `side` centred in `slot`: the image filling the square,
// or a placeholder gradient with a music note; rounded corners.
void artwork(QPainter& painter, const QRectF& slot, qreal side, const QImage& image);

// A small equaliser of four bars centred in `slot`; the bars move while `playing`.
void equalizer(QPainter& painter, const QRectF& slot, bool playing, const QColor& color, qreal phase);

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
