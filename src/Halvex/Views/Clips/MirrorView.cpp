/*
 * Draws the camera's picture, or a symbol and a message when there is none to show. What is
 * painted follows from face(), which reads the camera's permission and noCamera() afresh on each
 * call, so no copy of that state is kept here. Status signals lead to refresh(), which runs or
 * ends the spinner timer and repaints, while new frames go straight to update(). Show and hide
 * events start and stop the camera, and m_started keeps the two calls paired.
 */
#include "Halvex/Views/Clips/MirrorView.h"

#include "Halvex/Services/Clips/CameraMirror.h"
#include "Halvex/Views/Clips/ClipsWidgets.h"
#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimerEvent>

#include <cmath>

namespace halvex {

MirrorView::MirrorView(CameraMirror& camera, QWidget* parent) : QWidget(parent), m_camera(camera)
{
    connect(&m_camera, &CameraMirror::statusChanged, this, &MirrorView::refresh);
    connect(&m_camera, &CameraMirror::runningChanged, this, &MirrorView::refresh);
    connect(&m_camera, &CameraMirror::noCameraChanged, this, &MirrorView::refresh);
    connect(&m_camera, &CameraMirror::frameChanged, this, qOverload<>(&QWidget::update));
}

MirrorView::~MirrorView()
{
    // ~QWidget can no longer reach the hideEvent override, so a view destroyed while shown has to
    // stop the camera here.
    if (m_started)
        m_camera.stop();
}

MirrorView::Face MirrorView::face() const
{
    // noCamera() counts only once access is authorized; until then the permission alone decides
    // the face.
    switch (m_camera.status()) {
    case CameraMirror::Permission::restricted:
    case CameraMirror::Permission::denied:
        return Face::refused;
    case CameraMirror::Permission::authorized:
        return m_camera.noCamera() ? Face::noCamera : Face::preview;
    case CameraMirror::Permission::notDetermined:
        break;
    }
    return Face::asking;
}

QString MirrorView::message() const
{
    switch (face()) {
    case Face::refused:
        return QStringLiteral("Camera access is off for Orvane.");
    case Face::noCamera:
        return QStringLiteral("No camera found.");
    case Face::asking:
        return QStringLiteral("Asking for camera access\u2026");
    case Face::preview:
        break;
    }
    return {};
}

bool MirrorView::showsSpinner() const
{
    return face() == Face::preview && !m_camera.running();
}

void MirrorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A repeated show event must not start the camera a second time before a stop.
    if (!m_started) {
        m_started = true;
        m_camera.start();
    }
    refresh();
}

void MirrorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_started) {
        m_started = false;
        m_camera.stop();
    }
    refresh();
}

void MirrorView::refresh()
{
    const bool spin = showsSpinner() && isVisible();
    // Zero means no timer. Starting a second one would lose the first id, and killTimer() could
    // then no longer end it.
    if (spin && !m_spinnerTimer)
        m_spinnerTimer = startTimer(80);
    else if (!spin && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    update();
}

void MirrorView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_spinnerTimer)
        return;
    // Twelve steps of 80 ms make a full turn in 960 ms.
    m_spinnerStep = (m_spinnerStep + 1) % 12;
    update();
}

void MirrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme theme = ViewEnvironment::theme(this);
    const QRectF box = QRectF(rect());

    if (face() != Face::preview) {
        const double scale = ViewEnvironment::textScale(this);
        const QFont font = scaledFont(this, 12.5);
        const double iconSide = Icons::sideForFontSize(26 * scale);
        const double textHeight = QFontMetricsF(font).height();
        // Centres symbol, gap and text as one block: a symbol 30 high and text 16 high make 54
        // with the gap, so top lies 27 above the centre.
        const double top = box.center().y() - (iconSide + 8 + textHeight) / 2;
        const QColor color = secondaryColor(theme);
        Icons::paint(painter, face() == Face::asking ? QStringLiteral("camera") : QStringLiteral("video.slash"),
            QRectF(box.left(), top, box.width(), iconSide), iconSide, color);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(box.left(), top + iconSide + 8, box.width(), textHeight), Qt::AlignCenter, message());
        return;
    }

    QPainterPath tile;
    tile.addRoundedRect(box, 14, 14);
    painter.save();
    painter.setClipPath(tile);
    painter.fillRect(box, Band::background());
    const QImage frame = m_camera.frame();
    // Until the camera runs and has a frame, the tile keeps its plain background; a frame left
    // from an earlier run is not drawn.
    if (m_camera.running() && !frame.isNull())
        paintFilled(painter, frame, box, true);
    if (showsSpinner()) {
        const QPointF center = box.center();
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            const double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
            // Dot 0 is at the top and the others follow clockwise. The age is how many steps a dot
            // lies behind the leading one: at step 2, dot 2 gets alpha 220, dot 1 gets 205 and dot
            // 3, at age 11, gets 55. Adding 12 keeps the remainder from going negative.
            const int age = (m_spinnerStep - i + 12) % 12;
            painter.setBrush(Band::text((220 - age * 15) / 255.0));
            const QPointF at(center.x() + 8 * std::cos(angle), center.y() + 8 * std::sin(angle));
            painter.drawEllipse(at, 1.5, 1.5);
        }
    }
    painter.restore();

    const QFont noteFont = scaledFont(this, 10);
    const QFontMetricsF metrics(noteFont);
    // The padding is 8 on either side of the text and 3 above and below it.
    const QSizeF noteSize(metrics.horizontalAdvance(note()) + 16, metrics.height() + 6);
    const QRectF noteRect(box.center().x() - noteSize.width() / 2, box.bottom() - 8 - noteSize.height(),
        noteSize.width(), noteSize.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Band::shade(0.45));
    painter.drawRoundedRect(noteRect, noteRect.height() / 2, noteRect.height() / 2);
    painter.setFont(noteFont);
    painter.setPen(Band::text(0.8));
    painter.drawText(noteRect, Qt::AlignCenter, note());
}

} // namespace halvex
