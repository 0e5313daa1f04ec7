/*
 * Finds, creates and keeps the MCP token, trying the secret service first, then a private file,
 * then an entry left in the preferences. Loading starts with a read of the secret service, whose
 * status decides whether the token is used, moved in from an older place, made anew, or looked for
 * in the file instead. The stores answer through callbacks, so the work runs as a chain of steps
 * that hands the caller's callback along and ends by giving it an Outcome. The chains share
 * m_storage, the place that holds the token now, and m_noService, which a load sets and a later
 * store() reads. Older copies are removed only after a better place is known to hold the token.
 */
#include "Halvex/Services/Mcp/MCPTokenKeeper.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Mcp/MCPToken.h"

#include <QPointer>

namespace halvex {

namespace {

using Done = std::function<void(MCPTokenKeeper::Outcome)>;
using Storage = MCPTokenKeeper::Storage;
using Prompting = SecretStore::Prompting;

// Empty when the generator gives no token; callers then report noRandomBytes and store nothing.
std::optional<QString> newToken()
{
    const std::optional<std::string> token = MCPToken::generate();
    return token ? std::optional<QString>(QString::fromStdString(*token)) : std::nullopt;
}

bool wellFormed(const QString& token)
{
    return MCPToken::isWellFormed(token.toStdString());
}

const QString noRandomBytes = QStringLiteral("Couldn\u2019t make a token: the system\u2019s random generator failed.");
const QString lockedText = QStringLiteral("Your keyring is locked \u2014 unlock it to use the MCP token");
// Follows a sentence that names the failed read and ends in a space, so the two join into one
// message.
const QString refusedUntilRead = QStringLiteral("Requests are refused until it can be read.");
// Starts in mid-sentence because callers put the subject in front: "The token file " gives "The
// token file does not hold a token…". The subject has to end with a space.
const QString notAToken = QStringLiteral(
    "does not hold a token (48 lower-case hexadecimal digits), so it is not used and requests are refused. "
    "New token replaces it.");

// An outcome without a token: the text says why, and `locked` sets apart a keyring that only has
// to be unlocked from the other failures.
MCPTokenKeeper::Outcome problem(QString text, bool locked = false)
{
    return { {}, Storage::none, {}, std::move(text), locked };
}

// `why` is used only for `file` and `none`. For `file` an empty `why` means that no secret service
// was there, while a filled one is the keyring's own error, so passing the wrong one tells the
// user a wrong story.
QString noteFor(Storage storage, const QString& why)
{
    switch (storage) {
    case Storage::secretService:
        return QStringLiteral("The token is kept in your keyring.");
    case Storage::file:
        return why.isEmpty()
            ? QStringLiteral("No secret service is running, so the token is kept in a file only you can read.")
            : QStringLiteral("Your keyring didn\u2019t take the token (%1), so it is kept in a file only you can read.")
                  .arg(why);
    case Storage::memory:
        return QStringLiteral("Your keyring asks for a password before it can keep the token, so it is kept there "
                              "when you switch the server on, copy the token or make a new one.");
    case Storage::none:
        return QStringLiteral("The token couldn\u2019t be kept (%1), so it works only until Orvane quits.").arg(why);
    }
    return {};
}

// An outcome with a usable token. This includes Storage::none, where the token works although it
// could not be saved; the note then carries the reason, and the problem text stays empty.
MCPTokenKeeper::Outcome kept(const QString& token, Storage storage, const QString& why = {})
{
    return { token, storage, noteFor(storage, why), {}, false };
}

} // namespace

MCPTokenKeeper::MCPTokenKeeper(SecretStore& secrets, SecretStore& file, Preferences& preferences, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_file(file), m_preferences(preferences)
{
}

// An empty result has two meanings: with `problemText` untouched there is no earlier token, and
// with it set the entry is malformed. Callers must check the text before they make a new token, or
// a malformed entry would be passed over in silence.
QString MCPTokenKeeper::earlierToken(QString& problemText) const
{
    const QString earlier = m_preferences.stringValue(preferenceKey).value_or(QString());
    if (earlier.isEmpty() || wellFormed(earlier))
        return earlier;
    problemText = QStringLiteral("The token an earlier version kept in the preferences ") + notAToken;
    return {};
}

// Call this only once the token is held elsewhere, since it deletes copies. The result of removing
// the file is ignored: the token in use does not depend on it.
void MCPTokenKeeper::forgetLeftovers(bool preference, bool file)
{
    if (preference && m_preferences.contains(preferenceKey))
        m_preferences.remove(preferenceKey);
    if (file)
        m_file.remove([](SecretStore::WriteResult) {});
}

void MCPTokenKeeper::load(Prompting prompting, Done done)
{
    // The answer may come after the keeper is gone. The guarded pointer is then null and the
    // callback is dropped without being called; the other steps use the same guard.
    QPointer<MCPTokenKeeper> self(this);
    m_secrets.read(prompting, [self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (self)
            self->loadedFromSecrets(std::move(result), std::move(done));
    });
}

void MCPTokenKeeper::loadedFromSecrets(SecretStore::ReadResult result, Done done)
{
    // Recorded before any branch, because store() later uses it to decide whether to try the
    // secret service at all.
    m_noService = result.status == SecretStore::ReadStatus::noService;
    switch (result.status) {
    case SecretStore::ReadStatus::found:
        // An empty item counts as no item, so a token is moved in or made instead of being
        // reported as malformed.
        if (result.secret.isEmpty()) {
            moveOrMake(std::move(done));
            return;
        }
        // A malformed item is reported and left as it is; neither the file nor the preferences are
        // tried in its place.
        if (!wellFormed(result.secret)) {
            done(problem(QStringLiteral("The MCP token in your keyring ") + notAToken));
            return;
        }
        m_storage = Storage::secretService;
        // The secret service's token wins, so copies in the preferences and the file are dropped
        // even if they differ from it.
        forgetLeftovers(true, true);
        done(kept(result.secret, m_storage));
        return;
    case SecretStore::ReadStatus::notFound:
        moveOrMake(std::move(done));
        return;
    case SecretStore::ReadStatus::noService:
        loadFromFile(std::move(done));
        return;
    // No token is made here: the locked keyring may already hold one, and a new one would compete
    // with it.
    case SecretStore::ReadStatus::locked:
        done(problem(lockedText, true));
        return;
    case SecretStore::ReadStatus::failed:
        done(problem(QStringLiteral("Can\u2019t read the token from the secret service (%1). ").arg(result.error)
            + refusedUntilRead));
        return;
    }
}

// The secret service holds no token: take an earlier one (the file's, then the
// preference's) into it, or make one.
void MCPTokenKeeper::moveOrMake(Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.read(Prompting::never, [self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (!self)
            return;
        if (result.status == SecretStore::ReadStatus::found) {
            if (!wellFormed(result.secret)) {
                done(problem(QStringLiteral("The token file ") + notAToken));
                return;
            }
            // The file comes before the preferences: once it holds a well-formed token, the
            // preferences entry is not even read.
            self->keepInSecrets(result.secret, false, true, std::move(done));
            return;
        }
        if (result.status == SecretStore::ReadStatus::failed) {
            done(problem(QStringLiteral("Can\u2019t read the token file (%1). ").arg(result.error) + refusedUntilRead));
            return;
        }
        QString earlierProblem;
        if (const QString earlier = self->earlierToken(earlierProblem); !earlier.isEmpty()) {
            self->keepInSecrets(earlier, true, false, std::move(done));
            return;
        }
        if (!earlierProblem.isEmpty()) {
            done(problem(earlierProblem));
            return;
        }
        const std::optional<QString> token = newToken();
        if (!token) {
            done(problem(noRandomBytes));
            return;
        }
        self->keepInSecrets(*token, false, false, std::move(done));
    });
}

// The two flags say where the token came from and matter only if the write fails, when they decide
// which place still holds it. With both false the token is new and stored nowhere yet.
void MCPTokenKeeper::keepInSecrets(const QString& token, bool fromPreference, bool fromFile, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_secrets.write(token, Prompting::never,
        [self, token, fromPreference, fromFile, done = std::move(done)](SecretStore::WriteResult result) mutable {
            if (!self)
                return;
            if (result.ok) {
                self->m_storage = Storage::secretService;
                self->forgetLeftovers(true, true);
                done(kept(token, self->m_storage));
                return;
            }
            // The token serves this run all the same. Where it came from keeps it;
            // a new one goes to the file, so the next run finds it, unless the
            // keyring only wants to ask first: then it waits for the user.
            if (fromPreference) {
                self->m_storage = Storage::none;
                MCPTokenKeeper::Outcome outcome = kept(token, self->m_storage);
                // Replaces the note made by kept(), whose text for `none` says the token lasts
                // only until the program quits; here the preferences still hold it.
                outcome.storageNote = QStringLiteral("Your keyring didn\u2019t take the token (%1); it stays in the "
                                                     "preferences, where an earlier version kept it.")
                                          .arg(result.error);
                done(std::move(outcome));
            } else if (fromFile) {
                // The file already holds this token, so nothing is written. With the error
                // "denied" the note reads "Your keyring didn't take the token (denied), so it is
                // kept in a file only you can read."
                self->m_storage = Storage::file;
                done(kept(token, self->m_storage, result.error));
            } else if (result.needsPrompt) {
                self->m_storage = Storage::memory;
                done(kept(token, self->m_storage));
            } else {
                self->keepInFile(token, false, result.error, std::move(done));
            }
        });
}

// Used when no secret service runs. The order is the same as in moveOrMake(), but an earlier or
// new token ends up in the file.
void MCPTokenKeeper::loadFromFile(Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.read(Prompting::never, [self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (!self)
            return;
        switch (result.status) {
        case SecretStore::ReadStatus::found:
            if (!wellFormed(result.secret)) {
                done(problem(QStringLiteral("The token file ") + notAToken));
                return;
            }
            self->m_storage = Storage::file;
            // Only the preferences entry goes; the file is now the token's one home and must stay.
            self->forgetLeftovers(true, false);
            done(kept(result.secret, self->m_storage));
            return;
        case SecretStore::ReadStatus::locked:
        case SecretStore::ReadStatus::failed:
            done(problem(QStringLiteral("Can\u2019t read the token file (%1). ").arg(result.error) + refusedUntilRead));
            return;
        case SecretStore::ReadStatus::notFound:
        case SecretStore::ReadStatus::noService:
            break;
        }
        QString earlierProblem;
        if (const QString earlier = self->earlierToken(earlierProblem); !earlier.isEmpty()) {
            self->keepInFile(earlier, true, {}, std::move(done));
            return;
        }
        if (!earlierProblem.isEmpty()) {
            done(problem(earlierProblem));
            return;
        }
        const std::optional<QString> token = newToken();
        if (!token) {
            done(problem(noRandomBytes));
            return;
        }
        self->keepInFile(*token, false, {}, std::move(done));
    });
}

void MCPTokenKeeper::keepInFile(const QString& token, bool fromPreference, const QString& why, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.write(token, Prompting::never,
        [self, token, fromPreference, why, done = std::move(done)](SecretStore::WriteResult result) mutable {
            if (!self)
                return;
            self->m_storage = result.ok ? Storage::file : Storage::none;
            // If the write failed, the preferences entry is left alone, as it may be the only
            // stored copy.
            if (result.ok && fromPreference)
                self->forgetLeftovers(true, false);
            // On success the note explains why the file was chosen, on failure why the file did
            // not work either.
            done(kept(token, self->m_storage, result.ok ? why : result.error));
        });
}

// Keeps a token the caller already has. The secret service is tried with the caller's prompting; a
// needed prompt leaves the token in memory, and any other failure falls back to the file.
void MCPTokenKeeper::store(const QString& token, Prompting prompting, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    // `done` is copied, not moved, because both this fallback and the secret service's callback
    // below may need it.
    const auto toFile = [self, token, done](const QString& why) {
        self->m_file.write(token, Prompting::never, [self, token, why, done](SecretStore::WriteResult result) {
            if (!self)
                return;
            self->m_storage = result.ok ? Storage::file : Storage::none;
            done(kept(token, self->m_storage, result.ok ? why : result.error));
        });
    };
    // Where no secret service ran at start, the file keeps it.
    if (m_storage == Storage::file && m_noService) {
        toFile({});
        return;
    }
    m_secrets.write(token, prompting, [self, token, done, toFile](SecretStore::WriteResult result) {
        if (!self)
            return;
        // Tested before `ok`, so that a keyring that merely wants to ask does not send the token
        // to the file.
        if (result.needsPrompt) {
            self->m_storage = Storage::memory;
            done(kept(token, self->m_storage));
            return;
        }
        if (!result.ok) {
            toFile(result.error);
            return;
        }
        self->m_storage = Storage::secretService;
        self->forgetLeftovers(true, true);
        done(kept(token, self->m_storage));
    });
}

// Saves the running token to the file if the secret service has lost it. `done` is called only
// after that write was tried; when nothing needs doing it is not called, so callers must not wait
// for it.
void MCPTokenKeeper::recheck(const QString& token, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_secrets.read(Prompting::never, [self, token, done = std::move(done)](SecretStore::ReadResult result) mutable {
        // Locked, stopped or answering with another token: what it keeps is not known to be gone.
        if (!self || self->m_storage != Storage::secretService || result.status != SecretStore::ReadStatus::notFound)
            return;
        self->m_file.write(token, Prompting::never, [self, token, done](SecretStore::WriteResult written) {
            if (!self)
                return;
            self->m_storage = written.ok ? Storage::file : Storage::none;
            MCPTokenKeeper::Outcome outcome = kept(token, self->m_storage, written.error);
            // The standard note for `file` would blame a missing service or a refused write, and
            // neither is what happened here.
            if (written.ok)
                outcome.storageNote = QStringLiteral(
                    "Your keyring no longer holds the token, so it is kept in a file only you can read.");
            done(std::move(outcome));
        });
    });
}

} // namespace halvex
