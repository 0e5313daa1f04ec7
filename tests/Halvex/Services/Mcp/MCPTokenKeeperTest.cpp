#include "Halvex/Services/Mcp/MCPTokenKeeper.h"
#include "Halvex/Services/AppStore.h"
#include "Halvex/Services/Mcp/MCPService.h"
#include "Halvex/Services/Mcp/ServiceFixture.h"
#include "HalvexCore/Foundation/Preferences.h"
#include "support/TempDir.h"
#include "support/fakes/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace halvex;
using namespace halvex::test;
using Status = SecretStore::ReadStatus;
using Storage = MCPTokenKeeper::Storage;

namespace {

const QString fromSecrets = QStringLiteral("5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5");
const QString fromFile = QStringLiteral("f11ef11ef11ef11ef11ef11ef11ef11ef11ef11ef11ef11e");
const QString fromPreference = QStringLiteral("9ef09ef09ef09ef09ef09ef09ef09ef09ef09ef09ef09ef0");
const QString made = QStringLiteral("<made>");

struct Case {
    const char* what;
    // What each place holds or answers.
    std::optional<QString> secret;
    std::optional<Status> secretsFailure;
    std::optional<QString> file;
    std::optional<Status> fileFailure;
    std::optional<QString> preference;
    bool secretWritesFail = false;
    // What comes out.
    QString token; // `made`: a new token; empty: none
    Storage storage;
    bool error;
    std::optional<QString> secretAfter;
    std::optional<QString> fileAfter;
    bool preferenceKept;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class TokenLifecycle : public testing::TestWithParam<Case> { };

} // namespace

TEST_P(TokenLifecycle, FindsMovesOrMakesTheToken)
{
    const Case& c = GetParam();
    TempHome home;
    Preferences preferences(home.path() / "preferences.json");
    FakeSecretStore secrets;
    FakeSecretStore file;
    secrets.secret = c.secret;
    secrets.readFailure = c.secretsFailure;
    secrets.writesFail = c.secretWritesFail;
    file.secret = c.file;
    file.readFailure = c.fileFailure;
    if (c.preference)
        preferences.setString(MCPTokenKeeper::preferenceKey, *c.preference);

    MCPTokenKeeper keeper(secrets, file, preferences);
    std::optional<MCPTokenKeeper::Outcome> outcome;
    keeper.load([&](MCPTokenKeeper::Outcome o) { outcome = std::move(o); });
    ASSERT_TRUE(outcome.has_value());

    if (c.token == made) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(outcome->token).hasMatch())
            << outcome->token.toStdString();
    } else {
        EXPECT_EQ(outcome->token, c.token);
    }
    EXPECT_EQ(outcome->storage, c.storage);
    EXPECT_EQ(!outcome->error.isEmpty(), c.error) << outcome->error.toStdString();
    const auto expected = [&](const std::optional<QString>& value) {
        return value == made ? std::optional<QString>(outcome->token) : value;
    };
    EXPECT_EQ(secrets.secret, expected(c.secretAfter));
    EXPECT_EQ(file.secret, expected(c.fileAfter));
    EXPECT_EQ(preferences.contains(MCPTokenKeeper::preferenceKey), c.preferenceKept);
    if (c.error) {
        EXPECT_TRUE(secrets.writes.empty()) << "nothing is made or moved while a store cannot be read";
        EXPECT_TRUE(file.writes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TokenLifecycle,
    testing::Values(
        Case{ "kept in the secret service; leftovers are removed", fromSecrets, {}, fromFile, {}, fromPreference, false,
            fromSecrets, Storage::secretService, false, fromSecrets, std::nullopt, false },
        Case{ "an earlier version's preference moves in", {}, {}, {}, {}, fromPreference, false, fromPreference,
            Storage::secretService, false, fromPreference, std::nullopt, false },
        Case{ "a file from a run without a secret service moves in", {}, {}, fromFile, {}, {}, false, fromFile,
            Storage::secretService, false, fromFile, std::nullopt, false },
        Case{ "first launch makes one", {}, {}, {}, {}, {}, false, made, Storage::secretService, false, made,
            std::nullopt, false },
        Case{ "no secret service: the file keeps it", {}, Status::noService, fromFile, {}, fromPreference, false,
            fromFile, Storage::file, false, std::nullopt, fromFile, false },
        Case{ "no secret service: the preference moves to the file", {}, Status::noService, {}, {}, fromPreference,
            false, fromPreference, Storage::file, false, std::nullopt, fromPreference, false },
        Case{ "no secret service: first launch makes one in the file", {}, Status::noService, {}, {}, {}, false, made,
            Storage::file, false, std::nullopt, made, false },
        Case{ "a locked secret service makes nothing", fromSecrets, Status::failed, {}, {}, fromPreference, false,
            QString(), Storage::none, true, fromSecrets, std::nullopt, true },
        Case{ "an unreadable file makes nothing", {}, {}, fromFile, Status::failed, {}, false, QString(), Storage::none,
            true, std::nullopt, fromFile, false },
        Case{ "no secret service and an unreadable file makes nothing", {}, Status::noService, fromFile, Status::failed,
            fromPreference, false, QString(), Storage::none, true, std::nullopt, fromFile, true },
        Case{ "a refused write leaves the preference in place", {}, {}, {}, {}, fromPreference, true, fromPreference,
            Storage::none, false, std::nullopt, std::nullopt, true },
        Case{ "a refused write puts a new token in the file", {}, {}, {}, {}, {}, true, made, Storage::file, false,
            std::nullopt, made, false }));

namespace {

// The service over fakes that start out empty.
class TokenInService : public ServiceFixture {
protected:
    TokenInService() { secrets.secret.reset(); }

    std::unique_ptr<MCPService> make() { return makeService(); }
};

} // namespace

TEST_F(TokenInService, ServerWaitsForATokenThatCannotBeRead)
{
    secrets.secret = fromSecrets;
    secrets.readFailure = Status::failed;
    const auto mcp = make();
    EXPECT_FALSE(mcp->running());
    EXPECT_EQ(mcp->token(), QString());
    EXPECT_EQ(mcp->lastError().toStdString(),
        "Can\u2019t read the token from the secret service (The keyring is locked). The server starts once it can.");
    EXPECT_TRUE(secrets.writes.empty());
    EXPECT_EQ(roundTrip(port, "GET /mcp HTTP/1.1\r\n\r\n").status, 0) << "nobody listens";

    // Unlocked later: switching the server on again reads it and serves.
    secrets.readFailure.reset();
    const int readsBefore = secrets.reads;
    mcp->setEnabled(false);
    mcp->setEnabled(true);
    EXPECT_TRUE(mcp->running());
    EXPECT_EQ(mcp->token(), fromSecrets);
    EXPECT_EQ(mcp->lastError(), QString());
    EXPECT_EQ(secrets.reads, readsBefore + 1);
    EXPECT_TRUE(secrets.writes.empty());
}

TEST_F(TokenInService, StartsOnceTheAnswerArrives)
{
    secrets.secret = fromSecrets;
    secrets.deferAnswers = true;
    const auto mcp = make();
    EXPECT_FALSE(mcp->running());
    EXPECT_EQ(mcp->lastError(), QString()) << "still starting";
    secrets.release();
    EXPECT_TRUE(mcp->running());
    EXPECT_EQ(mcp->token(), fromSecrets);
    EXPECT_EQ(mcp->tokenStorage(), Storage::secretService);
}

TEST_F(TokenInService, ANewTokenWinsOverAnAnswerStillOnItsWay)
{
    secrets.secret = fromSecrets;
    secrets.deferAnswers = true;
    const auto mcp = make();
    mcp->regenerateToken();
    const QString fresh = mcp->token();
    EXPECT_TRUE(mcp->running());
    secrets.release();
    EXPECT_EQ(mcp->token(), fresh);
    EXPECT_EQ(secrets.secret, fresh);
}

TEST_F(TokenInService, TheTokenAppearsInNoMessageAndNoErrorText)
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });

    secrets.secret = fromSecrets;
    auto mcp = make();
    QTcpServer blocker;
    mcp->setEnabled(false);
    ASSERT_TRUE(blocker.listen(QHostAddress(QHostAddress::LocalHost), port));
    mcp->setEnabled(true);
    const QString portError = mcp->lastError();
    blocker.close();
    mcp->setEnabled(false);
    mcp->setEnabled(true);
    const std::string good = fromSecrets.toStdString();
    for (const std::string& bearer : { good, good + "x", std::string("wrong") })
        roundTrip(
            port, post(port, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})", bearer));
    secrets.readFailure = Status::failed;
    secrets.failureText = QStringLiteral("refused");
    mcp.reset();
    mcp = make();
    const QString readError = mcp->lastError();

    qInstallMessageHandler(previous);
    EXPECT_FALSE(portError.isEmpty());
    EXPECT_FALSE(readError.isEmpty());
    for (const QString& text : QStringList{ portError, readError } + messages)
        EXPECT_FALSE(text.contains(fromSecrets)) << text.toStdString();
}
