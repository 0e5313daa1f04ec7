#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

class QPainter;

namespace halvex {

// The one keyboard-focus ring of the panel and the onboarding. Whichever
// control inside `scope` receives the focus from the keyboard (Tab, Backtab or
// a shortcut) gets a ring in the theme's focus-ring colour around it, a gap
// of Look::focusRingGap outside its edges, so that the ring never lies on the
// control's own body or text and no control has to draw it itself; focus that
// a click moves shows none, as elsewhere on the desktop. The ring is drawn by
// a see-through widget above the scope's other children, which follows the
// control as it or anything around it moves, and is cut where a scrolled view
// cuts the control. A control the keyboard moves the focus to is scrolled into
// sight in every scrolled view around it. A control made of items of its own
// (a list) rings its current item instead: it sets `ringsItsItems` and paints
// the ring with paint(). A field made of several widgets (a symbol beside a line edit on a
// backing) sets `ringsItsField` on its backing, and the ring goes round the
// whole backing while any widget inside it has the focus.
class FocusRing : public QObject {
    Q_OBJECT

public:
    explicit FocusRing(QWidget* scope);
    ~FocusRing() override;

    // The control that shows the ring, or none.
    QWidget* target() const { return m_target; }
    // Where the ring is drawn, in the scope's coordinates (empty without a target).
    QRect ringGeometry() const;

    // The property (true) of a control that rings its current item itself.
    static constexpr const char* ringsItsItems = "_halvex_ringsItsItems";
    // The property (true) of a backing that is ringed for the widgets in it.
    static constexpr const char* ringsItsField = "_halvex_ringsItsField";
    // The property (a number) of a widget that is not a Button: the corner
    // radius of its backing, which the ring follows; without it the ring
    // follows corners of 6 points.
    static constexpr const char* cornerRadius = "_halvex_cornerRadius";
    // Makes `backing`, of corners of `radius`, a field ringed for the widgets in it.
    static void ringAsField(QWidget* backing, qreal radius);
    // Draws the ring just inside `rect` of `widget`, in its theme's focus-ring colour.
    static void paint(QPainter& painter, const QWidget* widget, const QRectF& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;

    void follow(QWidget* focused);
    void revealInScrolledViews(QWidget* target);
    void setTarget(QWidget* target);
    void place();

    QPointer<QWidget> m_scope;
    QPointer<QWidget> m_target;
    // The target and its ancestors up to the scope, whose moves move the ring.
    std::vector<QPointer<QWidget>> m_chain;
    QPointer<Overlay> m_overlay;
};

} // namespace halvex
