#include "Halvex/Views/ActivityMarks.h"

#include "Halvex/Services/Theme.h"
#include "Halvex/Views/Icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace halvex::ActivityMarks {

void artwork(QPainter& painter, const QRectF& slot, qreal side, const QImage& image)
{
    const QRectF square(slot.center().x() - side / 2, slot.center().y() - side / 2, side, side);
    const qreal radius = std::max<qreal>(3, side * 0.18);
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!image.isNull()) {
        // Fill the square, cropping the longer side.
        const qreal edge = std::min(image.width(), image.height());
        const QRectF source((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
        painter.drawImage(square, image, source);
    } else {
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, QColor(88, 86, 214));
        gradient.setColorAt(1, QColor(255, 45, 85));
        painter.fillRect(square, gradient);
        Icons::paint(painter, QStringLiteral("music.note"), square, side * 0.62, QColor(255, 255, 255, 230));
    }
    painter.restore();
}

void equalizer(QPainter& painter, const QRectF& slot, bool playing, const QColor& color, qreal phase)
{
    constexpr int bars = 4;
    constexpr qreal barWidth = 3;
    constexpr qreal spacing = 2;
    constexpr qreal maxHeight = 14;
    constexpr qreal minHeight = 3;
    const qreal total = bars * barWidth + (bars - 1) * spacing;
    const qreal left = slot.center().x() - total / 2;
    const qreal bottom = slot.center().y() + maxHeight / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    static constexpr qreal speeds[bars] = { 5.1, 7.3, 6.2, 8.4 };
    static constexpr qreal offsets[bars] = { 0.0, 1.7, 3.1, 0.9 };
    static constexpr qreal resting[bars] = { 0.35, 0.6, 0.45, 0.3 };
    for (int i = 0; i < bars; ++i) {
        qreal level = resting[i];
        if (playing)
            level = 0.5 + 0.5 * std::sin(phase * speeds[i] + offsets[i]);
        const qreal height = minHeight + (maxHeight - minHeight) * level;
        painter.drawRoundedRect(
            QRectF(left + i * (barWidth + spacing), bottom - height, barWidth, height), barWidth / 2, barWidth / 2);
    }
    painter.restore();
}

void statusDot(QPainter& painter, const QRectF& slot, AgentActivity::Status status, bool asking, qreal phase)
{
    const QRectF frame(slot.center().x() - 5, slot.center().y() - 5, 10, 10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (asking || status == AgentActivity::Status::waiting) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(NamedColor::orange());
        painter.drawEllipse(frame.center(), 3.5, 3.5);
    } else if (status == AgentActivity::Status::working) {
        QPen pen(NamedColor::white(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int start = static_cast<int>(-std::fmod(phase, 1.0) * 360 * 16);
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
