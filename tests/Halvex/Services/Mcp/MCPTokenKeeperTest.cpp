/*
 * Checks where the MCP token comes from at start-up, where it ends up, and when requests are
 * refused for want of one. A table of cases drives the keeper alone: each case fills two fake
 * stores and a preferences file, loads once, then compares both the outcome and what the stores
 * hold afterwards. The later tests build the whole service over the same kind of fakes and follow
 * it through switching on and off, keyring announcements and late answers. Two of them also send
 * HTTP requests to see whether a token is accepted. The fakes have to be set up before the keeper
 * loads or the service is built, because reading starts there.
 */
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

// The three sample tokens differ so that a result shows which place it was taken from. Each has
// the form a token needs, 48 lower-case hex digits; case matters, as a row below uses
// fromSecrets.toUpper() as a value that is no token.
const QString fromSecrets = QStringLiteral("5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec5e5ec");
const QString fromFile = QStringLiteral("f11ef11ef11ef11ef11ef11ef11ef11ef11ef11ef11ef11e");
const QString fromPreference = QStringLiteral("9ef09ef09ef09ef09ef09ef09ef09ef09ef09ef09ef09ef0");
// Marks a value that can't be known beforehand. It isn't hex, so it can't be mistaken for a
// generated token.
const QString made = QStringLiteral("<made>");

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default; anywhere else it would shift the values of every row.
struct Case {
    const char* what;
    // What each place holds or answers.
    std::optional<QString> secret;
    // When set, a read answers with this status although the store may still hold a secret. That
    // lets a row check that an unreadable token is left untouched.
    std::optional<Status> secretsFailure;
    std::optional<QString> file;
    std::optional<Status> fileFailure;
    std::optional<QString> preference;
    bool secretWritesFail = false;
    // What comes out.
    QString token; // `made`: a new token; empty: none
    Storage storage;
    // Whether a problem text is expected. A refused write alone does not count: the token is still
    // served and the row has false here.
    bool error;
    // Contents after loading: `made` stands for whatever token the outcome carries, nullopt for an
    // empty store.
    std::optional<QString> secretAfter;
    std::optional<QString> fileAfter;
    bool preferenceKept;
    // The keyring would ask for a password to keep anything.
    bool secretWritesNeedPrompt = false;
    // True for Status::locked but not for Status::failed, which is an error without being reported
    // as locked.
    bool locked = false;
};

// GoogleTest finds this through the namespace of Case and prints the row's description instead of
// its raw bytes.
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
    // Declared after the temporary home, so it is destroyed before the directory it writes to.
    Preferences preferences(home.path() / "preferences.json");
    FakeSecretStore secrets;
    FakeSecretStore file;
    secrets.secret = c.secret;
    secrets.readFailure = c.secretsFailure;
    secrets.writesFail = c.secretWritesFail;
    secrets.writesNeedPrompt = c.secretWritesNeedPrompt;
    file.secret = c.file;
    file.readFailure = c.fileFailure;
    if (c.preference)
        preferences.setString(MCPTokenKeeper::preferenceKey, *c.preference);

    // Both stores have the same type, so swapping the first two arguments would compile and
    // silently exchange the keyring and the file.
    MCPTokenKeeper keeper(secrets, file, preferences);
    std::optional<MCPTokenKeeper::Outcome> outcome;
    keeper.load(SecretStore::Prompting::never, [&](MCPTokenKeeper::Outcome o) { outcome = std::move(o); });
    // The fakes answer before load() returns. Without this stop, a missing answer would lead to
    // dereferencing an empty optional below.
    ASSERT_TRUE(outcome.has_value());

    if (c.token == made) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(outcome->token).hasMatch())
            << outcome->token.toStdString();
    } else {
        EXPECT_EQ(outcome->token, c.token);
    }
    EXPECT_EQ(outcome->storage, c.storage);
    EXPECT_EQ(!outcome->problem.isEmpty(), c.error) << outcome->problem.toStdString();
    EXPECT_EQ(outcome->locked, c.locked);
    // Token and storage note must be both empty or both filled, even when the storage is none
    // because a write was refused.
    EXPECT_EQ(outcome->storageNote.isEmpty(), outcome->token.isEmpty()) << "a token always says where it is kept";
    for (const SecretStore::Prompting prompting : secrets.readPrompts)
        EXPECT_EQ(prompting, SecretStore::Prompting::never) << "start-up never asks for a password";
    for (const SecretStore::Prompting prompting : secrets.writePrompts)
        EXPECT_EQ(prompting, SecretStore::Prompting::never) << "start-up never asks for a password";
    // Turns a table entry into the real expectation. For `made` it gives the token just handed
    // out, which proves that the stored token is the served one; nullopt compares unequal to
    // `made` and passes through unchanged.
    const auto expected = [&](const std::optional<QString>& value) {
        return value == made ? std::optional<QString>(outcome->token) : value;
    };
    EXPECT_EQ(secrets.secret, expected(c.secretAfter));
    EXPECT_EQ(file.secret, expected(c.fileAfter));
    EXPECT_EQ(preferences.contains(MCPTokenKeeper::preferenceKey), c.preferenceKept);
    if (c.error) {
        // The fake records attempts as well as successes, so an empty list means that no write was
        // even tried.
        EXPECT_TRUE(secrets.writes.empty()) << "nothing is made or moved while a store cannot be read";
        EXPECT_TRUE(file.writes.empty());
    }
}

// The rows pin down an order of keyring, file, preference. With noService and both others filled,
// the file's token is served and the preference removed. A token found lower down moves up if the
// write works: fromFile alone ends in the keyring with the file emptied, but stays in the file
// when the keyring would ask. A new token falls back differently: to the file after a refused
// write, to memory when a prompt would be needed. An empty place lets the search go on, while an
// unreadable or malformed one stops it with an error.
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
            std::nullopt, made, false },
        Case{ "a locked keyring is not an absent token", fromSecrets, Status::locked, fromFile, {}, fromPreference,
            false, QString(), Storage::none, true, fromSecrets, fromFile, true, false, true },
        Case{ "a keyring item that is no token is neither served nor replaced", QStringLiteral("x"), {}, {}, {}, {},
            false, QString(), Storage::none, true, QStringLiteral("x"), std::nullopt, false },
        Case{ "a token file that is no token is neither served nor moved", {}, {}, QStringLiteral("x"), {}, {}, false,
            QString(), Storage::none, true, std::nullopt, QStringLiteral("x"), false },
        Case{ "no secret service: a token file that is no token is not served", {}, Status::noService,
            fromSecrets.toUpper(), {}, {}, false, QString(), Storage::none, true, std::nullopt, fromSecrets.toUpper(),
            false },
        Case{ "an earlier preference that is no token is not served", {}, {}, {}, {}, QStringLiteral("earlier"), false,
            QString(), Storage::none, true, std::nullopt, std::nullopt, true },
        Case{ "a keyring that would ask keeps a new token in memory", {}, {}, {}, {}, {}, false, made, Storage::memory,
            false, std::nullopt, std::nullopt, false, true },
        Case{ "a keyring that would ask leaves the file's token in the file", {}, {}, fromFile, {}, {}, false, fromFile,
            Storage::file, false, std::nullopt, fromFile, false, true }));

namespace {

// The service over fakes that start out empty.
class TokenInService : public ServiceFixture {
protected:
    // Without a secret of its own, a test starts as a first launch does.
    TokenInService() { secrets.secret.reset(); }

    // The token is loaded even when enabled is false; the flag decides whether the server is
    // switched on.
    std::unique_ptr<MCPService> make(bool enabled = true) { return makeService(enabled); }
};

} // namespace

TEST_F(TokenInService, ATokenThatCannotBeReadRefusesEveryRequestUntilItCanBe)
{
    secrets.secret = fromSecrets;
    secrets.readFailure = Status::failed;
    const auto mcp = make();
    EXPECT_TRUE(mcp->running());
    EXPECT_EQ(mcp->token(), QString());
    EXPECT_EQ(mcp->tokenProblem().toStdString(),
        "Can\u2019t read the token from the secret service (The keyring is locked). Requests are refused until it "
        "can be read.");
    EXPECT_EQ(mcp->lastError(), QString()) << "the listener itself is fine";
    EXPECT_TRUE(secrets.writes.empty());
    // The request carries the very token the keyring holds, so the 401 comes from the service not
    // having read it, not from a wrong bearer.
    EXPECT_EQ(
        roundTrip(port, post(port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})", fromSecrets.toStdString())).status,
        401);

    // Readable later: switching the server on again reads it and serves.
    secrets.readFailure.reset();
    // Counted from here, the off and on below must add exactly one read: the stored token is
    // fetched anew.
    const int readsBefore = secrets.reads;
    mcp->setEnabled(false);
    mcp->setEnabled(true);
    EXPECT_TRUE(mcp->running());
    EXPECT_EQ(mcp->token(), fromSecrets);
    EXPECT_EQ(mcp->tokenProblem(), QString());
    EXPECT_EQ(secrets.reads, readsBefore + 1);
    EXPECT_TRUE(secrets.writes.empty());
}

TEST_F(TokenInService, ALockedKeyringRefusesRequestsAndItsTokenIsTakenUpOnceUnlocked)
{
    secrets.secret = fromSecrets;
    secrets.readFailure = Status::locked;
    const auto mcp = make();
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    EXPECT_TRUE(mcp->running());
    EXPECT_TRUE(mcp->token().isEmpty());
    EXPECT_TRUE(mcp->tokenLocked());
    EXPECT_EQ(mcp->tokenProblem().toStdString(), "Your keyring is locked \u2014 unlock it to use the MCP token");
    EXPECT_EQ(roundTrip(port, post(port, ping, fromSecrets.toStdString())).status, 401);
    EXPECT_TRUE(secrets.writes.empty()) << "nothing new written over the stored token";
    EXPECT_TRUE(file.writes.empty()) << "nor beside it";
    // Starting reads once, without a prompt, and does not try again by itself.
    EXPECT_EQ(secrets.readPrompts, std::vector{ SecretStore::Prompting::never });

    // The keyring announces its unlock: the stored token serves again.
    secrets.readFailure.reset();
    // The failure has to be cleared first, as the announcement makes the service read again.
    // Nobody switches the server off or on here.
    secrets.announce();
    EXPECT_EQ(mcp->token(), fromSecrets);
    EXPECT_FALSE(mcp->tokenLocked());
    EXPECT_EQ(mcp->tokenProblem(), QString());
    EXPECT_EQ(roundTrip(port, post(port, ping, fromSecrets.toStdString())).status, 200);
    EXPECT_TRUE(secrets.writes.empty());
    EXPECT_TRUE(file.writes.empty());
}

TEST_F(TokenInService, SwitchingOnMayAskToUnlockTheKeyringStartingNeverDoes)
{
    secrets.secret = fromSecrets;
    secrets.readFailure = Status::locked;
    secrets.unlocksOnPrompt = true;
    // Even a service that is switched off reads at start, without a prompt, and finds the keyring
    // locked. Switching on repeats the read with prompting allowed, which unlocks the fake.
    const auto mcp = make(false);
    EXPECT_TRUE(mcp->token().isEmpty());
    mcp->setEnabled(true);
    EXPECT_EQ(mcp->token(), fromSecrets);
    EXPECT_TRUE(mcp->running());
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(secrets.readPrompts, (std::vector{ SecretStore::Prompting::never, SecretStore::Prompting::allowed }));
    EXPECT_TRUE(secrets.writes.empty());
}

TEST_F(TokenInService, ATokenTheKeyringWouldAskForWaitsInMemoryForTheUsersAction)
{
    secrets.writesNeedPrompt = true;
    const auto mcp = make(false);
    const QString token = mcp->token();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{48}$")).match(token).hasMatch());
    EXPECT_EQ(mcp->tokenStorage(), Storage::memory);
    EXPECT_FALSE(mcp->tokenStorageNote().isEmpty());
    EXPECT_FALSE(mcp->running()) << "the server stays off";
    EXPECT_EQ(secrets.writePrompts, std::vector{ SecretStore::Prompting::never });
    EXPECT_FALSE(secrets.secret.has_value());
    EXPECT_TRUE(file.writes.empty());

    // Switching the server on is where a password dialog makes sense.
    mcp->setEnabled(true);
    // The first entry is the attempt at start, which stored nothing; the second is the one that
    // was allowed to ask.
    EXPECT_EQ(secrets.writePrompts, (std::vector{ SecretStore::Prompting::never, SecretStore::Prompting::allowed }));
    EXPECT_EQ(secrets.secret, token);
    EXPECT_EQ(mcp->token(), token);
    EXPECT_EQ(mcp->tokenStorage(), Storage::secretService);
    // The token is already in the keyring, so using it adds no third write to the two attempts
    // above.
    mcp->useToken();
    EXPECT_EQ(secrets.writes.size(), 2u) << "kept once is enough";
}

TEST_F(TokenInService, ATokenWaitingInMemoryGoesInOnceAKeyringIsThereAndACancelledDialogLeavesItInTheFile)
{
    secrets.writesNeedPrompt = true;
    auto mcp = make(false);
    const QString waiting = mcp->token();
    secrets.writesNeedPrompt = false;
    // The waiting token is offered again on the announcement, still without a prompt, and now the
    // keyring accepts it.
    secrets.announce();
    EXPECT_EQ(secrets.secret, waiting) << "a keyring made or unlocked elsewhere takes it without asking";
    EXPECT_EQ(secrets.writePrompts.back(), SecretStore::Prompting::never);
    EXPECT_EQ(mcp->tokenStorage(), Storage::secretService);

    // Emptied so that the next service makes a new token instead of finding the one just stored.
    secrets.secret.reset();
    secrets.writesNeedPrompt = true;
    secrets.writesFail = true; // the dialog is cancelled
    // Destroyed first, because a plain assignment would build the second service while the first
    // still works on the same fakes.
    mcp.reset();
    mcp = make(false);
    const QString fresh = mcp->token();
    // Here the user's action permits the dialog. As the write then fails, the token moves from
    // waiting to the file, and the note gives the refusal as the reason.
    mcp->useToken();
    EXPECT_EQ(mcp->tokenStorage(), Storage::file);
    EXPECT_EQ(file.secret, fresh);
    EXPECT_TRUE(mcp->tokenStorageNote().contains(QStringLiteral("Writing is refused")))
        << mcp->tokenStorageNote().toStdString();
}

TEST_F(TokenInService, StartsOnceTheAnswerArrives)
{
    secrets.secret = fromSecrets;
    secrets.deferAnswers = true;
    const auto mcp = make();
    EXPECT_FALSE(mcp->running());
    EXPECT_EQ(mcp->lastError(), QString()) << "still starting";
    // Until this delivers the held answer, the service is neither running nor in error.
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
    // Regenerating while the first read is outstanding starts the server at once with the new
    // token.
    mcp->regenerateToken();
    const QString fresh = mcp->token();
    EXPECT_TRUE(mcp->running());
    // The late answer carries fromSecrets. It must replace neither the token in use nor the stored
    // one.
    secrets.release();
    EXPECT_EQ(mcp->token(), fresh);
    EXPECT_EQ(secrets.secret, fresh);
}

TEST_F(TokenInService, TheTokenAppearsInNoMessageAndNoErrorText)
{
    // Static because the handler is a plain function pointer and its lambda can't capture; cleared
    // because the list outlives a repeated run of the test.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });

    secrets.secret = fromSecrets;
    auto mcp = make();
    QTcpServer blocker;
    // Switched off first to free the port, which the blocker then occupies so that switching on
    // fails with a port error.
    mcp->setEnabled(false);
    ASSERT_TRUE(blocker.listen(QHostAddress(QHostAddress::LocalHost), port));
    mcp->setEnabled(true);
    const QString portError = mcp->lastError();
    blocker.close();
    mcp->setEnabled(false);
    mcp->setEnabled(true);
    const std::string good = fromSecrets.toStdString();
    // The right token, a near miss and an unrelated word. The near miss contains the whole token,
    // so a message quoting a rejected bearer would be caught too.
    for (const std::string& bearer : { good, good + "x", std::string("wrong") })
        roundTrip(
            port, post(port, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})", bearer));
    secrets.readFailure = Status::failed;
    secrets.failureText = QStringLiteral("refused");
    // The old service has to go before the new one starts, since both use the same port.
    mcp.reset();
    mcp = make();
    const QString readError = mcp->tokenProblem();

    qInstallMessageHandler(previous);
    // Both errors must really have occurred; an empty text would pass the search below without
    // proving anything.
    EXPECT_FALSE(portError.isEmpty());
    EXPECT_FALSE(readError.isEmpty());
    for (const QString& text : QStringList{ portError, readError } + messages)
        EXPECT_FALSE(text.contains(fromSecrets)) << text.toStdString();
}
