#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace halvex {

// The one segmented control: a fixed width shared out between its segments,
// the chosen one raised. It is drawn from the theme: the foreground at 8 %
// behind it, at 20 % behind the chosen segment, the chosen title in the
// foreground and the others dimmer; a disabled control is faded. A segment may
// carry a symbol before its title. A click on a segment chooses it and emits
// chosen() with its index; setSelected() only shows a choice made elsewhere.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QString title;
        QString symbol;
    };
    // Regular titles take 11.5 points, small ones 10.
    enum class Size { small, regular };

    SegmentedControl(QList<Segment> segments, int width, Size size = Size::regular, QWidget* parent = nullptr);
    SegmentedControl(const QStringList& titles, int width, Size size = Size::regular, QWidget* parent = nullptr);

    QStringList segments() const;
    int selected() const { return m_selected; }
    void setSelected(int index);
    // Chooses the segment as a click would.
    void choose(int index);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont titleFont() const;

    QList<Segment> m_segments;
    Size m_size;
    int m_selected = -1;
};

} // namespace halvex
