/*
 * Checks how a Qt platform is chosen from `QT_QPA_PLATFORM`, `DISPLAY`, support mode and whether
 * the X display answers. Each row of one table becomes a made-up environment for
 * `WindowSystemChoice::choose`, with a callback standing for the display, and the platform and
 * failure that come back are compared with the row.
 */
#include "Halvex/Platform/WindowSystemChoice.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

// Null and empty strings mean different things here: null leaves the variable out of the
// environment, "" sets it to nothing.
struct Case {
    const char* name;
    const char* platform; // QT_QPA_PLATFORM, nullptr: not set
    const char* display; // DISPLAY, nullptr: not set
    bool answers; // the X display answers
    bool supportMode;
    const char* chosen; // the platform set, nullptr: left as it is
    bool fails;
};

TEST(WindowSystemChoiceTest, RunsOnXWheneverThereIsOne)
{
    const Case cases[] = {
        { "X11 session", nullptr, ":0", true, false, "xcb", false },
        { "Wayland session with XWayland", nullptr, ":1", true, false, "xcb", false },
        { "wayland inherited", "wayland", ":1", true, false, "xcb", false },
        { "wayland with options inherited", "wayland:nocsd", ":1", true, false, "xcb", false },
        { "wayland-egl inherited", "wayland-egl", ":1", true, false, "xcb", false },
        { "xcb chosen", "xcb", ":0", true, false, nullptr, false },
        { "offscreen chosen", "offscreen", ":0", true, false, nullptr, false },
        { "offscreen chosen without X", "offscreen", nullptr, false, false, nullptr, false },
        { "minimal chosen", "minimal", nullptr, false, false, nullptr, false },
        { "Wayland without XWayland", "wayland", nullptr, false, false, nullptr, true },
        { "no display at all", nullptr, nullptr, false, false, nullptr, true },
        { "empty DISPLAY", nullptr, "", false, false, nullptr, true },
        { "X display that does not answer", nullptr, ":9", false, false, nullptr, true },
        { "xcb chosen without X", "xcb", nullptr, false, false, nullptr, true },
        { "support mode without X", "wayland", nullptr, false, true, "offscreen", false },
        { "support mode with X", nullptr, ":0", true, true, "xcb", false },
    };
    // An inherited "wayland" gives way to "xcb" when the display answers. Without one it fails,
    // unless support mode is on, which then takes "offscreen".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from nothing, so the variables of the machine running the test play no part.
        QProcessEnvironment environment;
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        // Offered in each case, so choosing "xcb" is not a matter of Wayland being absent.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        const WindowSystemChoice choice
            = WindowSystemChoice::choose(environment, c.supportMode, [&](const QString& display) {
                  // The callback is to be asked about the display named in the environment; its
                  // answer comes from the row.
                  EXPECT_EQ(display, QString::fromLatin1(c.display));
                  return c.answers;
              });
        // No platform is expected both where the user's own is kept and where the choice fails;
        // `fails` tells the two apart.
        EXPECT_EQ(choice.platform, c.chosen ? std::optional<QByteArray>(c.chosen) : std::nullopt);
        EXPECT_EQ(choice.failure.has_value(), c.fails);
        if (choice.failure) {
            EXPECT_TRUE(choice.failure->contains(QStringLiteral("needs X11 or XWayland")));
        }
    }
}

} // namespace
} // namespace halvex
