#pragma once

#include "Halvex/Platform/Agents/AgentDesktop.h"
#include <QString>
#include <memory>

namespace halvex {

// The hub's desktop on Linux: the clipboard of the Qt application, terminal
// windows through X11, and the terminal behind x-terminal-emulator.
class LinuxAgentDesktop final : public AgentDesktop {
public:
    explicit LinuxAgentDesktop(std::unique_ptr<TerminalWindows> windows = TerminalWindows::x11());

    void copyText(const QString& text) override;
    bool raiseTerminal(const QString& program) override;
    QStringList defaultTerminals() override;

private:
    std::unique_ptr<TerminalWindows> m_windows;
};

} // namespace halvex
