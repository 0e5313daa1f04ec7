#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace halvex {

// The one keyboard-focus ring of the panel. Whichever control inside `scope`
// receives the focus from the keyboard (Tab, Backtab or a shortcut) gets a
// ring in the theme's accent drawn over its own painting, so that no control
// has to draw it itself; focus that a click moves shows none, as elsewhere on
// the desktop.
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* scope);
    ~FocusRing() override;

    // The control that shows the ring, or none.
    QWidget* target() const { return m_target; }

    // The ring's width in points.
    static constexpr qreal width = 2;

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
