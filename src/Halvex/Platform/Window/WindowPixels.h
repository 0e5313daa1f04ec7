#pragma once

#include <QImage>
#include <QPoint>
#include <QWindow>

#include <functional>
#include <memory>

struct xcb_connection_t;

namespace halvex {

// Puts a small picture straight onto a window on the screen, past the
// toolkit's painting and its copy of the window: for a tiny part of a window
// that changes many times a second, where a repaint through the toolkit costs
// far more than the pixels. The toolkit's copy keeps what it last painted
// there, so whoever puts pictures also paints the same through the toolkit
// whenever the toolkit paints that part.
class WindowPixels {
public:
    virtual ~WindowPixels() = default;

    // Puts `picture` (premultiplied ARGB32, in device pixels) with its top
    // left corner at `at` (the window's device pixels). Answers false when it
    // put nothing: the window system has no such way, the window's pixels are
    // of a kind it does not write, or it is still finding out what they are;
    // the caller then paints through the toolkit.
    virtual bool put(WId window, const QImage& picture, QPoint at) = 0;

    // Tells `changed` (on the main thread) whenever `window` becomes wholly
    // hidden under other windows, or shows again; one window at a time, the
    // last one asked for. Qt counts such a window as exposed. The X server
    // says so only without a compositing manager; with one, and elsewhere, a
    // window never counts as covered. Call it on the main thread.
    virtual void watchCover(WId window, std::function<void(bool covered)> changed)
    {
        (void)window;
        (void)changed;
    }

    // On X11 (also under XWayland): through the toolkit's own X connection,
    // so that the pictures and the toolkit's painting reach the window in the
    // order they were made. Elsewhere (offscreen, in the snapshot mode): one
    // that puts nothing.
    static std::unique_ptr<WindowPixels> forDisplay();
    // Through `connection`, which stays the caller's, to the X display named
    // `display` (the environment's when empty), where the covers are watched.
    static std::unique_ptr<WindowPixels> forX11Connection(
        xcb_connection_t* connection, const QByteArray& display = QByteArray());
    // One that puts nothing.
    static std::unique_ptr<WindowPixels> none();
};

} // namespace halvex
