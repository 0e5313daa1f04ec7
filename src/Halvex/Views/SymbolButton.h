#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace halvex {

// A borderless button that is only a symbol, sized to go beside text of
// `pointSize` points (grown with the environment's text scale), with `margin`
// points of empty space on every side. It draws in the theme's foreground or
// secondary colour, or in a colour of its own once one is set; pressed, at
// 60 % of that colour's opacity.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Tint { foreground, secondary };

    SymbolButton(const QString& symbol, qreal pointSize, Tint tint = Tint::foreground, qreal margin = 0,
        QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    // The colour it draws in now.
    QColor color() const;
    // A colour of its own in place of the theme's.
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    qreal side() const;

    QString m_symbol;
    qreal m_pointSize;
    Tint m_tint;
    qreal m_margin;
    QColor m_color; // invalid: the theme's
};

} // namespace halvex
