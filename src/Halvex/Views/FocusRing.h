#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace halvex {

// The one keyboard-focus ring of the panel. Whichever control inside `scope`
// receives the focus from the keyboard (Tab, Backtab or a shortcut) gets a
// ring in the theme's accent drawn over its own painting, so that no control
// has to draw it itself; focus that a click moves shows none, as elsewhere on
// the desktop. A control made of items of its own (a list) rings its current
// item instead: it sets `ringsItsItems` and paints the ring with paint().
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* scope);
    ~FocusRing() override;

    // The control that shows the ring, or none.
    QWidget* target() const { return m_target; }

    // The ring's width in points.
    static constexpr qreal width = 2;
    // The property (true) of a control that rings its current item itself.
    static constexpr const char* ringsItsItems = "_halvex_ringsItsItems";
    // Draws the ring just inside `rect` of `widget`, in its theme's accent.
    static void paint(QPainter& painter, const QWidget* widget, const QRectF& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* focused);
    void setTarget(QWidget* target);
    void paintRing();

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_target;
    bool m_painting = false;
};

} // namespace halvex
