#include "Halvex/Services/Mcp/MCPTokenKeeper.h"

#include "HalvexCore/Foundation/Preferences.h"
#include "HalvexCore/Mcp/MCPToken.h"

#include <QPointer>

namespace halvex {

namespace {

using Done = std::function<void(MCPTokenKeeper::Outcome)>;

std::optional<QString> newToken()
{
    const std::optional<std::string> token = MCPToken::generate();
    return token ? std::optional<QString>(QString::fromStdString(*token)) : std::nullopt;
}

const QString noRandomBytes = QStringLiteral("Couldn\u2019t make a token: the system\u2019s random generator failed.");

} // namespace

MCPTokenKeeper::MCPTokenKeeper(SecretStore& secrets, SecretStore& file, Preferences& preferences, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_file(file), m_preferences(preferences)
{
}

QString MCPTokenKeeper::earlierToken() const
{
    return m_preferences.stringValue(preferenceKey).value_or(QString());
}

void MCPTokenKeeper::forgetLeftovers(bool preference, bool file)
{
    if (preference && m_preferences.contains(preferenceKey))
        m_preferences.remove(preferenceKey);
    if (file)
        m_file.remove([](SecretStore::WriteResult) {});
}

void MCPTokenKeeper::load(Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_secrets.read([self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (self)
            self->loadedFromSecrets(std::move(result), std::move(done));
    });
}

void MCPTokenKeeper::loadedFromSecrets(SecretStore::ReadResult result, Done done)
{
    switch (result.status) {
    case SecretStore::ReadStatus::found:
        if (!result.secret.isEmpty()) {
            m_storage = Storage::secretService;
            forgetLeftovers(true, true);
            done({ result.secret, m_storage, {} });
            return;
        }
        moveOrMake(std::move(done));
        return;
    case SecretStore::ReadStatus::notFound:
        moveOrMake(std::move(done));
        return;
    case SecretStore::ReadStatus::noService:
        loadFromFile(std::move(done));
        return;
    case SecretStore::ReadStatus::failed:
        done({ {}, Storage::none,
            QStringLiteral("Can\u2019t read the token from the secret service (%1). The server starts once it can.")
                .arg(result.error) });
        return;
    }
}

// The secret service holds no token: take an earlier one (the file's, then the
// preference's) into it, or make one.
void MCPTokenKeeper::moveOrMake(Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.read([self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (!self)
            return;
        if (result.status == SecretStore::ReadStatus::found) {
            self->keepInSecrets(result.secret, false, true, std::move(done));
            return;
        }
        if (result.status == SecretStore::ReadStatus::failed) {
            done({ {}, Storage::none,
                QStringLiteral("Can\u2019t read the token file (%1). The server starts once it can.")
                    .arg(result.error) });
            return;
        }
        if (const QString earlier = self->earlierToken(); !earlier.isEmpty()) {
            self->keepInSecrets(earlier, true, false, std::move(done));
            return;
        }
        const std::optional<QString> token = newToken();
        if (!token) {
            done({ {}, Storage::none, noRandomBytes });
            return;
        }
        self->keepInSecrets(*token, false, false, std::move(done));
    });
}

void MCPTokenKeeper::keepInSecrets(const QString& token, bool fromPreference, bool fromFile, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_secrets.write(token,
        [self, token, fromPreference, fromFile, done = std::move(done)](SecretStore::WriteResult result) mutable {
            if (!self)
                return;
            if (result.ok) {
                self->m_storage = Storage::secretService;
                self->forgetLeftovers(true, true);
                done({ token, self->m_storage, {} });
                return;
            }
            // The token serves this run all the same. Where it came from keeps it;
            // a new one goes to the file, so the next run finds it.
            if (fromPreference) {
                self->m_storage = Storage::none;
                done({ token, self->m_storage, {} });
            } else if (fromFile) {
                self->m_storage = Storage::file;
                done({ token, self->m_storage, {} });
            } else {
                self->keepInFile(token, false, std::move(done));
            }
        });
}

void MCPTokenKeeper::loadFromFile(Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.read([self, done = std::move(done)](SecretStore::ReadResult result) mutable {
        if (!self)
            return;
        switch (result.status) {
        case SecretStore::ReadStatus::found:
            self->m_storage = Storage::file;
            self->forgetLeftovers(true, false);
            done({ result.secret, self->m_storage, {} });
            return;
        case SecretStore::ReadStatus::failed:
            done({ {}, Storage::none,
                QStringLiteral("Can\u2019t read the token file (%1). The server starts once it can.")
                    .arg(result.error) });
            return;
        case SecretStore::ReadStatus::notFound:
        case SecretStore::ReadStatus::noService:
            break;
        }
        if (const QString earlier = self->earlierToken(); !earlier.isEmpty()) {
            self->keepInFile(earlier, true, std::move(done));
            return;
        }
        const std::optional<QString> token = newToken();
        if (!token) {
            done({ {}, Storage::none, noRandomBytes });
            return;
        }
        self->keepInFile(*token, false, std::move(done));
    });
}

void MCPTokenKeeper::keepInFile(const QString& token, bool fromPreference, Done done)
{
    QPointer<MCPTokenKeeper> self(this);
    m_file.write(token, [self, token, fromPreference, done = std::move(done)](SecretStore::WriteResult result) mutable {
        if (!self)
            return;
        self->m_storage = result.ok ? Storage::file : Storage::none;
        if (result.ok && fromPreference)
            self->forgetLeftovers(true, false);
        done({ token, self->m_storage, {} });
    });
}

void MCPTokenKeeper::store(const QString& token, std::function<void(Storage)> done)
{
    QPointer<MCPTokenKeeper> self(this);
    const auto toFile = [self, token, done] {
        self->m_file.write(token, [self, done](SecretStore::WriteResult result) {
            if (!self)
                return;
            self->m_storage = result.ok ? Storage::file : Storage::none;
            done(self->m_storage);
        });
    };
    // Where no secret service ran at start, the file keeps it.
    if (m_storage == Storage::file) {
        toFile();
        return;
    }
    m_secrets.write(token, [self, done, toFile](SecretStore::WriteResult result) {
        if (!self)
            return;
        if (!result.ok) {
            toFile();
            return;
        }
        self->m_storage = Storage::secretService;
        self->forgetLeftovers(true, true);
        done(self->m_storage);
    });
}

} // namespace halvex
