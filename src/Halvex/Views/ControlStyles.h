#pragma once

#include "Halvex/Services/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

class QPainter;

namespace halvex {

// Text, icons and translucent overlays: black on a light theme, white otherwise.
QColor foregroundColor(const Theme& theme, qreal opacity = 1.0);
// The secondary foreground style (captions, hints).
QColor secondaryColor(const Theme& theme);
// The tertiary foreground style (a fainter level than the secondary one).
QColor tertiaryColor(const Theme& theme);
// The text standing in an empty field.
QColor placeholderColor(const Theme& theme);

// The palette every tab view gets from the expanded panel: the theme's
// foreground for text, its accent as the tint, and the light or dark scheme.
QPalette panelPalette(const Theme& theme);

// Gives a label (or any widget drawing with WindowText) its own text colour.
void setTextColor(QWidget* widget, const QColor& color);

// The capsule button the tabs use for small secondary actions: the caller's
// font, 10 points of padding left and right and 5 above and below, a capsule
// of the foreground colour at 10 % (20 % while pressed) behind the label.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);
    // A label of a symbol and the title, laid out as a compact label.
    PillButton(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    // The texts the button may show: it is as wide as the widest of them, so
    // a change of its text never moves its neighbours.
    void reserveWidthFor(const QStringList& texts);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QStringList m_reserved;
};

// An icon and a title side by side, vertically centred, 3 points apart.
namespace CompactLabel {
// The width the label takes with the font.
qreal width(const QString& icon, const QString& title, const QFont& font);
// Paints the label with its left edge at `left`, centred on `centerY`; the
// icon is sized for the font. Returns the width taken.
qreal paint(QPainter& painter, qreal left, qreal centerY, const QString& icon, const QString& title, const QFont& font,
    const QColor& color);
} // namespace CompactLabel

// The see-through backing of the glass top band: a dark translucent tint with
// a faint sheen. The window behind shows through where a compositor runs.
namespace GlassBackground {
void paint(QPainter& painter, const QRectF& rect);
}

} // namespace halvex
