/*
 * Checks that one process at a time holds the first role for a folder, and that a later claim
 * makes the holder emit showRequested. Several SingleInstance objects in one process stand in for
 * separate starts, and waitUntil gives the signal time to arrive.
 */
#include "Halvex/Platform/SingleInstance.h"

#include "Halvex/Platform/DesktopSession.h"
#include "support/TempDir.h"

#include <QLocalSocket>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(SingleInstanceTest, SecondClaimAsksTheFirstToShow)
{
    test::TempHome home;
    const auto folder = home.path() / "run" / "orvane";
    SingleInstance first(folder);
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    EXPECT_EQ(first.claim(), SingleInstance::Role::first); // decided once

    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The folder did not exist before, so claim() has created it, open to the user alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance second(folder);
    EXPECT_EQ(second.claim(), SingleInstance::Role::another);
    ASSERT_TRUE(test::waitUntil([&] { return shows == 1; }));

    SingleInstance third(folder);
    EXPECT_EQ(third.claim(), SingleInstance::Role::another);
    // The second request must arrive as well, so the holder keeps listening after the first.
    ASSERT_TRUE(test::waitUntil([&] { return shows == 2; }));
}

TEST(SingleInstanceTest, TheLockGoesWithTheProcessThatHeldIt)
{
    test::TempHome home;
    const auto folder = home.path() / "orvane";
    {
        // The inner scope destroys the holder, as the end of its process would.
        SingleInstance first(folder);
        ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    }
    // The socket file is still there; the lock is free, so the next start runs.
    SingleInstance next(folder);
    int shows = 0;
    QObject::connect(&next, &SingleInstance::showRequested, [&] { ++shows; });
    EXPECT_EQ(next.claim(), SingleInstance::Role::first);
    SingleInstance later(folder);
    // Shows that the new holder really listens, despite the old socket file.
    EXPECT_EQ(later.claim(), SingleInstance::Role::another);
    EXPECT_TRUE(test::waitUntil([&] { return shows == 1; }));
}

TEST(SingleInstanceTest, StrangersMessagesAreIgnored)
{
    test::TempHome home;
    const auto folder = home.path() / "orvane";
    SingleInstance first(folder);
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString((folder / "instance.sock").string()));
    ASSERT_TRUE(socket.waitForConnected(2000));
    // No line break follows these bytes, so they run together with the text below into one long
    // line.
    socket.write(QByteArray(1000, 'x'));
    socket.write("delete everything\n");
    socket.flush();
    // The result is not checked: a disconnect or two seconds of waiting both give a wrong signal
    // time to show up.
    test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(shows, 0);
}

} // namespace
} // namespace halvex
