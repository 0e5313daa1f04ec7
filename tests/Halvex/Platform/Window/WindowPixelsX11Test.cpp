// Pictures put straight onto X windows of depth 24 and 32 on Xvfb, read back
// from the server.

#include "Halvex/Platform/Window/WindowPixels.h"

#include "Halvex/Platform/DesktopSession.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The server and the connection belong to the suite, the windows to one test. Each window a test
// makes goes into `m_windows`, so that `TearDown` can destroy it and the next test starts on an
// empty screen.
class WindowPixelsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Leaving here keeps `s_display` null, which `SetUp` reports as a failed assertion with
        // the reason.
        if (!test::haveProgram("Xvfb"))
            return;
        s_display = new test::VirtualDisplay;
        if (!s_display->start()) {
            delete s_display;
            s_display = nullptr;
            return;
        }
        // One connection for all: the server starts afresh whenever its last
        // client leaves, and takes none meanwhile.
        s_connection = xcb_connect(s_display->display.toLocal8Bit().constData(), nullptr);
    }
    static void TearDownTestSuite()
    {
        // The client leaves while the display object still exists; only then is that object
        // deleted.
        if (s_connection)
            xcb_disconnect(s_connection);
        s_connection = nullptr;
        delete s_display;
        s_display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_display) << "Xvfb is missing or did not start (see scripts/packages.txt)";
        ASSERT_FALSE(xcb_connection_has_error(s_connection));
        m_connection = s_connection;
        // The iterator starts at the first screen, whose root is the parent of the windows made
        // here.
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    void TearDown() override
    {
        for (const xcb_window_t id : m_windows)
            xcb_destroy_window(m_connection, id);
        xcb_flush(m_connection);
    }

    // A true-colour visual of `depth`, or 0.
    xcb_visualid_t visualOfDepth(std::uint8_t depth) const
    {
        // Both iterators count down `rem`, so the walk ends by itself when no depth or visual is
        // left. The 0 returned then is what `window` turns into `XCB_WINDOW_NONE`.
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth)
                continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                    return v.data->visual_id;
            }
        }
        return 0;
    }

    // A mapped 40 x 30 window of `depth`, filled with black.
    xcb_window_t window(std::uint8_t depth)
    {
        const xcb_visualid_t visual = visualOfDepth(depth);
        if (!visual)
            return XCB_WINDOW_NONE;
        // A window whose visual differs from its parent's needs a colormap of that visual; with an
        // inherited one the server refuses the window with a match error.
        const xcb_colormap_t colormap = xcb_generate_id(m_connection);
        xcb_create_colormap(m_connection, XCB_COLORMAP_ALLOC_NONE, colormap, m_screen->root, visual);
        const xcb_window_t id = xcb_generate_id(m_connection);
        // The values go by the order of the mask bits, lowest first: back pixel 0, border pixel 0,
        // override-redirect 1, colormap. The border pixel must be given too when the depth differs
        // from the parent's.
        const std::uint32_t values[] = { 0, 0, 1, colormap };
        xcb_create_window(m_connection, depth, id, m_screen->root, 100, 100, 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        xcb_map_window(m_connection, id);
        m_windows.push_back(id);
        // The server handles requests in order, so once this reply is in, the window has been
        // created and mapped.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return id;
    }

    // The window's pixels in a rectangle, as the server holds them.
    std::vector<std::uint32_t> pixels(xcb_window_t id, QRect r) const
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, static_cast<std::int16_t>(r.x()),
                static_cast<std::int16_t>(r.y()), static_cast<std::uint16_t>(r.width()),
                static_cast<std::uint16_t>(r.height()), ~0u),
            nullptr);
        std::vector<std::uint32_t> result;
        // A refused request gives no reply and so an empty vector, which fails the comparison in
        // the test. The division by 4 turns bytes into pixels of 32 bits.
        if (reply) {
            result.resize(static_cast<std::size_t>(xcb_get_image_data_length(reply)) / 4);
            std::memcpy(result.data(), xcb_get_image_data(reply), result.size() * 4);
        }
        std::free(reply);
        return result;
    }

    // Puts `picture`, waiting for the answer about the window's pixels.
    static bool putOnce(WindowPixels& through, xcb_window_t id, const QImage& picture, QPoint at)
    {
        bool put = false;
        // `put` returns false until the answer is in, so it is tried again for up to three
        // seconds. The lambda keeps the last outcome in `put`.
        test::waitUntil([&] { return put = through.put(id, picture, at); }, 3000);
        return put;
    }

    static inline test::VirtualDisplay* s_display = nullptr;
    static inline xcb_connection_t* s_connection = nullptr;
    xcb_connection_t* m_connection = nullptr;
    std::vector<xcb_window_t> m_windows;
    xcb_screen_t* m_screen = nullptr;
};

// Two rows of three premultiplied pixels, one of them half transparent.
QImage sample()
{
    QImage picture(3, 2, QImage::Format_ARGB32_Premultiplied);
    // The fourth value has alpha 0x80, and its channels stay at or below that, as premultiplied
    // pixels must. With i = 3 it lands in column 0 of row 1.
    const std::uint32_t values[] = { 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80402010, 0xffffffff, 0xff102030 };
    for (int i = 0; i < 6; ++i)
        picture.setPixel(i % 3, i / 3, values[i]);
    return picture;
}

TEST_F(WindowPixelsX11, APictureLandsWhereItIsPutWithItsPremultipliedAlphaOnADepth32Window)
{
    const xcb_window_t id = window(32);
    ASSERT_NE(id, XCB_WINDOW_NONE) << "the server offers no 32-bit visual";
    auto through = WindowPixels::forX11Connection(m_connection);
    ASSERT_TRUE(putOnce(*through, id, sample(), QPoint(5, 7)));
    // Rows 6 to 8, columns 4 to 8: a black border around the picture.
    const std::vector<std::uint32_t> expected = { 0, 0, 0, 0, 0, //
        0, 0xffff0000, 0xff00ff00, 0xff0000ff, 0, //
        0, 0x80402010, 0xffffffff, 0xff102030, 0 };
    EXPECT_EQ(pixels(id, QRect(4, 6, 5, 3)), expected);
}

TEST_F(WindowPixelsX11, OnADepth24WindowTheColoursLandAndOtherFormatsAreConverted)
{
    const xcb_window_t id = window(24);
    ASSERT_NE(id, XCB_WINDOW_NONE);
    auto through = WindowPixels::forX11Connection(m_connection);
    const QImage rgb = sample().convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(putOnce(*through, id, rgb, QPoint(0, 0)));
    std::vector<std::uint32_t> shown = pixels(id, QRect(0, 0, 3, 2));
    // The top byte carries no colour at depth 24, so it is left out of the comparison.
    for (std::uint32_t& p : shown)
        p &= 0xffffff;
    // The half transparent pixel, unpremultiplied and without its alpha.
    const std::uint32_t half = rgb.pixel(0, 1) & 0xffffff;
    // `half` is read from the converted picture because the division by alpha rounds: 0x40 at
    // alpha 0x80 comes to 127.5.
    const std::vector<std::uint32_t> expected = { 0xff0000, 0x00ff00, 0x0000ff, half, 0xffffff, 0x102030 };
    EXPECT_EQ(shown, expected);
}

TEST_F(WindowPixelsX11, NothingIsPutOnAWindowThatIsGoneAndAnotherWindowIsAskedAfresh)
{
    auto through = WindowPixels::forX11Connection(m_connection);
    const xcb_window_t gone = window(24);
    xcb_destroy_window(m_connection, gone);
    // The window is gone already, so `TearDown` must not destroy it again.
    m_windows.pop_back();
    EXPECT_FALSE(through->put(gone, sample(), QPoint()));
    // Once the server has answered, the answer stays no.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    EXPECT_FALSE(through->put(gone, sample(), QPoint()));
    EXPECT_FALSE(through->put(gone, sample(), QPoint()));

    const xcb_window_t id = window(24);
    // The refusal belongs to the old window id; a new id gets its own question and answer.
    EXPECT_TRUE(putOnce(*through, id, sample(), QPoint(1, 1)));
    EXPECT_EQ(pixels(id, QRect(1, 1, 1, 1)).at(0) & 0xffffff, 0xff0000u);
}

TEST_F(WindowPixelsX11, AWindowWhollyUnderAnotherCountsAsCoveredUntilItShowsAgain)
{
    const xcb_window_t id = window(24);
    auto through = WindowPixels::forX11Connection(m_connection, s_display->display.toLocal8Bit());
    std::vector<bool> said;
    through->watchCover(id, [&said](bool covered) { said.push_back(covered); });
    // Well beyond the watched window on every side.
    const xcb_window_t above = xcb_generate_id(m_connection);
    const std::uint32_t values[] = { 0, 1 };
    // The cover spans 50 to 249 both ways, the watched window 100 to 139 across and 100 to 129
    // down.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, above, m_screen->root, 50, 50, 200, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, above);
    m_windows.push_back(above);
    // No reply is awaited here, so without the flush the requests could stay in the client's
    // buffer.
    xcb_flush(m_connection);
    // `said` may still be empty, and `back()` needs an entry. The later wait can do without the
    // test, since this one has proved an entry.
    ASSERT_TRUE(test::waitUntil([&] { return !said.empty() && said.back(); }, 5000));
    xcb_unmap_window(m_connection, above);
    xcb_flush(m_connection);
    ASSERT_TRUE(test::waitUntil([&] { return !said.back(); }, 5000));
}

TEST(WindowPixels, WithoutAWindowSystemNothingIsPut)
{
    EXPECT_FALSE(WindowPixels::none()->put(1, sample(), QPoint()));
    EXPECT_FALSE(WindowPixels::forDisplay()->put(1, sample(), QPoint())) << "offscreen, as the tests run";
}

} // namespace
} // namespace halvex
