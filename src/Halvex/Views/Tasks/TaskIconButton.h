#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

namespace halvex {

// A borderless button that is only a symbol, sized for a font of `pointSize`
// points (scaled by the environment's text scale) and painted in one colour.
class TaskIconButton : public QAbstractButton {
    Q_OBJECT

public:
    TaskIconButton(
        const QString& symbol, qreal pointSize, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor color() const { return m_color; }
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
    QFont::Weight m_weight;
    QColor m_color;
};

} // namespace halvex
