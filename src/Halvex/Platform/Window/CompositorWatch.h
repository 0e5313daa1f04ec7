#pragma once

#include <QObject>

#include <memory>

namespace halvex {

// Whether a compositing manager runs, and its changes while the program runs.
// Without one, translucent windows are not blended with what lies below them:
// their transparent parts show black, so the panel has to cut itself to what
// it draws.
class CompositorWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isActive() const = 0;

    // On X11 (also under XWayland): the owner of the selection
    // _NET_WM_CM_S<screen>, watched through XFixes. Elsewhere the window system
    // itself composites.
    static std::unique_ptr<CompositorWatch> forDisplay();

Q_SIGNALS:
    void changed(bool active);
};

} // namespace halvex
