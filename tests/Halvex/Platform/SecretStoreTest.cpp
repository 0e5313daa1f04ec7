/*
 * Tests the two places a secret can be kept, the desktop's secret service and a file of the user's
 * own, and the MCPTokenKeeper that works on top of them. The stores answer through callbacks,
 * which readOf, writeOf and removeOf turn into return values by waiting. The tests of the service
 * share one private bus and keyring daemon, started before the first of them and stopped after the
 * whole run. If either cannot be had, those tests are skipped and do not fail.
 */
#include "Halvex/Platform/SecretStore.h"

#include "Halvex/Platform/DesktopSession.h"
#include "Halvex/Services/Mcp/MCPTokenKeeper.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/ScopedEnvironment.h"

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

// The mask also keeps the set-id and sticky bits, so a comparison with 0600 fails if one of them
// is set. A path that does not exist gives 0, as st starts zeroed.
mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st { };
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Empty if no answer came within twenty seconds. Tests that call value() on the result then get an
// exception, which GoogleTest reports as a failure.
std::optional<SecretStore::ReadResult> readOf(SecretStore& store)
{
    std::optional<SecretStore::ReadResult> answer;
    store.read([&](SecretStore::ReadResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

std::optional<SecretStore::WriteResult> writeOf(SecretStore& store, const QString& secret)
{
    std::optional<SecretStore::WriteResult> answer;
    store.write(secret, [&](SecretStore::WriteResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

// Removal reports with the same result type as writing, so ok and its error are read alike.
std::optional<SecretStore::WriteResult> removeOf(SecretStore& store)
{
    std::optional<SecretStore::WriteResult> answer;
    store.remove([&](SecretStore::WriteResult result) { answer = std::move(result); });
    test::waitUntil([&] { return answer.has_value(); }, 20'000);
    return answer;
}

// gnome-keyring's secret service, unlocked, on a private session bus that this
// process uses as its session bus; started once for the suite, ended by its id.
class SecretServiceTest : public testing::Test {
protected:
    // A step that does not work only records its reason and returns. SetUp() then skips each test
    // with that reason, so the later steps can rely on the earlier ones.
    static void SetUpTestSuite()
    {
        for (const char* program : { "dbus-daemon", "gnome-keyring-daemon" }) {
            if (!test::haveProgram(program)) {
                skipReason() = std::string(program) + " is not installed";
                return;
            }
        }
        home() = std::make_unique<QTemporaryDir>();
        bus() = std::make_unique<test::SessionBus>();
        if (!bus()->start()) {
            skipReason() = "no private session bus";
            return;
        }
        QProcessEnvironment env = bus()->environment();
        const QString root = home()->path();
        // The home and XDG folders lead into the temporary folder, so the daemon neither reads nor
        // changes the user's own keyrings.
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
        keyring() = std::make_unique<test::Child>();
        if (!keyring()->start(QStringLiteral("gnome-keyring-daemon"),
                { QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets") },
                env)) {
            skipReason() = "gnome-keyring-daemon did not start";
            return;
        }
        keyring()->process.write("test password");
        // With --unlock the daemon reads the password from its standard input up to the end, so it
        // would go on waiting if the channel stayed open.
        keyring()->process.closeWriteChannel();
        QDBusConnection connection = bus()->connection();
        // A started process is not yet a ready service; the tests can begin only once its name is
        // on the bus.
        if (!test::waitUntil([&] {
                return connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
            })) {
            skipReason() = "the secret service did not appear on the bus";
            return;
        }
        // QtKeychain talks to the session bus named by the environment.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus()->address.toUtf8().constData(), 1);
    }

    // Ended only after the last test: the secret service's client library
    // ends the whole process (SIGTERM) when its session bus goes away while
    // the event loop still turns.
    static void stop()
    {
        // The order matters: the daemon goes while its bus still runs, and the folder it keeps its
        // files in goes last.
        keyring().reset();
        bus().reset();
        home().reset();
    }

    void SetUp() override
    {
        if (!skipReason().empty())
            GTEST_SKIP() << skipReason();
    }

    // An item of its own for each test.
    SecretServiceStore store(const QString& account = QStringLiteral("mcpToken"))
    {
        // Two stores with the same account reach the same item within one test, which is how the
        // tests look at a secret through a fresh object.
        return SecretServiceStore(m_service, account, bus()->connection());
    }

    // This and the three functions below keep the suite's shared state in local statics, made at
    // first use. They return references, so the suite can fill them and stop() can empty them.
    static std::string& skipReason()
    {
        static std::string reason;
        return reason;
    }
    static std::unique_ptr<QTemporaryDir>& home()
    {
        static std::unique_ptr<QTemporaryDir> dir;
        return dir;
    }
    static std::unique_ptr<test::SessionBus>& bus()
    {
        static std::unique_ptr<test::SessionBus> b;
        return b;
    }
    static std::unique_ptr<test::Child>& keyring()
    {
        static std::unique_ptr<test::Child> k;
        return k;
    }

    // GoogleTest builds a new fixture object for each test, so each gets a new name and finds the
    // keyring empty under it, whatever other tests left behind.
    QString m_service = QStringLiteral("halvex.mcp.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // stop() is protected, and the environment below calls it from outside the fixture.
    friend class SecretServiceEnd;
};

// A global environment is torn down after the tests of all suites, whereas the fixture's own suite
// teardown would come while later suites still turn the event loop.
class SecretServiceEnd final : public testing::Environment {
public:
    // Also right when the suite never started or gave up halfway, since resetting an empty pointer
    // does nothing.
    void TearDown() override { SecretServiceTest::stop(); }
};

// Registered while the program's globals are initialised, which is before the tests run.
// GoogleTest takes ownership of the object, so it is not deleted here; the pointer exists only to
// make the call happen.
[[maybe_unused]] testing::Environment* const secretServiceEnd = testing::AddGlobalTestEnvironment(new SecretServiceEnd);

} // namespace

TEST_F(SecretServiceTest, KeepsReplacesAndForgetsASecret)
{
    SecretServiceStore first = store();
    const auto missing = readOf(first);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, Status::notFound) << missing->error.toStdString();

    ASSERT_TRUE(writeOf(first, QStringLiteral("first secret")).value().ok);
    // Writing again replaces the secret; the read below must give the second one.
    ASSERT_TRUE(writeOf(first, QStringLiteral("second secret")).value().ok);
    // A separate object for the same item, so the secret must come from the service and not from
    // the memory of the first store.
    SecretServiceStore again = store();
    const auto found = readOf(again);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->status, Status::found);
    EXPECT_EQ(found->secret.toStdString(), "second secret");
    // Same service name but another account: the secret must not be visible there.
    SecretServiceStore other = store(QStringLiteral("other"));
    EXPECT_EQ(readOf(other).value().status, Status::notFound);

    ASSERT_TRUE(removeOf(again).value().ok);
    // Removed through one object and gone for the other as well.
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
    firstStart.load([&](MCPTokenKeeper::Outcome o) { first = o; });
    ASSERT_TRUE(test::waitUntil([&] { return first.has_value(); }, 20'000));
    // 48 hexadecimal digits, which is 24 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(first->token).hasMatch());
    EXPECT_EQ(first->storage, MCPTokenKeeper::Storage::secretService);
    EXPECT_FALSE(std::filesystem::exists(file.file())) << "never in the clear while a secret service runs";

    std::optional<MCPTokenKeeper::Outcome> second;
    // A new keeper on the same stores plays the next start of the program. It must find the token
    // and not make another.
    MCPTokenKeeper secondStart(secrets, file, preferences);
    secondStart.load([&](MCPTokenKeeper::Outcome o) { second = o; });
    ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }, 20'000));
    EXPECT_EQ(second->token, first->token);
}

TEST_F(SecretServiceTest, EarlierPreferenceMovesIntoTheSecretService)
{
    QTemporaryDir dir;
    Preferences preferences(std::filesystem::path(dir.path().toStdString()) / "preferences.json");
    // Puts a token where the keeper also looks, before the service holds anything.
    preferences.setString(MCPTokenKeeper::preferenceKey, QStringLiteral("earlier-token"));
    SecretFileStore file(std::filesystem::path(dir.path().toStdString()) / "mcp-token");
    SecretServiceStore secrets = store();

    std::optional<MCPTokenKeeper::Outcome> outcome;
    MCPTokenKeeper keeper(secrets, file, preferences);
    keeper.load([&](MCPTokenKeeper::Outcome o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 20'000));
    EXPECT_EQ(outcome->token.toStdString(), "earlier-token");
    // Moved and not copied: the token leaves the preferences, and the next check reads it from the
    // service itself.
    EXPECT_FALSE(preferences.contains(MCPTokenKeeper::preferenceKey));
    EXPECT_EQ(readOf(secrets).value().secret.toStdString(), "earlier-token");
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
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // The daemon reads this file by its path, so what is still buffered must be written out before
    // the bus starts.
    file.close();
    test::SessionBus bus;
    if (!bus.start(config))
        GTEST_SKIP() << "no private session bus";

    SecretServiceStore store(QStringLiteral("halvex.mcp"), QStringLiteral("mcpToken"), bus.connection());
    EXPECT_FALSE(store.serviceAvailable());
    const auto answer = readOf(store);
    ASSERT_TRUE(answer.has_value());
    // Not the same answer as notFound, which means that a store was reached and holds no such
    // secret.
    EXPECT_EQ(answer->status, Status::noService);
}

TEST(SecretFileStore, KeepsTheSecretReadableOnlyByTheUser)
{
    QTemporaryDir dir;
    // The folder does not exist yet. Reading copes with that and says notFound, and the first
    // write has to create it.
    const std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "Orvane";
    SecretFileStore store(folder / "mcp-token");
    EXPECT_EQ(readOf(store).value().status, Status::notFound);

    ASSERT_TRUE(writeOf(store, QStringLiteral("abc")).value().ok);
    // Both modes are checked: the folder may be entered and the file read by the user alone.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.file()), 0600u);
    const auto found = readOf(store);
    EXPECT_EQ(found.value().status, Status::found);
    EXPECT_EQ(found.value().secret.toStdString(), "abc");

    // A file someone widened is narrowed before a new secret goes in.
    ::chmod(store.file().c_str(), 0644);
    ASSERT_TRUE(writeOf(store, QStringLiteral("def")).value().ok);
    // The write took the mode from 0644 back to 0600, so it does not simply keep the mode of a
    // file that is already there.
    EXPECT_EQ(modeOf(store.file()), 0600u);

    ASSERT_TRUE(removeOf(store).value().ok);
    EXPECT_FALSE(std::filesystem::exists(store.file()));
    // The file is already gone; as with the secret service, removing nothing counts as success.
    EXPECT_TRUE(removeOf(store).value().ok);

    // Something that cannot be read as the file is a failure, not "not found".
    std::filesystem::create_directories(store.file());
    // A folder now stands at the file's path. It exists but cannot be read as a secret, so the
    // answer must be failed, with a text that says why.
    const auto unreadable = readOf(store);
    EXPECT_EQ(unreadable.value().status, Status::failed);
    EXPECT_FALSE(unreadable.value().error.isEmpty());
}
