#pragma once

#include "Halvex/Views/Controls/Button.h"
#include <QColor>
#include <QStringList>
#include <QWidget>

namespace halvex {

// A thin slider over 0 to `maximum` (a Double), tinted; the Music tab's
// scrubber and volume. The user's every change is announced by `moved`, the
// end of a drag by `released`; setting the value from outside announces nothing.
class MiniSlider : public QWidget {
    Q_OBJECT

public:
    explicit MiniSlider(QWidget* parent = nullptr);

    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    bool isDragging() const { return m_dragging; }
    void setMaximum(double maximum);
    void setValue(double value);
    void setTint(const QColor& tint);

    QSize sizeHint() const override { return { 120, 14 }; }
    QSize minimumSizeHint() const override { return { 30, 14 }; }

Q_SIGNALS:
    void moved(double value);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void moveTo(double value);
    double valueAt(qreal x) const;
    QRectF track() const;

    double m_maximum = 1;
    double m_value = 0;
    bool m_dragging = false;
    QColor m_tint;
};

// A shuffle or repeat switch: the symbol in 12-point semibold in a 26 x 22
// frame, in the accent while on (on a faint rounded backing), secondary while
// off; its tooltip says the state ("Shuffle on").
class MediaToggle : public Button {
    Q_OBJECT

public:
    MediaToggle(const QString& symbol, const QString& help, QWidget* parent = nullptr);

    void setOn(bool on);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QString m_help;
    bool m_on = false;
};

// A symbol drawn beside text of a font size (scaled by the text size), in the
// secondary style; it does nothing when clicked.
class SymbolMark : public QWidget {
    Q_OBJECT

public:
    SymbolMark(const QString& symbol, qreal fontSize, QWidget* parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    qreal m_fontSize;
};

// Text wrapped at words over at most `maxLines` lines, the last one cut with
// an ellipsis when the text goes on.
class LineLimitedLabel : public QWidget {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The lines as they are shown at the current width.
    QStringList shownLines() const { return lines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList lines(int width) const;

    int m_maxLines;
    QString m_text;
    QColor m_color;
};

} // namespace halvex
