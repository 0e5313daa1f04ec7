#pragma once

#include "Halvex/Platform/Window/Activation.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace halvex {

// One system-wide keyboard shortcut. Each press runs the action later on the
// main thread, whichever program has the focus. A shortcut that another
// program already holds fails quietly: it is simply not registered.
class GlobalHotKey {
public:
    virtual ~GlobalHotKey() = default;
    virtual bool isRegistered() const = 0;
    // What the latest press carries for the window manager (its time).
    virtual Activation lastActivation() const { return {}; }
    // Whether the desktop's shortcut service delivers the presses: then they
    // come from every window, on the keys the user chose there.
    virtual bool isBoundByDesktop() const { return false; }
    // How the desktop names the keys bound there; empty when it did not say.
    virtual QString triggerDescription() const { return {}; }

    // Run when isRegistered(), isBoundByDesktop() or triggerDescription() changed.
    std::function<void()> changed;

    // X keysym of N and the Alt (Mod1) modifier: the program's shortcut.
    static constexpr std::uint32_t keysymN = 0x006e;
    static constexpr std::uint16_t modAlt = 0x0008;

    // The key codes whose first level gives `keysym` in keyboard group `group`
    // (0: the first layout) of a core keyboard mapping: `perKeycode` keysyms
    // for each key code from `firstKeycode` on. Where no key does in that
    // group, those that give it in any.
    static std::vector<std::uint8_t> keycodesGiving(std::uint32_t keysym, int group, std::uint8_t firstKeycode,
        int perKeycode, const std::vector<std::uint32_t>& keysyms);

    // Tells a new press of the shortcut's key from the auto-repeat of one taken before. The key is down from a
    // press taken until its release, and a press meanwhile repeats it; unless the keyboard pressed the key again
    // since (a device press, which auto-repeat never makes): then its release went where nothing tells of it
    // (XWayland lets go of the keys held when the keyboard leaves its windows), and this press is a new one.
    class HeldKey {
    public:
        // A press came: whether it is a new one, which then holds the key down.
        bool take()
        {
            if (m_down && m_devicePresses == m_devicePressesAtTake)
                return false;
            m_down = true;
            m_devicePressesAtTake = m_devicePresses;
            return true;
        }
        void released() { m_down = false; }
        void pressedOnDevice() { ++m_devicePresses; }

    private:
        bool m_down = false;
        std::uint64_t m_devicePresses = 0;
        std::uint64_t m_devicePressesAtTake = 0;
    };

    // The X11 grab when the program runs on X11 (also under XWayland);
    // elsewhere a shortcut that is never pressed.
    static std::unique_ptr<GlobalHotKey> create(
        std::uint32_t keysym, std::uint16_t modifiers, std::function<void()> action);
};

} // namespace halvex
