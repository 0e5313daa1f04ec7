/*
 * Checks which Qt platform is chosen from an environment, and that the choice does not leak into
 * programs started later. The first test feeds made-up environments and a pretended X display to
 * `WindowSystemChoice::choose` and compares platform and failure. The others change this process's
 * real environment through `PlatformForApplication`, call `restore`, and start a shell to see what
 * a child inherits.
 */
#include "Halvex/Platform/Window/WindowSystemChoice.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace halvex {
namespace {

// One made-up start. A null `platform` or `display` leaves the variable out, which differs from an
// empty string: the "empty DISPLAY" row sets it to "".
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
    // A platform that needs no display, such as "offscreen", is kept even without X, while "xcb"
    // without X fails. Support mode turns that failure into "offscreen", but with an answering
    // display it still gets "xcb".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out empty, so nothing of the machine running the test reaches the choice.
        QProcessEnvironment environment;
        if (c.platform)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        // Present in each case, so the rows that end on "xcb" show X being preferred although
        // Wayland is offered.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        const WindowSystemChoice choice
            = WindowSystemChoice::choose(environment, c.supportMode, [&](const QString& display) {
                  // The display asked about must be the one from the environment.
                  EXPECT_EQ(display, QString::fromLatin1(c.display));
                  return c.answers;
              });
        // `std::nullopt` means that the platform is left as it is, which also goes for the rows
        // that fail.
        EXPECT_EQ(choice.platform, c.chosen ? std::optional<QByteArray>(c.chosen) : std::nullopt);
        EXPECT_EQ(choice.failure.has_value(), c.fails);
        if (choice.failure) {
            EXPECT_TRUE(choice.failure->contains(QStringLiteral("needs X11 or XWayland")));
        }
    }
}

// What a program started from here finds in `variable` ("-" when unset).
QString childSees(const QString& variable = QStringLiteral("QT_QPA_PLATFORM"))
{
    // A child inherits this process's environment. In `${NAME--}` the first hyphen is the operator
    // and the second the default, so an unset variable prints "-" and an empty one prints nothing.
    QProcess child;
    child.start(
        QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("printf %s \"${%1--}\"").arg(variable) });
    EXPECT_TRUE(child.waitForFinished(10000));
    return QString::fromUtf8(child.readAllStandardOutput());
}

TEST(WindowSystemChoiceTest, ProgramsStartedLaterGetTheUsersPlatformBack)
{
    struct Case {
        const char* user; // nullptr: not set
        const char* chosen; // nullptr: left as it is
    };
    const Case cases[] = {
        { nullptr, "xcb" },
        { "wayland", "xcb" },
        { "wayland:nocsd", "xcb" },
        { nullptr, "offscreen" },
        { "xcb", nullptr },
        { nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "unset") + " -> " + (c.chosen ? c.chosen : "kept"));
        // Declared anew for each case, so that one case's settings stay apart from the next one's.
        test::ScopedEnvironment environment;
        if (c.user)
            environment.set("QT_QPA_PLATFORM", c.user);
        else
            environment.unset("QT_QPA_PLATFORM");
        const QString user = c.user ? QString::fromLatin1(c.user) : QStringLiteral("-");
        {
            // With no platform chosen the variable must keep the user's value; if that is unset,
            // both sides of the comparison are empty byte arrays.
            PlatformForApplication platform(c.chosen ? std::optional<QByteArray>(c.chosen) : std::nullopt);
            // The application object is built while the choice is in place ...
            EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), c.chosen ? QByteArray(c.chosen) : QByteArray(c.user));
            platform.restore();
            // ... and every child after it sees the user's own value.
            EXPECT_EQ(childSees(), user);
            // Tells unset from empty, which `qgetenv` alone does not.
            EXPECT_EQ(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), c.user != nullptr);
            // A second `restore` must change nothing, and neither must the destructor at the end
            // of this block, which the check after it covers.
            platform.restore();
            EXPECT_EQ(childSees(), user);
        }
        EXPECT_EQ(childSees(), user);
    }
}

TEST(WindowSystemChoiceTest, TheXConnectionIsMadeWithoutSharedMemoryImagesAndChildrenGetTheUsersSetting)
{
    const QString variable = QStringLiteral("QT_XCB_NO_MITSHM");
    for (const char* user : { static_cast<const char*>(nullptr), "0", "1" }) {
        SCOPED_TRACE(user ? user : "unset");
        test::ScopedEnvironment environment;
        if (user)
            environment.set("QT_XCB_NO_MITSHM", user);
        else
            environment.unset("QT_XCB_NO_MITSHM");
        // Choosing "xcb" sets the variable to "1" whatever the user had, even "0", until `restore`
        // puts the old value back or removes it.
        PlatformForApplication platform(QByteArray("xcb"));
        EXPECT_EQ(qgetenv("QT_XCB_NO_MITSHM"), QByteArray("1"));
        platform.restore();
        EXPECT_EQ(childSees(variable), user ? QString::fromLatin1(user) : QStringLiteral("-"));
    }
}

} // namespace
} // namespace halvex
