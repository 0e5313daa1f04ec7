#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace halvex {

// A small capsule label: a symbol and a text side by side at 11 points medium,
// over a capsule of `tint` at 25 %, at most 160 points wide (a longer text is
// cut off). The text takes the colour of its surroundings. A click on it emits
// clicked().
class Chip : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal maximumWidth = 160;

    Chip(const QString& text, const QString& icon, const QColor& tint, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString icon() const { return m_icon; }
    QColor tint() const { return m_tint; }
    // The text as drawn: cut off with an ellipsis when it does not fit.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont chipFont() const;
    qreal textRoom() const;

    QString m_text;
    QString m_icon;
    QColor m_tint;
    bool m_pressed = false;
};

} // namespace halvex
