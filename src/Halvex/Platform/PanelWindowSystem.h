#pragma once

#include <QRegion>

#include <memory>

class QWidget;

namespace halvex {

// What the notch panel needs of the window system beyond Qt: where its window
// takes pointer events (everywhere else they reach the windows below it), and
// taking and giving back the keyboard focus without activating the program.
class PanelWindowSystem {
public:
    virtual ~PanelWindowSystem() = default;

    // Before the window is first shown: keeps it on every desktop, out of task
    // bars and pagers, above other windows, and unfocused when it appears.
    virtual void prepare(QWidget& window) = 0;
    // The part of the window (its own logical coordinates) that takes pointer
    // events; an empty region lets every event through.
    virtual void setInputRegion(QWidget& window, const QRegion& region) = 0;
    // Makes the window the one that receives key presses.
    virtual void takeKeyFocus(QWidget& window) = 0;
    // Hands the keyboard back to the window that had it before.
    virtual void releaseKeyFocus(QWidget& window) = 0;

    // The X11 backend (XFixes input shape, EWMH hints) when running on X11, also
    // under XWayland; elsewhere Qt alone, where the input region is not honoured.
    static std::unique_ptr<PanelWindowSystem> forDisplay();
};

// Under a Wayland session the program runs through XWayland: the panel needs
// X11's input shapes, global pointer and key grabs. Call before the
// application object is made; a platform the user chose is kept.
void preferX11UnderWayland();

} // namespace halvex
