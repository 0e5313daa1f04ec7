#pragma once

#include "HalvexCore/Foundation/Calendar.h"
#include "HalvexCore/Foundation/Clock.h"

#include <QWidget>

#include <functional>

namespace halvex {

class FocusTimer;

// The round dial of 60 ticks at the left of the Focus tab: how much of an hour
// a countdown has (or will have), where a stopwatch stands in its minute, the
// time in large digits, a status line above it and a hint below. While a
// countdown is idle, dragging around the dial sets its minutes. It keeps no
// state: every paint reads the timer.
class FocusDial : public QWidget {
    Q_OBJECT

public:
    FocusDial(
        FocusTimer& timer, int size, const Clock& clock, std::function<Calendar()> calendar, QWidget* parent = nullptr);

    QSize sizeHint() const override { return { m_size, m_size }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What the dial shows, as painted.
    QString statusText() const;
    QString timeText() const;
    QString subtitleText() const;

    // Repaints after a change of the timer (every second while a session is on).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void dragTo(QPointF position);

    FocusTimer& m_timer;
    int m_size;
    const Clock& m_clock;
    std::function<Calendar()> m_calendar;
    bool m_dragging = false;
};

} // namespace halvex
