#pragma once

#include "HalvexCore/Agents/AgentHubSeams.h"

#include <QString>

#include <memory>

namespace halvex {

// The windows of an X display, as the agent hub needs them: finding a window
// of a running program through _NET_CLIENT_LIST and each window's
// _NET_WM_PID, and activating it through _NET_ACTIVE_WINDOW.
class TerminalWindows {
public:
    virtual ~TerminalWindows() = default;
    // Activates the first listed window whose process runs `program`; false when there is none.
    virtual bool raise(const QString& program) = 0;

    // A connection of its own to `display` (empty: $DISPLAY), opened on first
    // use; without an X server nothing is ever found.
    static std::unique_ptr<TerminalWindows> x11(const QString& display = {});
};

} // namespace halvex
