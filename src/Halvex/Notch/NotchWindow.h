#pragma once

#include <QWidget>

namespace halvex {

class PanelWindowSystem;

// The one window of the notch: frameless, transparent, above other windows, on
// every desktop, never in a task bar. It always covers the same 1040 x 560 area
// at the top centre of one display; the root view draws the notch inside it and
// everything else stays transparent. It takes the keyboard only when asked
// (the hot key) or when the user clicks into it.
class NotchWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 1040;
    static constexpr int panelHeight = 560;

    explicit NotchWindow(PanelWindowSystem& windows);

    // Shows `view` over the whole panel; the panel takes ownership.
    void setContent(QWidget* view);
    QWidget* content() const { return m_content; }

    // The panel receives key presses.
    bool isKey() const { return isActiveWindow(); }

    // Shows the panel above other windows without giving it the keyboard.
    void orderFront();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PanelWindowSystem& m_windows;
    QWidget* m_content = nullptr;
    bool m_prepared = false;
};

} // namespace halvex
