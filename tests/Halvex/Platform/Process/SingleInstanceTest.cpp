/*
 * Tests that the first start on a folder takes the role of the running program and that later
 * starts only ask it to show itself. claim() settles the role: the first one listens on
 * "instance.sock" in the folder, and another sends its request there, which the first reports
 * through showRequested. All the objects live in one process and share its event loop, so the
 * tests wait for the signal instead of expecting it straight after claim(). Further tests cover
 * unwelcome messages, idle connections, and the token that a later start hands over.
 */
#include "Halvex/Platform/Process/SingleInstance.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Platform/Window/Activation.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <algorithm>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(SingleInstanceTest, SecondClaimAsksTheFirstToShow)
{
    test::TempHome home;
    const auto folder = home.path() / "run" / "orvane";
    SingleInstance first(folder);
    int shows = 0;
    // Connected before claim(), so that no request can arrive unheard.
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    // Asking again gives the same role; the object does not run into its own lock.
    EXPECT_EQ(first.claim(), SingleInstance::Role::first); // decided once

    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; only the user may enter the
    // folder that holds the socket.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SingleInstance second(folder);
    EXPECT_EQ(second.claim(), SingleInstance::Role::another);
    ASSERT_TRUE(test::waitUntil([&] { return shows == 1; }));

    SingleInstance third(folder);
    EXPECT_EQ(third.claim(), SingleInstance::Role::another);
    ASSERT_TRUE(test::waitUntil([&] { return shows == 2; }));
}

TEST(SingleInstanceTest, TheLockGoesWithTheProcessThatHeldIt)
{
    test::TempHome home;
    const auto folder = home.path() / "orvane";
    {
        // The end of this block destroys the first instance, which stands for the end of its
        // process.
        SingleInstance first(folder);
        ASSERT_EQ(first.claim(), SingleInstance::Role::first);
    }
    // The socket file is still there; the lock is free, so the next start runs.
    SingleInstance next(folder);
    int shows = 0;
    QObject::connect(&next, &SingleInstance::showRequested, [&] { ++shows; });
    EXPECT_EQ(next.claim(), SingleInstance::Role::first);
    SingleInstance later(folder);
    // A request that arrives proves that the next instance not only got the lock but also listens
    // anew at the path of the old socket.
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
    // A thousand bytes without a line end, then the rest of the line: the message is both too
    // strange and unfinished for a while, as a stranger's may be.
    socket.write(QByteArray(1000, 'x'));
    socket.write("delete everything\n");
    socket.flush();
    // The result is not checked. The wait is there to let the event loop handle the bytes, so that
    // a wrong show would have been counted by now.
    test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(shows, 0);
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// A raw client of the instance socket that never sends anything.
class IdleClient {
public:
    // A plain descriptor and not a QLocalSocket, so the client needs no event loop and its state
    // can be asked for directly.
    explicit IdleClient(const std::filesystem::path& socket) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the last byte is left alone, so the path is always
        // terminated.
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        // The system accepts the connection into the listener's queue, so this succeeds before the
        // server's event loop has turned.
        connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~IdleClient() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    IdleClient(const IdleClient&) = delete;
    IdleClient& operator=(const IdleClient&) = delete;

    // Whether the server has closed its end (without waiting).
    bool closedByServer() const
    {
        pollfd p{ m_fd, POLLIN, 0 };
        char byte;
        // Reading 0 bytes means the end of the stream. While the connection is open and silent,
        // poll reports nothing and the answer is false.
        return ::poll(&p, 1, 0) == 1 && ::recv(m_fd, &byte, 1, MSG_DONTWAIT) == 0;
    }
    bool connected = false;

private:
    int m_fd;
};

// Idle connections used to stay open for ever, until the program ran out of
// file descriptors.
TEST(SingleInstanceTest, IdleConnectionsAreClosedAndCapped)
{
    test::TempHome home;
    const auto folder = home.path() / "orvane";
    // Its time moves only through advance(), so the timeout can be tested to the millisecond
    // without waiting for it.
    ManualScheduler scheduler;
    SingleInstance first(folder, scheduler);
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    std::vector<std::unique_ptr<IdleClient>> idle;
    // Four more than the cap, so exactly four must be turned away.
    for (int i = 0; i < SingleInstance::maxConnections + 4; ++i) {
        idle.push_back(std::make_unique<IdleClient>(folder / "instance.sock"));
        ASSERT_TRUE(idle.back()->connected);
    }
    // No more than the cap stay open; the rest are closed at once.
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::ranges::count_if(idle, [](const auto& c) { return c->closedByServer(); }) == 4; }));
    EXPECT_EQ(first.openConnections(), SingleInstance::maxConnections);

    scheduler.advance(SingleInstance::messageTimeout - std::chrono::milliseconds(1));
    // Lets a connection that was closed too early show up in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(std::ranges::count_if(idle, [](const auto& c) { return c->closedByServer(); }), 4);

    // Now exactly messageTimeout has passed, and the connections still open must end too.
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(
        test::waitUntil([&] { return std::ranges::all_of(idle, [](const auto& c) { return c->closedByServer(); }); }));
    ASSERT_TRUE(test::waitUntil([&] { return first.openConnections() == 0; }));

    // Later starts are heard again.
    SingleInstance second(folder, scheduler);
    EXPECT_EQ(second.claim(), SingleInstance::Role::another);
    EXPECT_TRUE(test::waitUntil([&] { return shows == 1; }));
    // The clock was not advanced here: a connection that has delivered its message is closed
    // without waiting for the timeout.
    EXPECT_TRUE(test::waitUntil([&] { return first.openConnections() == 0; }));
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// The desktop's startup id of a second start reaches the running program, so
// that the window manager lets its panel take the keyboard; anything that is
// not a plain token is not handed on.
TEST(SingleInstanceTest, ASecondStartHandsOverItsStartupId)
{
    test::TempHome home;
    const auto folder = home.path() / "orvane";
    SingleInstance first(folder);
    QStringList tokens;
    QObject::connect(&first, &SingleInstance::showRequested, [&](const QString& token) { tokens << token; });
    ASSERT_EQ(first.claim(), SingleInstance::Role::first);

    // Of the six, only the first and the last are tokens that may pass. The others are empty, hold
    // a space, hold a character outside ASCII, or are one byte longer than the 255 allowed.
    const QByteArray sent[] = { "gnome-shell/orvane/2817-0-desk_TIME4051220", "", "two words", "caf\xc3\xa9",
        QByteArray(256, 'a'), QByteArray(255, 'b') };
    for (const QByteArray& token : sent) {
        SingleInstance later(folder);
        EXPECT_EQ(later.claim(token), SingleInstance::Role::another);
    }
    // A bad token does not cost the start its request: six claims give six shows, four of them
    // with an empty token. Each claim ends before the next begins, and the tokens are expected in
    // that order.
    ASSERT_TRUE(test::waitUntil([&] { return tokens.size() == 6; }));
    EXPECT_EQ(tokens,
        QStringList({ QStringLiteral("gnome-shell/orvane/2817-0-desk_TIME4051220"), QString(), QString(), QString(),
            QString(), QString(255, u'b') }));

    // Written by hand: a message with a token that is not one shows nothing.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString((folder / "instance.sock").string()));
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The same words given to claim() above led to a show with an empty token, so claim() drops a
    // bad token before sending. This message goes past that check and tests the receiving side
    // alone.
    socket.write("show two words\n");
    socket.flush();
    test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 2000);
    EXPECT_EQ(tokens.size(), 6);
}

TEST(SingleInstanceTest, TheActivationTokenComesBeforeTheStartupId)
{
    struct Case {
        const char* activation; // XDG_ACTIVATION_TOKEN, nullptr: not set
        const char* startup; // DESKTOP_STARTUP_ID, nullptr: not set
        QByteArray expected;
    };
    // A valid activation token wins. One that is unset, empty or malformed gives way to the
    // startup id, and if that is no plain token either, the result is empty.
    const Case cases[] = {
        { "wl-token-1", "x11-id_TIME5", "wl-token-1" },
        { nullptr, "x11-id_TIME5", "x11-id_TIME5" },
        { "", "x11-id_TIME5", "x11-id_TIME5" },
        { "bad token", "x11-id_TIME5", "x11-id_TIME5" },
        { nullptr, nullptr, "" },
        { nullptr, "with\nnewline", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Starts empty and not as a copy of the real environment, so the desktop that runs the
        // tests has no influence.
        QProcessEnvironment env;
        // Null leaves the variable out, while an empty string sets it to nothing; the table has a
        // row for each.
        if (c.activation)
            env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(c.activation));
        if (c.startup)
            env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(c.startup));
        EXPECT_EQ(SingleInstance::activationToken(env), c.expected);
    }
}

// The time is the number after "_TIME", and 0 stands for none. 4294967295 is the largest value of
// 32 bits; one more does not wrap around but gives 0, as do a missing mark and text in place of
// digits.
TEST(ActivationTest, TheTimeOfAStartupId)
{
    EXPECT_EQ(Activation::timeOf(QStringLiteral("kwin/konsole/42-3-host_TIME123456")), 123456u);
    EXPECT_EQ(Activation::timeOf(QStringLiteral("_TIME4294967295")), 4294967295u);
    EXPECT_EQ(Activation::timeOf(QStringLiteral("_TIME4294967296")), 0u); // beyond X time
    EXPECT_EQ(Activation::timeOf(QStringLiteral("wayland-token")), 0u);
    EXPECT_EQ(Activation::timeOf(QStringLiteral("x_TIMEsoon")), 0u);
}

} // namespace
} // namespace halvex
