#pragma once

#include "Halvex/Notch/LiveActivity.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace halvex {

class EqualizerBars;
class NotchViewModel;

// The content of the collapsed notch: empty black, or one live activity in two
// 64-point slots at the ends of the row, beside the notch. While changes do
// not reach the disk, a red mark sits at the right end whatever else shows,
// with the reason as its tool tip. A tap anywhere asks the panel to expand.
class CollapsedView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal slotWidth = 64;

    CollapsedView(NotchViewModel& vm, LiveActivity& activity, QWidget* parent = nullptr);

    // What the view shows now.
    ActivitySlot shownActivity() const { return m_slot; }
    // The left and right slots in the view's coordinates.
    QRectF leftSlot() const;
    QRectF rightSlot() const;
    // The mark that says changes are not saved; there only while they are not.
    bool showsStorageMark() const { return m_state.storageProblem.has_value(); }
    QRectF storageMark() const;
    // The moving equaliser of the music slot; there only while music is shown.
    const EqualizerBars* equalizer() const { return m_bars; }
    // Whether the view redraws itself on a timer (for a working agent's arc);
    // the equaliser moves on its own and redraws only its bars.
    bool isAnimating() const { return m_animation.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void placeEqualizer();

    NotchViewModel& m_vm;
    LiveActivity& m_activity;
    LiveActivityState m_state;
    ActivitySlot m_slot = ActivitySlot::none;
    EqualizerBars* m_bars = nullptr;
    QTimer m_animation; // turns the working arc
    QElapsedTimer m_clock;
};

} // namespace halvex
