/*
 * Draws a cover or its placeholder. The static paint() does all the drawing and needs no widget,
 * so other views can call it with their own painter; the widget only holds the image and side and
 * looks up the theme. A new image or a changed environment leads to a repaint.
 */
#include "Halvex/Views/Media/Artwork.h"

#include "Halvex/Views/Controls/Look.h"
#include "Halvex/Views/Icons.h"
#include "Halvex/Views/ViewEnvironment.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace halvex {

Artwork::Artwork(const QImage& image, qreal size, QWidget* parent) : QWidget(parent), m_image(image), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up so that a fractional side fits: 34.5 gives a widget of 35, and paintEvent()
    // centres the square with 0.25 to spare on each edge.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

void Artwork::setImage(const QImage& image)
{
    // Going from no cover to no cover would paint the same placeholder again.
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    update();
}

QSize Artwork::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return { side, side };
}

qreal Artwork::cornerRadius(qreal size)
{
    // The minimum applies below a side of about 44: 34 would give 3.06 and gets 4, while 100 gets
    // 9.
    return std::max(size * 0.09, 4.0);
}

void Artwork::paint(QPainter& painter, const QRectF& square, const QImage& image, bool lightTheme)
{
    const qreal radius = cornerRadius(square.width());
    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps whatever clip the caller had set; restore() brings it back.
    painter.setClipPath(clip, Qt::IntersectClip);
    if (!image.isNull()) {
        // Aspect fill: the shorter side fills the square, the longer one is cut.
        const qreal scale = std::max(square.width() / image.width(), square.height() / image.height());
        // A 640 x 480 image in a square of 48 has scale 0.1, so 480 x 480 of it is shown, starting
        // at x = 80.
        const QSizeF shown(square.width() / scale, square.height() / scale);
        const QRectF source(
            (image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(), shown.height());
        painter.drawImage(square, image, source);
    } else {
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        QColor purple = NamedColor::purple();
        purple.setAlphaF(0.6f);
        QColor blue = NamedColor::blue();
        blue.setAlphaF(0.5f);
        gradient.setColorAt(0, purple);
        gradient.setColorAt(1, blue);
        painter.fillRect(square, gradient);
        const QColor note = foregroundColor(lightTheme, 0.8);
        Icons::paint(
            painter, QStringLiteral("music.note"), square, Icons::sideForFontSize(square.width() * 0.35), note);
    }
    painter.restore();
}

void Artwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, square, m_image, ViewEnvironment::theme(this).isLight);
}

bool Artwork::event(QEvent* event)
{
    // The placeholder's note takes its colour from the theme.
    if (event->type() == ViewEnvironment::changedEvent())
        update();
    return QWidget::event(event);
}

} // namespace halvex
