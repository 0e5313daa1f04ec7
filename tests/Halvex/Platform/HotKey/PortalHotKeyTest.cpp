/*
 * Drives PortalHotKey over a test session bus against a fake portal that answers its D-Bus calls
 * from another connection. The portal notes the session, the shortcuts asked for and the sessions
 * closed, and the tests send signals through it to imitate presses and changes in the desktop's
 * settings. The factory given to PortalHotKey makes a counted fallback key, so a counter in the
 * fixture tells whether the grab is alive. Replies and signals arrive as the event loop runs, so
 * the tests wait for a condition before they check what followed from it. Presses are told apart
 * by a clock that the tests advance by hand.
 */
#include "Halvex/Platform/HotKey/PortalHotKey.h"

#include "Halvex/Platform/DesktopSession.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWindow>

#include <gtest/gtest.h>

namespace halvex {
namespace {

// The desktop portal's GlobalShortcuts interface as the desktop offers it:
// sessions, bindings answered through request objects, and Activated.
class FakeShortcutsPortal final : public QDBusVirtualObject {
public:
    FakeShortcutsPortal(QDBusConnection bus, bool hasShortcuts, uint bindResponse)
        : m_bus(std::move(bus)), m_hasShortcuts(hasShortcuts), m_bindResponse(bindResponse)
    {
        // Qt can marshal a custom type inside a QVariant only once it is registered. The shortcut
        // list travels that way in the Response and in ShortcutsChanged, so both the element and
        // the list need it.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        // Also the session objects below it.
        m_bus.registerVirtualObject(QString::fromLatin1(PortalHotKey::path), this, QDBusConnection::SubPath);
        // The name comes after the object, so a client that finds the service can already reach
        // the path.
        m_bus.registerService(QString::fromLatin1(PortalHotKey::service));
    }
    ~FakeShortcutsPortal() override
    {
        // The name and the path must be free again here: the table test below makes a new portal
        // for each case that has one, on the same bus.
        m_bus.unregisterService(QString::fromLatin1(PortalHotKey::service));
        m_bus.unregisterObject(QString::fromLatin1(PortalHotKey::path));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // This is how a client can ask whether the interface exists. An error stands for a portal
        // without GlobalShortcuts; otherwise the reply is 1 whatever property is named, wrapped in
        // a variant as Properties.Get requires.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == u"Get") {
            if (!m_hasShortcuts || args.value(0).toString() != QLatin1String(PortalHotKey::interface)) {
                connection.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such")));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        // The call is addressed to the session object, not to the portal's own path, and gets here
        // through the SubPath registration. The message path therefore says which session ended.
        if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == u"Close") {
            closedSessions << message.path();
            connection.send(message.createReply());
            return true;
        }
        // Returning false makes Qt answer the caller with a D-Bus error, so an unexpected call
        // does not leave it waiting for a reply.
        if (message.interface() != QLatin1String(PortalHotKey::interface))
            return false;
        if (member == u"CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            // The request path follows from the caller's bus name and its own token, so the caller
            // can work it out and listen there before it makes the call.
            const QString request = objectPath(
                QStringLiteral("request"), message.service(), options.value(QStringLiteral("handle_token")).toString());
            session = objectPath(QStringLiteral("session"), message.service(),
                options.value(QStringLiteral("session_handle_token")).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            // The method reply only names the request; the outcome follows as a signal. The
            // session handle is sent as a plain string here, while BindShortcuts takes it back as
            // an object path.
            respond(request, 0, { { QStringLiteral("session_handle"), session } });
            return true;
        }
        if (member == u"BindShortcuts") {
            boundSession = qvariant_cast<QDBusObjectPath>(args.value(0)).path();
            // Qt leaves a nested structure such as this list undecoded in a QDBusArgument, so it
            // has to be streamed out rather than converted like the simple arguments.
            args.value(1).value<QDBusArgument>() >> bound;
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            const QString request = objectPath(
                QStringLiteral("request"), message.service(), options.value(QStringLiteral("handle_token")).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            PortalShortcuts answer;
            // The answer names Alt+N for each shortcut, whatever trigger was preferred. It is
            // filled even when the response is 1 or 2, so in those cases the response code alone
            // has to keep the key from counting as bound.
            for (const PortalShortcut& shortcut : bound) {
                if (bindsWhatItIsAsked)
                    answer.append(described(shortcut.id, QStringLiteral("Alt+N")));
            }
            respond(request, m_bindResponse, { { QStringLiteral("shortcuts"), QVariant::fromValue(answer) } });
            return true;
        }
        return false;
    }

    // The user pressed the keys bound to `id` in `sessionPath`.
    void activate(const QString& sessionPath, const QString& id, const QString& token)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalHotKey::path),
            QString::fromLatin1(PortalHotKey::interface), QStringLiteral("Activated"));
        QVariantMap options;
        // Without a token the option is left out altogether rather than sent empty, so the
        // receiver must cope with the missing entry.
        if (!token.isEmpty())
            options.insert(QStringLiteral("activation_token"), token);
        // The C++ types fix the signature of the signal: object path, string, unsigned 64-bit
        // integer, map. A plain int in third place would give another signature.
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << id << qulonglong(1234) << options;
        m_bus.send(signal);
    }

    // The desktop changed the session's shortcuts (the user did, in its settings): `shortcuts` are all of them.
    void changeShortcuts(const PortalShortcuts& shortcuts)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalHotKey::path),
            QString::fromLatin1(PortalHotKey::interface), QStringLiteral("ShortcutsChanged"));
        // Goes out for the latest session created. A shortcut left out of the list counts as no
        // longer bound, so an empty list unbinds everything.
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
        m_bus.send(signal);
    }

    static PortalShortcut described(const QString& id, const QString& trigger)
    {
        // The readable trigger text is the sole property given, so a client has nothing else from
        // which to learn the bound keys.
        return { id, { { QStringLiteral("trigger_description"), trigger } } };
    }

    // False: answers BindShortcuts with success and an empty list, as a desktop does whose shortcut service
    // never heard of the request.
    bool bindsWhatItIsAsked = true;
    QString session;
    QString boundSession;
    PortalShortcuts bound;
    QStringList closedSessions;

private:
    static QString objectPath(const QString& kind, const QString& sender, const QString& token)
    {
        // Drops the leading colon of the unique bus name and replaces its dots, as neither may
        // stand in an object path: sender ":1.7" with kind "request" and token "t" gives
        // /org/freedesktop/portal/desktop/request/1_7/t.
        QString name = sender.mid(1);
        name.replace(u'.', u'_');
        return QStringLiteral("/org/freedesktop/portal/desktop/%1/%2/%3").arg(kind, name, token);
    }

    void respond(const QString& request, uint response, const QVariantMap& results)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    bool m_hasShortcuts;
    uint m_bindResponse;
};

// The X grab as the fallback, counted.
class CountedKey final : public GlobalHotKey {
public:
    // Counting up and down instead of setting a flag also shows two grabs alive at once, as 2. The
    // counter is held by reference and must outlive the key.
    explicit CountedKey(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountedKey() override { --m_alive; }
    bool isRegistered() const override { return registered; }

    // Open to the tests, which set it and then call `changed` to play a grab that was lost or won
    // back.
    bool registered = true;

private:
    int& m_alive;
};

// Holds what the callbacks of the key write to. They capture the fixture, so a key must not
// outlive the test that made it.
class PortalHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.startWithoutActivation()); }

    std::unique_ptr<PortalHotKey> makeKey()
    {
        return std::make_unique<PortalHotKey>(
            bus.connection(), PortalHotKey::Shortcut::togglePanel(),
            [this] {
                // Ownership passes to the PortalHotKey and the fixture keeps a bare pointer. That
                // pointer dangles as soon as the grab is dropped, so use it only while `fallbacks`
                // is 1.
                auto made = std::make_unique<CountedKey>(fallbacks);
                fallback = made.get();
                return made;
            },
            [this] { ++presses; }, clock);
    }

    test::SessionBus bus;
    ManualClock clock;
    int fallbacks = 0;
    CountedKey* fallback = nullptr; // the latest one made
    int presses = 0;
};

// A window of the program that tells which keys reached it.
class KeyWindow final : public QWindow {
public:
    QStringList typed;

protected:
    // Notes the combination as text, such as "Alt+N", and does not pass the event on. A key press
    // taken before it reaches the window leaves no entry.
    void keyPressEvent(QKeyEvent* event) override { typed << QKeySequence(event->keyCombination()).toString(); }
};

TEST_F(PortalHotKeyTest, BindsAltNThroughThePortalAndFollowsActivated)
{
    FakeShortcutsPortal portal(bus.otherConnection(), true, 0);
    auto key = makeKey();
    int changes = 0;
    // Set before the event loop has run, so the switch from the grab to the portal is counted as
    // well.
    key->changed = [&] { ++changes; };
    EXPECT_EQ(fallbacks, 1); // the grab serves until the portal has bound the key
    EXPECT_TRUE(key->isRegistered());
    ASSERT_TRUE(test::waitUntil([&] { return key->route() == PortalHotKey::Route::portal; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fallbacks, 0); // one press must not toggle twice
    EXPECT_TRUE(key->isBoundByDesktop());
    EXPECT_TRUE(key->isRegistered());
    EXPECT_EQ(key->triggerDescription(), QStringLiteral("Alt+N"));
    EXPECT_EQ(portal.boundSession, portal.session);
    ASSERT_EQ(portal.bound.size(), 1);
    EXPECT_EQ(portal.bound[0].id, QStringLiteral("toggle-panel"));
    // The request spells the trigger in the portal's notation, "ALT+n", while the description
    // checked above is the readable text that the desktop sent back.
    EXPECT_EQ(
        portal.bound[0].properties.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("ALT+n"));
    EXPECT_FALSE(portal.bound[0].properties.value(QStringLiteral("description")).toString().isEmpty());

    // Presses of other shortcuts or of other sessions are not ours.
    portal.activate(portal.session, QStringLiteral("something-else"), {});
    portal.activate(portal.session + QStringLiteral("x"), QStringLiteral("toggle-panel"), {});
    // The two foreign presses were sent first and without a token. Had one of them counted,
    // `presses` would pass 1 or the activation checked below would lack this token.
    portal.activate(portal.session, QStringLiteral("toggle-panel"), QStringLiteral("portal-token-1"));
    ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }));
    EXPECT_EQ(key->lastActivation(), (Activation{ 0, QStringLiteral("portal-token-1") }));
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});
    ASSERT_TRUE(test::waitUntil([&] { return presses == 2; }));
    // A press without a token must also clear the one before it, or an old token would be used a
    // second time.
    EXPECT_EQ(key->lastActivation(), Activation{});

    // The session ends with the key.
    const QString session = portal.session;
    key.reset();
    // Close is a message to the portal, so it shows up there only after the event loop has run.
    EXPECT_TRUE(test::waitUntil([&] { return portal.closedSessions.contains(session); }));
}

TEST_F(PortalHotKeyTest, WithoutAPortalOrABindingTheGrabStays)
{
    struct Case {
        const char* name;
        bool portal; // a portal with GlobalShortcuts runs
        bool hasShortcuts;
        uint bindResponse; // 1: the user cancelled
    };
    const Case cases[] = {
        { "no portal at all", false, false, 0 },
        { "a portal without GlobalShortcuts", true, false, 0 },
        { "the user cancelled the binding", true, true, 1 },
        { "the binding failed", true, true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the key, so that the key is destroyed first even when an assertion
        // leaves the loop body early.
        std::unique_ptr<FakeShortcutsPortal> portal;
        if (c.portal)
            portal = std::make_unique<FakeShortcutsPortal>(bus.otherConnection(), c.hasShortcuts, c.bindResponse);
        auto key = makeKey();
        ASSERT_TRUE(test::waitUntil([&] { return key->route() == PortalHotKey::Route::fallback; }));
        EXPECT_EQ(fallbacks, 1);
        EXPECT_TRUE(key->isRegistered());
        EXPECT_FALSE(key->isBoundByDesktop());
        // A cancelled or failed binding still leaves a session behind, so an Activated for it can
        // arrive and must not count as a press. In the other cases no session was ever created.
        if (portal && !portal->session.isEmpty()) {
            portal->activate(portal->session, QStringLiteral("toggle-panel"), {});
            QCoreApplication::processEvents();
        }
        key.reset();
        // The grab belongs to the key and goes with it, which also brings the counter back to 0
        // for the next case.
        EXPECT_EQ(fallbacks, 0);
        EXPECT_EQ(presses, 0);
    }
}

// Without the portal, the grab lost to another program or won back (at a
// change of keyboard layout) is a change of the shortcut.
TEST_F(PortalHotKeyTest, TheGrabLostOrWonBackIsAChangeOfTheShortcut)
{
    auto key = makeKey();
    ASSERT_TRUE(test::waitUntil([&] { return key->route() == PortalHotKey::Route::fallback; }));
    int changes = 0;
    // Set only after the route has settled, so the count starts with the first change of the grab.
    key->changed = [&] { ++changes; };
    ASSERT_TRUE(fallback && fallback->changed);
    // The state changes before the callback runs, because a listener may ask isRegistered() from
    // inside it.
    fallback->registered = false;
    fallback->changed();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(key->isRegistered());
    fallback->registered = true;
    fallback->changed();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(key->isRegistered());
}

TEST_F(PortalHotKeyTest, AnAnswerThatDoesNotListOurShortcutLeavesTheGrabUntilTheDesktopListsIt)
{
    FakeShortcutsPortal portal(bus.otherConnection(), true, 0);
    // Must be set before the event loop runs, since the answer to BindShortcuts is put together
    // there.
    portal.bindsWhatItIsAsked = false;
    auto key = makeKey();
    int changes = 0;
    key->changed = [&] { ++changes; };
    ASSERT_TRUE(test::waitUntil([&] { return key->route() == PortalHotKey::Route::fallback; }));
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(key->isRegistered());
    EXPECT_FALSE(key->isBoundByDesktop());
    EXPECT_TRUE(key->triggerDescription().isEmpty());
    // Sent ahead of the new list on the same connection, so it has been handled by the time the
    // key is bound. `presses` still being 0 at that point shows that it was ignored.
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});

    // The user binds it in the desktop's settings (to other keys): the portal serves, the grab goes.
    const PortalShortcut other = FakeShortcutsPortal::described(QStringLiteral("other"), QStringLiteral("Ctrl+X"));
    // Ours stands second in the list, so it has to be found by its id and not by its place.
    portal.changeShortcuts(
        { other, FakeShortcutsPortal::described(QStringLiteral("toggle-panel"), QStringLiteral("Meta+Space")) });
    ASSERT_TRUE(test::waitUntil([&] { return key->isBoundByDesktop(); }));
    EXPECT_EQ(fallbacks, 0);
    EXPECT_EQ(key->triggerDescription(), QStringLiteral("Meta+Space"));
    // Counted since before the portal answered. Each list sent below adds one: 3 with the new
    // keys, 4 once our shortcut is gone.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(presses, 0); // the press before it was bound was not the desktop's to deliver
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});
    ASSERT_TRUE(test::waitUntil([&] { return presses == 1; }));

    // Other keys for it, then none: the grab comes back.
    portal.changeShortcuts({ FakeShortcutsPortal::described(QStringLiteral("toggle-panel"), QStringLiteral("Alt+M")) });
    ASSERT_TRUE(test::waitUntil([&] { return key->triggerDescription() == QStringLiteral("Alt+M"); }));
    EXPECT_EQ(changes, 3);
    portal.changeShortcuts({ other });
    ASSERT_TRUE(test::waitUntil([&] { return !key->isBoundByDesktop(); }));
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(key->isRegistered());
    EXPECT_TRUE(key->triggerDescription().isEmpty());
    EXPECT_EQ(changes, 4);
}

TEST_F(PortalHotKeyTest, TheBoundKeysPressedInOurOwnWindowAreTheShortcutAndNeverText)
{
    FakeShortcutsPortal portal(bus.otherConnection(), true, 0);
    auto key = makeKey();
    ASSERT_TRUE(test::waitUntil([&] { return key->isBoundByDesktop(); }));
    KeyWindow window;
    const auto press = [&](Qt::Key code, Qt::KeyboardModifiers modifiers, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, QString(), repeat);
        // sendEvent runs the application's event filters and the window's handler before it
        // returns, so `typed` is settled without the event loop.
        QCoreApplication::sendEvent(&window, &event);
    };
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool shortcut;
    };
    const Case cases[] = {
        { "Alt+N", Qt::Key_N, Qt::AltModifier, false, true },
        { "its repeat while held", Qt::Key_N, Qt::AltModifier, true, false },
        { "N alone", Qt::Key_N, Qt::NoModifier, false, false },
        { "Alt+Shift+N", Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier, false, false },
        { "Alt+M", Qt::Key_M, Qt::AltModifier, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = presses;
        window.typed.clear();
        // Keeps the presses of two cases apart: as the steps after the table show, a signal and a
        // key press 100 ms apart count as one.
        clock.advance(std::chrono::seconds(1));
        press(c.key, c.modifiers, c.repeat);
        QCoreApplication::processEvents();
        // Wider than `shortcut`: the repeat of a held Alt+N is kept from the window too but adds
        // no press, so that row expects nothing typed and a difference of 0.
        const bool ours = c.shortcut || (c.key == Qt::Key_N && c.modifiers == Qt::AltModifier);
        EXPECT_EQ(window.typed.isEmpty(), ours) << window.typed.join(u' ').toStdString();
        EXPECT_EQ(presses - before, c.shortcut ? 1 : 0);
    }

    // The desktop may deliver the same press both ways: it counts once, whichever comes first.
    clock.advance(std::chrono::seconds(1));
    // The table left `presses` at 1, so this signal makes it 2, and the key press 100 ms later is
    // the same press and adds nothing.
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});
    ASSERT_TRUE(test::waitUntil([&] { return presses == 2; }));
    clock.advance(std::chrono::milliseconds(100));
    press(Qt::Key_N, Qt::AltModifier);
    clock.advance(std::chrono::seconds(1));
    // A second later this is a new press, the third, now seen in the window before the portal
    // reports it.
    press(Qt::Key_N, Qt::AltModifier);
    clock.advance(std::chrono::milliseconds(100));
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});
    // The signal before this one was the other half of the key press. That pairing is then used
    // up, so this one counts and makes 4.
    portal.activate(portal.session, QStringLiteral("toggle-panel"), {});
    EXPECT_TRUE(test::waitUntil([&] { return presses == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, 4);

    // Keys the user bound instead are the ones; Alt+N is text again.
    portal.changeShortcuts(
        { FakeShortcutsPortal::described(QStringLiteral("toggle-panel"), QStringLiteral("Ctrl+Alt+K")) });
    ASSERT_TRUE(test::waitUntil([&] { return key->triggerDescription() == QStringLiteral("Ctrl+Alt+K"); }));
    window.typed.clear();
    clock.advance(std::chrono::seconds(1));
    // The keys to watch for come from the new description, so Alt+N now reaches the window and
    // adds nothing, while Ctrl+Alt+K is held back and takes `presses` from 4 to 5.
    press(Qt::Key_N, Qt::AltModifier);
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.typed, QStringList{ QStringLiteral("Alt+N") });
    EXPECT_EQ(presses, 5);

    // Without the portal's binding the X grab sees to the keys, not this.
    portal.changeShortcuts({});
    ASSERT_TRUE(test::waitUntil([&] { return !key->isBoundByDesktop(); }));
    window.typed.clear();
    press(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(window.typed, QStringList{ QStringLiteral("Ctrl+Alt+K") });
}

} // namespace
} // namespace halvex
