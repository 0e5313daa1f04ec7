#pragma once

#include "Halvex/Services/Theme.h"

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace halvex {

// A symbol above lines of text, centred, in the secondary style: the faces of
// the Clips and Mirror tabs that explain or wait. Each line has its own size
// (in points, scaled by the text size) and opacity.
class SymbolMessage : public QWidget {
    Q_OBJECT

public:
    struct Line {
        QString text;
        double size = 12.5;
        bool tertiary = false;
    };

    SymbolMessage(QString symbol, double symbolSize, QList<Line> lines, double spacing, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QStringList texts() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_symbolSize;
    QList<Line> m_lines;
    double m_spacing;
};

// Paints `image` to fill `target` keeping its aspect ratio; the overflow is cut.
void paintFilled(QPainter& painter, const QImage& image, const QRectF& target, bool mirrored = false);

} // namespace halvex
