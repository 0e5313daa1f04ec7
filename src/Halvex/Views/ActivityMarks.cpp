/*
 * Draws the status mark and the agent's glyph with plain functions that keep no state between
 * calls. What a frame looks like follows from the arguments alone, so the arc turns only when the
 * caller repaints with a new phase.
 */
#include "Halvex/Views/ActivityMarks.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace halvex::ActivityMarks {

void statusDot(QPainter& painter, const QRectF& slot, AgentActivity::Status status, bool asking, qreal phase)
{
    // The frame is taken from the slot's centre, so the mark keeps its size in a slot of any size.
    const QRectF frame(slot.center().x() - 5, slot.center().y() - 5, 10, 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A question outranks the status: a working session that asks shows the dot and not the arc.
    if (asking || status == AgentActivity::Status::waiting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(NamedColor::orange());
        painter.drawEllipse(frame.center(), 3.5, 3.5);
    } else if (status == AgentActivity::Status::working) {
        QPen pen(NamedColor::white(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise when positive, so the
        // minus sign turns the arc clockwise. Phase 2.25 leaves 0.25 and gives -1440, a quarter
        // turn.
        const int start = static_cast<int>(-std::fmod(phase, 1.0) * 360 * 16);
        // The inset of 1 leaves a radius of 4; with half the 1.6 pen the outline reaches 4.8 and
        // stays inside the frame.
        painter.drawArc(frame.adjusted(1, 1, -1, -1), start, 270 * 16);
    } else if (status == AgentActivity::Status::done) {
        QPen pen(NamedColor::green(), 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath check;
        check.moveTo(frame.left() + 1.5, frame.center().y() + 0.5);
        check.lineTo(frame.left() + 4, frame.bottom() - 2);
        check.lineTo(frame.right() - 1.5, frame.top() + 2);
        painter.drawPath(check);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawEllipse(frame.center(), 3, 3);
    }
    painter.restore();
}

QColor agentColor(AgentActivity::Kind kind)
{
    return kind == AgentActivity::Kind::claude ? QColor::fromRgbF(0.85f, 0.47f, 0.34f)
                                               : QColor::fromRgbF(0.55f, 0.75f, 1.0f);
}

void agentEarMark(QPainter& painter, const QRectF& slot, AgentActivity::Kind kind)
{
    const QString icon = kind == AgentActivity::Kind::claude
        ? QStringLiteral("asterisk")
        : QStringLiteral("chevron.left.forwardslash.chevron.right");
    Icons::paint(painter, icon, slot, Icons::sideForFontSize(11), agentColor(kind));
}

} // namespace halvex::ActivityMarks
