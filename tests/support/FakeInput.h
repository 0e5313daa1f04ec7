#pragma once

// Input sent to a virtual display as a user's would come, through the X server's
// XTEST extension on a connection of its own: the moment a click or a key leaves
// here is known to the microsecond, where a tool run per event (xdotool) spends
// tens of milliseconds starting and pausing between press and release.
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace halvex::test {

class FakeInput {
public:
    explicit FakeInput(const QString& display) : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_extension_reply_t* reply
            = xcb_query_extension_reply(m_connection, xcb_query_extension(m_connection, 5, "XTEST"), nullptr);
        m_present = reply && reply->present;
        std::free(reply);
    }
    ~FakeInput() { xcb_disconnect(m_connection); }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool usable() const { return m_present; }

    void moveTo(int x, int y) { send(XCB_MOTION_NOTIFY, 0, x, y); }
    // Presses and releases a button (1 the primary, 4 and 5 a step of the wheel up and down).
    void click(std::uint8_t button)
    {
        send(XCB_BUTTON_PRESS, button);
        send(XCB_BUTTON_RELEASE, button);
    }
    // Presses the keys that type `keysyms` (the first ones held, as modifiers) and lets them go.
    void keys(const std::vector<std::uint32_t>& keysyms)
    {
        std::vector<std::uint8_t> codes;
        for (std::uint32_t keysym : keysyms)
            codes.push_back(keycode(keysym));
        keyCodes(codes);
    }
    // The same by key code: nothing but these keys is pressed, and the keyboard's layout stays the one in use.
    void keyCodes(const std::vector<std::uint8_t>& codes)
    {
        for (std::uint8_t code : codes)
            send(XCB_KEY_PRESS, code);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            send(XCB_KEY_RELEASE, *it);
    }
    // The first key code whose keys include `keysym` in the current keyboard mapping; 0 for none.
    std::uint8_t keycode(std::uint32_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        std::uint8_t found = 0;
        if (reply) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < count * reply->keysyms_per_keycode && !found; ++i) {
                if (syms[i] == keysym)
                    found = static_cast<std::uint8_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
            }
        }
        std::free(reply);
        return found;
    }

    // Sends what is queued and waits until the server has taken it in.
    void flush()
    {
        xcb_flush(m_connection);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    // XTEST's FakeInput request.
    void send(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        static xcb_extension_t xtest = { "XTEST", 0 };
        struct Request {
            std::uint8_t major;
            std::uint8_t minor;
            std::uint16_t length;
            std::uint8_t type;
            std::uint8_t detail;
            std::uint8_t pad0[2];
            std::uint32_t time;
            std::uint32_t root;
            std::uint8_t pad1[8];
            std::int16_t rootX;
            std::int16_t rootY;
            std::uint8_t pad2[7];
            std::uint8_t deviceId;
        } request{};
        static_assert(sizeof(Request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = m_root;
        request.rootX = static_cast<std::int16_t>(x);
        request.rootY = static_cast<std::int16_t>(y);
        // xcb fills in the opcodes and the length, and uses the two parts before the request's own.
        std::array<iovec, 4> parts{};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_protocol_request_t info{ 2, &xtest, 2, 1 };
        xcb_send_request(m_connection, 0, parts.data() + 2, &info);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    bool m_present = false;
};

} // namespace halvex::test
