/*
 * Tests the notification client from both ends of the bus. The fixture runs it against a real
 * dunst, driven through dunstctl, to cover display, clicks and probing. The later tests replace
 * dunst with a recording object, to see the arguments of the call, or use a connection that never
 * opened. Replies and signals arrive asynchronously, so the tests wait on counters and optionals
 * that their callbacks fill.
 */
#include "Halvex/Platform/Desktop/NotificationServer.h"
#include "Halvex/Platform/Desktop/FreedesktopNotificationServer.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// dunst on a private session bus and a virtual display, started for each test.
class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The display and the bus must be up
    // before dunst, which is started with both.
    void SetUp() override
    {
        for (const char* program : { "Xvfb", "dbus-daemon", "dunst", "dunstctl" })
            ASSERT_TRUE(test::haveProgram(program)) << program << " is missing (see scripts/packages.txt)";
        ASSERT_TRUE(display.start());
        ASSERT_TRUE(bus.start());
        const QString config = dir.filePath(QStringLiteral("dunstrc"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[global]\n");
        // Closing flushes the buffered text, so dunst finds the whole file when it starts.
        file.close();
        ASSERT_TRUE(dunst.start(bus, display.display, config));
    }

    int displayed() const
    {
        return bus.run(QStringLiteral("dunstctl"), { QStringLiteral("count"), QStringLiteral("displayed") }).toInt();
    }

    // Members are destroyed in reverse order: dunst goes first, while its bus, display and config
    // folder still exist.
    QTemporaryDir dir;
    test::VirtualDisplay display;
    test::SessionBus bus;
    test::NotificationDaemon dunst;
};

TEST_F(FreedesktopNotificationsTest, ShowsAndReportsClicksOnOwnNotificationsOnly)
{
    FreedesktopNotificationServer server(bus.connection());
    // A second connection makes this a separate client of the same bus and the same dunst.
    FreedesktopNotificationServer otherProgram(bus.otherConnection());
    int clicks = 0;
    int shown = 0;
    QObject::connect(&server, &NotificationServer::clicked, [&] { ++clicks; });
    QObject::connect(&server, &NotificationServer::shown, [&] { ++shown; });

    otherProgram.show(QStringLiteral("Someone else"), QStringLiteral("not ours"));
    ASSERT_TRUE(test::waitUntil([&] { return displayed() == 1; }));
    // The action must come before close-all, as it needs a displayed notification. Closing then
    // leaves the list empty, so the later count of 1 and the later action concern our own
    // notification.
    bus.run(QStringLiteral("dunstctl"), { QStringLiteral("action"), QStringLiteral("0") });
    bus.run(QStringLiteral("dunstctl"), { QStringLiteral("close-all") });
    ASSERT_TRUE(test::waitUntil([&] { return displayed() == 0; }));
    // A round trip to the server: anything it sent before answering has
    // reached us by the time the answer does.
    std::optional<bool> answered;
    server.probe([&](bool ok, const QString&) { answered = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(clicks, 0);

    server.show(QStringLiteral("Call the bank"), QStringLiteral("Due now"));
    ASSERT_TRUE(test::waitUntil([&] { return shown == 1; }));
    // Read without waiting: shown may only be emitted once dunst has the notification.
    EXPECT_EQ(displayed(), 1);
    bus.run(QStringLiteral("dunstctl"), { QStringLiteral("action"), QStringLiteral("0") });
    ASSERT_TRUE(test::waitUntil([&] { return clicks == 1; }));
}

TEST_F(FreedesktopNotificationsTest, ProbeAnswersWhetherAServerRuns)
{
    FreedesktopNotificationServer server(bus.connection());
    std::optional<bool> answered;
    server.probe([&](bool ok, const QString&) { answered = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return answered.has_value(); }));
    EXPECT_TRUE(*answered);

    test::SessionBus empty; // a bus without a notification server
    ASSERT_TRUE(empty.start());
    FreedesktopNotificationServer nobody(empty.connection());
    QString error;
    // Without the reset the wait below would end at once on the first probe's answer.
    answered.reset();
    nobody.probe([&](bool ok, const QString& e) {
        answered = ok;
        error = e;
    });
    ASSERT_TRUE(test::waitUntil([&] { return answered.has_value(); }));
    EXPECT_FALSE(*answered);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace halvex

namespace halvex {
namespace {

// A notification service that records what it is asked to show.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    int calls = 0;
    QString appIcon;
    QVariantMap hints;

public Q_SLOTS:
    // Qt derives the D-Bus signature from these parameter types, so changing one would keep the
    // client's call from reaching this slot.
    uint Notify(const QString&, uint, const QString& icon, const QString&, const QString&, const QStringList&,
        const QVariantMap& notifyHints, int)
    {
        ++calls;
        appIcon = icon;
        hints = notifyHints;
        // The reply is the notification's id, which the notification specification never allows to
        // be 0.
        return 7;
    }
};

TEST(FreedesktopNotificationsCallTest, NamesTheDesktopEntryAndCarriesTheIcon)
{
    // Here a missing bus skips the test, whereas the dunst fixture fails.
    if (!test::haveProgram("dbus-daemon"))
        GTEST_SKIP() << "dbus-daemon is missing (see scripts/packages.txt)";
    test::SessionBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no session bus could be started";
    RecordingNotifications service;
    QDBusConnection host = bus.otherConnection();
    ASSERT_TRUE(host.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // Name and object must both be in place before show, or the call finds no receiver. Only slots
    // are exported; the recorded fields are read directly by the test.
    ASSERT_TRUE(host.registerObject(
        QStringLiteral("/org/freedesktop/Notifications"), &service, QDBusConnection::ExportAllSlots));

    const QString icon = QStringLiteral("/opt/orvane/share/icons/hicolor/scalable/apps/app.orvane.Orvane.svg");
    FreedesktopNotificationServer server(bus.connection(), icon);
    server.show(QStringLiteral("Call the bank"), QStringLiteral("Due now"));
    ASSERT_TRUE(test::waitUntil([&] { return service.calls == 1; }));
    EXPECT_EQ(service.appIcon, icon);
    // A missing hint would give an empty string and fail here too. The expected value is the
    // desktop file's name without its .desktop ending.
    EXPECT_EQ(service.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.orvane.Orvane"));
}

TEST(FreedesktopNotificationsCallTest, ProbeWithoutABusAnswersWithTheConnectionsError)
{
    QTemporaryDir dir;
    // The socket path lies in a fresh, empty folder, so nothing can be listening there.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")), QStringLiteral("probe-without-a-bus"));
    ASSERT_FALSE(nowhere.isConnected());
    FreedesktopNotificationServer server(nowhere);
    std::optional<bool> answered;
    QString error;
    server.probe([&](bool ok, const QString& e) {
        answered = ok;
        error = e;
    });
    // The answer comes later, never from inside the call.
    EXPECT_FALSE(answered.has_value());
    // Delivers posted events without running an event loop, so the answer has to be queued as an
    // event; one that hung on a timer would not arrive here.
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(answered.has_value());
    EXPECT_FALSE(*answered);
    EXPECT_FALSE(error.isEmpty());
    // Qt keeps a named connection registered until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(QStringLiteral("probe-without-a-bus"));
}

} // namespace
} // namespace halvex

#include "NotificationServerTest.moc"
