// The pointer monitor's XInput2 source on Xvfb, with xdotool moving the
// pointer through XTest as a mouse would (relative motion makes raw events).

#include "Halvex/Platform/Window/PointerSource.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace halvex {
namespace {

bool runXdotool(const QString& display, const QStringList& arguments)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // xdotool waits for the server before it exits: its movement has been
    // handled, and the raw event sent to every client that asked for one.
    return xdotool.waitForFinished() && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// The last movements before the pointer comes to rest may reach the source's
// connection while it waits for a reply (its position query): they are then
// off the socket, which says nothing more about them. They count all the
// same, without waiting for the pointer to move again or for a click, or the
// notch would not know that the pointer rests on it.
TEST(PointerSourceX11, MovementsReadWhileWaitingForAReplyCount)
{
    for (const char* program : { "Xvfb", "xdotool" })
        ASSERT_TRUE(test::haveProgram(program)) << program << " is missing (see scripts/packages.txt)";
    test::VirtualDisplay display;
    ASSERT_TRUE(display.start());
    xcb_connection_t* connection = xcb_connect(display.display.toLocal8Bit().constData(), nullptr);
    std::unique_ptr<PointerSource> pointer = PointerSource::forX11Connection(connection);
    ASSERT_TRUE(pointer);
    int moves = 0;
    QObject::connect(pointer.get(), &PointerSource::moved, [&moves] { ++moves; });

    // A movement that reaches the socket is seen.
    ASSERT_TRUE(runXdotool(display.display,
        { QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
            QStringLiteral("mousemove_relative"), QStringLiteral("5"), QStringLiteral("0") }));
    ASSERT_TRUE(test::waitUntil([&] { return pointer->position() == QPoint(105, 100); }));
    const int before = moves;

    // The next one is already queued on the source's connection when a reply
    // is read there, as when it comes in during the position query.
    ASSERT_TRUE(runXdotool(
        display.display, { QStringLiteral("mousemove_relative"), QStringLiteral("7"), QStringLiteral("3") }));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    EXPECT_TRUE(test::waitUntil([&] { return pointer->position() == QPoint(112, 103); }, 3000))
        << "the source still has the pointer at " << pointer->position().x() << "," << pointer->position().y();
    EXPECT_GT(moves, before);
}

} // namespace
} // namespace halvex
