/*
 * Tests the stores that keep a secret, and the MCP token keeper built on them, against a
 * gnome-keyring on a private bus and files in temporary folders. The stores answer through
 * callbacks, so readOf, writeOf and removeOf wait and hand the answer back as an optional. Keyring
 * brings up the bus, the prompt recorder and then the daemon; the recorder's count shows whether a
 * password dialog was asked for. SecretServiceTest shares one keyring and separates its tests by
 * service name, while the OwnKeyringTest fixtures start their own, since they delete the login
 * keyring or need it absent.
 */
#include "Halvex/Platform/Secrets/SecretStore.h"
#include "Halvex/Platform/Secrets/SecretFileStore.h"
#include "Halvex/Platform/Secrets/SecretServiceStore.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Services/Mcp/MCPTokenKeeper.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/FileModes.h"
#include "support/ScopedEnvironment.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

using namespace halvex;
using Status = SecretStore::ReadStatus;

namespace {

using halvex::test::modeOf;

using Prompting = SecretStore::Prompting;

// Turns the callback into a return value by waiting up to 20 seconds for it. An empty optional
// means that no answer came, which is different from an answer whose status is notFound or failed.
std::optional<SecretStore::ReadResult> readOf(SecretStore& store)
{
    std::optional<SecretStore::ReadResult> answer;
    store.read(Prompting::never, [&](SecretStore::ReadResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

// Prompting defaults to never, so a test has to ask for a password dialog explicitly.
std::optional<SecretStore::WriteResult> writeOf(
    SecretStore& store, const QString& secret, Prompting prompting = Prompting::never)
{
    std::optional<SecretStore::WriteResult> answer;
    store.write(secret, prompting, [&](SecretStore::WriteResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

std::optional<SecretStore::WriteResult> removeOf(SecretStore& store)
{
    std::optional<SecretStore::WriteResult> answer;
    store.remove([&](SecretStore::WriteResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

// A secret as the Secret Service carries it in a "plain" session.
struct PlainSecret {
    QDBusObjectPath session;
    // Stays empty here: a "plain" session carries the value unencrypted, so there are no cipher
    // parameters to pass.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

// The macro specializes a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(PlainSecret)

namespace {

// The order of the fields is the wire format: object path, two byte arrays and a string give the
// D-Bus signature (oayays). Another order would change the signature of the call.
QDBusArgument& operator<<(QDBusArgument& argument, const PlainSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Reads the fields in the order in which they are written. Registering the type with QtDBus takes
// both operators, although the tests only send this struct.
const QDBusArgument& operator>>(const QDBusArgument& argument, PlainSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString secretsName = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString masterPassword = QStringLiteral("test password");

// Stands in for the desktop's password dialog (the prompter the keyring
// calls): counts every request and refuses it, as a dialog the user cancels.
class PromptRecorder final : public QDBusVirtualObject {
public:
    // Only ever grows, so a test on a shared keyring compares it with an earlier value instead of
    // with zero.
    int requests = 0;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Signals and replies are left unhandled and do not count as requests.
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        ++requests;
        // The error reply answers the caller at once; without it the caller would wait for its
        // call to time out.
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("no password dialogs in tests")));
        return true;
    }
};

// gnome-keyring's secret service on a private session bus of its own, with a
// login keyring (unlocked with `masterPassword`) or none at all, and the prompt
// recorder as its password dialog. Every process is ended by its id.
class Keyring {
public:
    // Empty when it runs; why not otherwise.
    std::string start(bool withLoginKeyring)
    {
        for (const char* program : { "dbus-daemon", "gnome-keyring-daemon" }) {
            if (!test::haveProgram(program))
                return std::string(program) + " is not installed";
        }
        // The bus comes first because the recorder's connection and the daemon's environment are
        // both taken from it.
        if (!bus.start())
            return "no private session bus";
        QDBusConnection connection = bus.connection();
        // SubPath passes on calls to objects below this path as well. The recorder is in place
        // before the daemon starts, so even a request made during its startup is counted.
        connection.registerVirtualObject(
            QStringLiteral("/org/gnome/keyring/Prompter"), &prompts, QDBusConnection::SubPath);
        // The names belong to the private bus, so claiming them does not disturb a prompter on the
        // user's own session bus.
        for (const char* name : { "org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter" }) {
            if (!connection.registerService(QString::fromLatin1(name)))
                return std::string("could not stand in for ") + name;
        }
        QProcessEnvironment env = bus.environment();
        const QString root = home.path();
        // Home, data, config and runtime folders all lie in the temporary folder, so the daemon
        // neither reads nor changes the keyrings of the user who runs the tests.
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QStringList args{ QStringLiteral("--foreground"), QStringLiteral("--components=secrets") };
        // With --unlock the daemon reads a password from standard input and unlocks the login
        // keyring with it, creating that keyring if there is none. Without the option no keyring
        // is made.
        if (withLoginKeyring)
            args << QStringLiteral("--unlock");
        if (!daemon.start(QStringLiteral("gnome-keyring-daemon"), args, env))
            return "gnome-keyring-daemon did not start";
        // No line break is added, since it would count as part of the password and unlock() later
        // sends the same bytes without one.
        if (withLoginKeyring)
            daemon.process.write(masterPassword.toUtf8());
        // Closing the channel gives the daemon the end of input that ends the password.
        daemon.process.closeWriteChannel();
        // A started process is not yet a usable service; calls make sense only once the name has
        // an owner on the bus.
        if (!test::waitUntil([&] { return connection.interface()->isServiceRegistered(secretsName).value(); }))
            return "the secret service did not appear on the bus";
        return {};
    }

    // Blocks for up to 20 seconds. A failure comes back as an error message, not as an exception,
    // so callers look at the type or the arguments of the reply.
    QDBusMessage callService(const QString& interface, const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(secretsName, secretsPath, interface, method);
        call.setArguments(args);
        return bus.connection().call(call, QDBus::Block, 20'000);
    }

    // The default keyring's object path; "/" when there is none.
    QString defaultCollection()
    {
        const QDBusMessage reply = callService(QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("ReadAlias"), { QStringLiteral("default") });
        // An empty result means that no path came back at all, as opposed to the "/" of a service
        // that has no default keyring.
        return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).value<QDBusObjectPath>().path();
    }

    // Locks a keyring, as the desktop does at a restart or on the user's word; no dialog.
    bool lock(const QString& collection)
    {
        // The method takes an array of paths, so even a single keyring is wrapped in a list. True
        // says that the service answered without an error; the contents of the answer are not
        // looked at.
        const QDBusMessage reply = callService(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
            { QVariant::fromValue(QList<QDBusObjectPath>{ QDBusObjectPath(collection) }) });
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Unlocks it with its password, as the user does in the keyring's dialog.
    bool unlock(const QString& collection)
    {
        // QtDBus can put the struct into a message only after its type is registered. The static
        // makes that happen once, before the first use below.
        static const QMetaType registered = qDBusRegisterMetaType<PlainSecret>();
        (void)registered;
        // The second argument has the D-Bus type variant. Without the QDBusVariant wrapper it
        // would go out as a plain string and the signature would not match.
        const QDBusMessage session = callService(QStringLiteral("org.freedesktop.Secret.Service"),
            QStringLiteral("OpenSession"), { QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())) });
        // A good reply holds two values, the algorithm's output and the session's path at index 1;
        // an error reply does not have both.
        if (session.arguments().size() < 2)
            return false;
        const PlainSecret secret{ session.arguments().at(1).value<QDBusObjectPath>(), {}, masterPassword.toUtf8(),
            QStringLiteral("text/plain") };
        // This gnome-keyring interface takes the password in the call itself, so the prompter is
        // not involved and the recorder's count does not move.
        const QDBusMessage reply
            = callService(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                QStringLiteral("UnlockWithMasterPassword"),
                { QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(secret) });
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Members are destroyed in reverse order: the daemon goes first, then the recorder, the bus
    // and finally the folder. Keep this order, as the daemon uses the other three while it runs.
    QTemporaryDir home;
    test::SessionBus bus;
    PromptRecorder prompts;
    test::Child daemon;
};

// The keyring with an unlocked login keyring, started once for the suite and
// ended after the last test.
class SecretServiceTest : public testing::Test {
protected:
    // A keyring that does not start is no failure here: the reason is kept, and SetUp skips each
    // test with it.
    static void SetUpTestSuite()
    {
        keyring() = std::make_unique<Keyring>();
        skipReason() = keyring()->start(true);
    }

    // Ends the keyring explicitly. As a function's static it would otherwise last until the
    // program exits, after main and its local objects are gone.
    static void stop() { keyring().reset(); }

    void SetUp() override
    {
        if (!skipReason().empty())
            GTEST_SKIP() << skipReason();
        // The recorder is shared by the suite, so the count at the start of the test is its zero
        // point.
        m_promptsBefore = keyring()->prompts.requests;
    }

    // An item of its own for each test.
    SecretServiceStore store(const QString& account = QStringLiteral("mcpToken"))
    {
        // Stores made in one test share the service name and differ by account, so two calls with
        // the same account reach the same item through separate objects.
        return SecretServiceStore(m_service, account, keyring()->bus.connection(), keyring()->bus.address);
    }

    // Password dialogs the keyring asked for during this test.
    int prompts() const { return keyring()->prompts.requests - m_promptsBefore; }

    // Created on first use, so it does not depend on the order in which the program's globals are
    // initialized.
    static std::string& skipReason()
    {
        static std::string reason;
        return reason;
    }
    static std::unique_ptr<Keyring>& keyring()
    {
        static std::unique_ptr<Keyring> k;
        return k;
    }

    // GoogleTest builds a new fixture object for each test, so each gets a fresh id and finds
    // nothing that another test left in the shared keyring.
    QString m_service = QStringLiteral("halvex.mcp.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int m_promptsBefore = 0;

    // Needed because stop() is protected.
    friend class SecretServiceEnd;
};

// GoogleTest calls an environment's TearDown after all tests have run, which is when the shared
// keyring may go.
class SecretServiceEnd final : public testing::Environment {
public:
    void TearDown() override { SecretServiceTest::stop(); }
};

// Registers during static initialization, before the tests run. GoogleTest takes ownership of the
// object, so nothing here deletes it; the variable exists only to make the call.
[[maybe_unused]] testing::Environment* const secretServiceEnd = testing::AddGlobalTestEnvironment(new SecretServiceEnd);

} // namespace

TEST_F(SecretServiceTest, KeepsReplacesAndForgetsASecret)
{
    SecretServiceStore first = store();
    const auto missing = readOf(first);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, Status::notFound) << missing->error.toStdString();

    ASSERT_TRUE(writeOf(first, QStringLiteral("first secret")).value().ok);
    // Writing twice must replace the item: the read below has to give the second value.
    ASSERT_TRUE(writeOf(first, QStringLiteral("second secret")).value().ok);
    // A new object holds nothing from the writes, so what it reads has come from the service.
    SecretServiceStore again = store();
    const auto found = readOf(again);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->status, Status::found);
    EXPECT_EQ(found->secret.toStdString(), "second secret");
    // The same service name with another account is an item of its own and must not match the
    // first.
    SecretServiceStore other = store(QStringLiteral("other"));
    EXPECT_EQ(readOf(other).value().status, Status::notFound);

    ASSERT_TRUE(removeOf(again).value().ok);
    // Removed through one object and looked up through another, so the item is gone from the
    // service itself.
    EXPECT_EQ(readOf(first).value().status, Status::notFound);
    EXPECT_TRUE(removeOf(again).value().ok) << "nothing left to forget is no failure";
}

TEST_F(SecretServiceTest, TokenIsMadeOnceAndFoundAgainAtTheNextStart)
{
    QTemporaryDir dir;
    Preferences preferences(std::filesystem::path(dir.path().toStdString()) / "preferences.json");
    SecretFileStore file(std::filesystem::path(dir.path().toStdString()) / "mcp-token");
    SecretServiceStore secrets = store();

    std::optional<MCPTokenKeeper::Outcome> first;
    MCPTokenKeeper firstStart(secrets, file, preferences);
    // Neither the service, the preferences nor the file holds a token yet, so this load has to
    // make one.
    firstStart.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { first = o; });
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }, 20'000));
    // 48 hexadecimal digits at 4 bits each make a token of 192 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(first->token).hasMatch());
    EXPECT_EQ(first->storage, MCPTokenKeeper::Storage::secretService);
    EXPECT_FALSE(std::filesystem::exists(file.file())) << "never in the clear while a secret service runs";

    std::optional<MCPTokenKeeper::Outcome> second;
    // A second keeper over the same stores plays the next start. It shares no memory with the
    // first, so an equal token must have been read back from storage.
    MCPTokenKeeper secondStart(secrets, file, preferences);
    secondStart.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { second = o; });
    ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }, 20'000));
    EXPECT_EQ(second->token, first->token);
}

TEST_F(SecretServiceTest, EarlierPreferenceMovesIntoTheSecretService)
{
    QTemporaryDir dir;
    Preferences preferences(std::filesystem::path(dir.path().toStdString()) / "preferences.json");
    preferences.setString(
        MCPTokenKeeper::preferenceKey, QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef"));
    SecretFileStore file(std::filesystem::path(dir.path().toStdString()) / "mcp-token");
    SecretServiceStore secrets = store();

    std::optional<MCPTokenKeeper::Outcome> outcome;
    MCPTokenKeeper keeper(secrets, file, preferences);
    keeper.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20'000));
    EXPECT_EQ(outcome->token.toStdString(), "0123456789abcdef0123456789abcdef0123456789abcdef");
    // The old copy has to go once the token is stored, or it would stay behind in the preferences
    // file.
    EXPECT_FALSE(preferences.contains(MCPTokenKeeper::preferenceKey));
    // Asks the store directly, because the keeper's outcome alone would not show that the token
    // was written.
    EXPECT_EQ(readOf(secrets).value().secret.toStdString(), "0123456789abcdef0123456789abcdef0123456789abcdef");
}

TEST_F(SecretServiceTest, ALockedKeyringIsNeitherMissingNorReplacedAndIsTakenUpOnceUnlocked)
{
    QTemporaryDir dir;
    Preferences preferences(std::filesystem::path(dir.path().toStdString()) / "preferences.json");
    SecretFileStore file(std::filesystem::path(dir.path().toStdString()) / "mcp-token");
    SecretServiceStore secrets = store();
    const QString kept = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");
    ASSERT_TRUE(writeOf(secrets, kept).value().ok);
    const QString login = keyring()->defaultCollection();
    ASSERT_FALSE(login.isEmpty());
    // Without a default keyring there would be nothing to lock, and the rest of the test would
    // prove nothing.
    ASSERT_NE(login, QStringLiteral("/"));
    int announcements = 0;
    secrets.watch([&] { ++announcements; });
    // The lock hits the keyring that the whole suite shares, so a guard follows at once. A
    // shared_ptr runs its deleter even when it holds null, so leaving through a failed ASSERT
    // unlocks the keyring too.
    ASSERT_TRUE(keyring()->lock(login));
    // Whatever happens below, the other tests find the keyring open.
    const std::shared_ptr<void> reopen(nullptr, [&](void*) { keyring()->unlock(login); });
    // Drops what the write and the lock may have announced, so that the count further down speaks
    // for the unlock.
    announcements = 0;

    const auto locked = readOf(secrets);
    ASSERT_TRUE(locked.has_value());
    // Locked has to differ from notFound: a keeper told that nothing is there makes a new token,
    // and the stored one would be lost to its clients.
    EXPECT_EQ(locked->status, Status::locked) << locked->error.toStdString();
    EXPECT_TRUE(locked->secret.isEmpty());
    // The value differs from the kept one, so a write that got through in spite of the refusal
    // would show in the last comparison.
    const auto refused
        = writeOf(secrets, QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa9988"), Prompting::never);
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->ok);
    EXPECT_TRUE(refused->needsPrompt);

    std::optional<MCPTokenKeeper::Outcome> outcome;
    MCPTokenKeeper keeper(secrets, file, preferences);
    // The keeper has to pass the lock on to its caller: no token, the locked flag and a text for
    // the user, rather than falling back to the file or to memory.
    keeper.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20'000));
    EXPECT_TRUE(outcome->token.isEmpty()) << "no token while the keyring is locked";
    EXPECT_TRUE(outcome->locked);
    EXPECT_EQ(outcome->problem.toStdString(), "Your keyring is locked \u2014 unlock it to use the MCP token");
    EXPECT_FALSE(std::filesystem::exists(file.file())) << "no new token in the file";
    EXPECT_EQ(prompts(), 0) << "nothing asked for the keyring's password";

    ASSERT_TRUE(keyring()->unlock(login));
    // The announcement arrives asynchronously after the unlock call has returned, so it is waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return announcements > 0; }, 20'000)) << "the unlock is announced";
    const auto found = readOf(secrets);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->status, Status::found);
    EXPECT_EQ(found->secret, kept) << "the token kept before the lock, untouched";
}

// Tests with a keyring of their own (with a login keyring or none), and the
// preferences, the token file and the secret service store the keeper uses.
class OwnKeyringTest : public testing::Test {
protected:
    // The keyring starts in the initializer list, not in SetUp, because the members declared after
    // it already need its bus.
    explicit OwnKeyringTest(bool withLoginKeyring) : skip(keyring.start(withLoginKeyring)) { }
    void SetUp() override
    {
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }

    // The order of declaration matters: keyring is built first, initializing skip starts it, and
    // only then does secrets take the bus connection and address.
    Keyring keyring;
    std::string skip; // why the keyring does not run; empty when it does
    QTemporaryDir dir;
    Preferences preferences{ std::filesystem::path(dir.path().toStdString()) / "preferences.json" };
    SecretFileStore file{ std::filesystem::path(dir.path().toStdString()) / "mcp-token" };
    // A fixed service name is enough here, since each test has a bus and a keyring to itself.
    SecretServiceStore secrets{ QStringLiteral("halvex.mcp"), QStringLiteral("mcpToken"), keyring.bus.connection(),
        keyring.bus.address };
};

class SecretServiceKeyringRemoved : public OwnKeyringTest {
protected:
    // GoogleTest creates fixtures without arguments, so a small class for each case passes the
    // choice of keyring on.
    SecretServiceKeyringRemoved() : OwnKeyringTest(true) { }
};

class SecretServiceWithoutKeyring : public OwnKeyringTest {
protected:
    SecretServiceWithoutKeyring() : OwnKeyringTest(false) { }
};

// The keyring that holds the token is removed while Orvane runs: that is
// announced, the token is no longer found, and the keeper moves it to the file.
TEST_F(SecretServiceKeyringRemoved, IsAnnouncedAndTheTokenGoesToTheFile)
{
    const QString token = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");
    ASSERT_TRUE(writeOf(secrets, token).value().ok);
    MCPTokenKeeper keeper(secrets, file, preferences);
    std::optional<MCPTokenKeeper::Outcome> loaded;
    keeper.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { loaded = o; });
    ASSERT_TRUE(test::waitUntil([&] { return loaded.has_value(); }, 20'000));
    // Establishes the starting point: the later move to the file means something only if the token
    // was in the service before.
    ASSERT_EQ(loaded->storage, MCPTokenKeeper::Storage::secretService);
    int announcements = 0;
    secrets.watch([&] { ++announcements; });

    const QString login = keyring.defaultCollection();
    ASSERT_FALSE(login.isEmpty());
    // Delete is called on the keyring's own object path, so callService, which addresses the
    // service object, does not fit.
    QDBusMessage remove = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), login,
        QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete"));
    ASSERT_EQ(keyring.bus.connection().call(remove, QDBus::Block, 20'000).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(test::waitUntil([&] { return announcements > 0; }, 20'000)) << "the removal is announced";
    const auto gone = readOf(secrets);
    ASSERT_TRUE(gone.has_value());
    // With its keyring gone the item counts as missing, not as locked or failed, and that lets the
    // keeper store the token elsewhere.
    EXPECT_EQ(gone->status, SecretStore::ReadStatus::notFound) << gone->error.toStdString();

    std::optional<MCPTokenKeeper::Outcome> moved;
    // The token is handed in, since the service can no longer supply it; the same value must then
    // turn up in the file.
    keeper.recheck(token, [&](MCPTokenKeeper::Outcome o) { moved = o; });
    ASSERT_TRUE(test::waitUntil([&] { return moved.has_value(); }, 20'000));
    EXPECT_EQ(moved->storage, MCPTokenKeeper::Storage::file);
    EXPECT_EQ(readOf(file).value().secret, token);
    // Counted from zero, as this keyring has served no other test.
    EXPECT_EQ(keyring.prompts.requests, 0);
}

// A desktop where the keyring daemon runs but holds no login keyring: making
// one would bring up "Choose password for new keyring".
TEST_F(SecretServiceWithoutKeyring, StartingNeverAsksForAPasswordAndTheUsersActionMay)
{

    // Two starts in a row: the first must leave nothing behind that makes the second one ask. Each
    // has its own keeper, and the token stays in memory, so it is not written in the clear either.
    for (int start = 0; start < 2; ++start) {
        std::optional<MCPTokenKeeper::Outcome> outcome;
        MCPTokenKeeper keeper(secrets, file, preferences);
        keeper.load(Prompting::never, [&](MCPTokenKeeper::Outcome o) { outcome = o; });
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20'000));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(outcome->token).hasMatch());
        EXPECT_EQ(outcome->storage, MCPTokenKeeper::Storage::memory);
        EXPECT_FALSE(outcome->storageNote.isEmpty());
        EXPECT_EQ(keyring.prompts.requests, 0) << "start " << start << " asked for a password";
        EXPECT_FALSE(std::filesystem::exists(file.file()));
    }

    // Storing for something the user did may ask; the dialog is cancelled here,
    // so the token goes to the private file and says why.
    std::optional<MCPTokenKeeper::Outcome> stored;
    MCPTokenKeeper keeper(secrets, file, preferences);
    keeper.store(QStringLiteral("00112233445566778899aabbccddeeff0011223344556677"), Prompting::allowed,
        [&](MCPTokenKeeper::Outcome o) { stored = o; });
    // Allows more time than the loads, because the dialog request and its refusal come before the
    // token is written to the file.
    ASSERT_TRUE(test::waitUntil([&] { return stored.has_value(); }, 30'000));
    // Asks for at least one request, not an exact number, since how often the keyring tries is up
    // to the daemon.
    EXPECT_GT(keyring.prompts.requests, 0);
    EXPECT_EQ(stored->storage, MCPTokenKeeper::Storage::file);
    EXPECT_TRUE(stored->storageNote.contains(QStringLiteral("keyring"))) << stored->storageNote.toStdString();
    EXPECT_EQ(readOf(file).value().secret.toStdString(), "00112233445566778899aabbccddeeff0011223344556677");
}

TEST(SecretServiceStore, ABusThatCanStartNoSecretServiceMeansNoService)
{
    if (!test::haveProgram("dbus-daemon"))
        GTEST_SKIP() << "dbus-daemon is not installed";
    // A session bus with no service folders: nothing can be started on demand.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The configuration names no service folders, not even the standard ones. With those, the bus
    // could start an installed keyring on demand and the store would find a service.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out the buffered text before the bus daemon reads the file.
    file.close();
    test::SessionBus bus;
    if (!bus.start(config))
        GTEST_SKIP() << "no private session bus";

    SecretServiceStore store(QStringLiteral("halvex.mcp"), QStringLiteral("mcpToken"), bus.connection(), bus.address);
    EXPECT_FALSE(store.serviceAvailable());
    const auto answer = readOf(store);
    ASSERT_TRUE(answer.has_value());
    // No service is reported apart from notFound, so a caller can tell a desktop without a keyring
    // from a keyring without the item.
    EXPECT_EQ(answer->status, Status::noService);
}

TEST(SecretFileStore, KeepsTheSecretReadableOnlyByTheUser)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "Orvane";
    SecretFileStore store(folder / "mcp-token");
    // Not even the folder exists yet, and that still counts as nothing stored rather than as a
    // failure.
    EXPECT_EQ(readOf(store).value().status, Status::notFound);

    ASSERT_TRUE(writeOf(store, QStringLiteral("abc")).value().ok);
    // The modes must not depend on the umask: with the common 022, a plain create would give 0755
    // for the folder and 0644 for the file.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.file()), 0600u);
    const auto found = readOf(store);
    EXPECT_EQ(found.value().status, Status::found);
    EXPECT_EQ(found.value().secret.toStdString(), "abc");

    // A file someone widened is narrowed before a new secret goes in.
    ::chmod(store.file().c_str(), 0644);
    ASSERT_TRUE(writeOf(store, QStringLiteral("def")).value().ok);
    EXPECT_EQ(modeOf(store.file()), 0600u);

    ASSERT_TRUE(removeOf(store).value().ok);
    EXPECT_FALSE(std::filesystem::exists(store.file()));
    // Removing twice succeeds, as it does with the secret service store.
    EXPECT_TRUE(removeOf(store).value().ok);

    // Something that cannot be read as the file is a failure, not "not found".
    std::filesystem::create_directories(store.file());
    // A folder now stands at the file's path. Reporting notFound would invite a caller to make a
    // new secret in place of one it merely could not read.
    const auto unreadable = readOf(store);
    EXPECT_EQ(unreadable.value().status, Status::failed);
    EXPECT_FALSE(unreadable.value().error.isEmpty());
}

TEST(SecretFileStore, ASymbolicLinkIsNeitherFollowedNorReplacedAndOnlyASmallFileIsRead)
{
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    const std::filesystem::path elsewhere = root / "elsewhere";
    // Has the form of a real token, so the read below must fail because of the link and not
    // because of the content.
    const std::string theirs = "0123456789abcdef0123456789abcdef0123456789abcdef\n";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the mode is changed.
    std::ofstream(elsewhere) << theirs;
    ::chmod(elsewhere.c_str(), 0644);
    std::filesystem::create_directories(root / "Orvane");
    SecretFileStore store(root / "Orvane" / "mcp-token");
    std::filesystem::create_symlink(elsewhere, store.file());

    const auto read = readOf(store);
    EXPECT_EQ(read.value().status, Status::failed);
    EXPECT_TRUE(read.value().secret.isEmpty()) << "the link's target is not taken as the secret";
    EXPECT_TRUE(read.value().error.contains(QStringLiteral("symbolic link"))) << read.value().error.toStdString();
    // chmod follows links, so narrowing the mode before checking for a link would turn the
    // target's 0644 into 0600.
    EXPECT_EQ(modeOf(elsewhere), 0644u) << "the target's mode is left alone";

    const auto written = writeOf(store, QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa9988"));
    EXPECT_FALSE(written.value().ok);
    // The link itself must survive too: a refused write neither deletes it nor puts a regular file
    // in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(store.file()));
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs) << "nothing written through the link";

    // Removes the link and not its target, so the next line creates a regular file at the store's
    // path.
    std::filesystem::remove(store.file());
    // One byte over the limit is enough to be refused, and the secret stays empty instead of
    // holding the first maxBytes bytes.
    std::ofstream(store.file()) << std::string(SecretFileStore::maxBytes + 1, 'a');
    const auto large = readOf(store);
    EXPECT_EQ(large.value().status, Status::failed);
    EXPECT_TRUE(large.value().secret.isEmpty());
}
