#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace halvex {

// Fills `rect` with a rounded rectangle of `color`, smoothed and without an
// outline: the backing of cards, fields, rows and buttons.
void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// A rounded rectangle behind the widgets laid out on it: the theme's
// foreground at a low opacity, so it lightens a dark theme and darkens a light
// one, or a colour of its own where the backing does not follow the theme.
class RoundedBacking : public QWidget {
    Q_OBJECT

public:
    RoundedBacking(qreal radius, qreal foregroundOpacity, QWidget* parent = nullptr);

    qreal radius() const { return m_radius; }
    // The colour it is filled with now.
    QColor fill() const;
    void setFixedFill(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    qreal m_opacity;
    std::optional<QColor> m_fixed;
};

} // namespace halvex
