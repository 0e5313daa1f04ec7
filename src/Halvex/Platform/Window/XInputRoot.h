#pragma once

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>

namespace halvex {

// Selects the XInput2 events of `mask` (XCB_INPUT_XI_EVENT_MASK_*) of every
// master device on `root`, for `connection`; raw events come there whichever
// window has the pointer or the keyboard.
inline void selectXInputEvents(xcb_connection_t* connection, xcb_window_t root, std::uint32_t mask)
{
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{};
    selection.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    selection.head.mask_len = 1;
    selection.mask = mask;
    xcb_input_xi_select_events(connection, root, 1, &selection.head);
    xcb_flush(connection);
}

} // namespace halvex
