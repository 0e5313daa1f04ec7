#pragma once

#include <QWidget>

#include <optional>

namespace halvex {

class PanelWindowSystem;

// The one window of the notch: frameless, transparent, above other windows, on
// every desktop, never in a task bar. The panel is a 1040 x 560 area at the top
// centre of one display; the root view draws the notch inside it and everything
// else stays transparent. The window covers all of the panel, or only a part of
// it where the window system cannot let clicks through its clear parts. It
// takes the keyboard only when asked (the hot key) or when the user clicks into
// it.
class NotchWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 1040;
    static constexpr int panelHeight = 560;

    explicit NotchWindow(PanelWindowSystem& windows);

    // Shows `view` over the whole panel; the panel takes ownership.
    void setContent(QWidget* view);
    QWidget* content() const { return m_content; }

    // Where the panel lies on the desktop.
    void setPanelGeometry(const QRect& geometry);
    QRect panelGeometry() const { return m_panelGeometry; }
    // The part of the panel (in its own coordinates) that the window covers;
    // none: all of it.
    void setCut(const std::optional<QRect>& part);
    // Where the panel's origin lies in the window's coordinates.
    QPoint panelOrigin() const { return m_cut ? -m_cut->topLeft() : QPoint(); }

    // The panel receives key presses.
    bool isKey() const { return isActiveWindow(); }

    // Shows the panel above other windows without giving it the keyboard.
    void orderFront();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeWindow();

    PanelWindowSystem& m_windows;
    QWidget* m_content = nullptr;
    QRect m_panelGeometry{ 0, 0, panelWidth, panelHeight };
    std::optional<QRect> m_cut;
    bool m_prepared = false;
};

} // namespace halvex
