#pragma once

#include "Halvex/Platform/Secrets/SecretStore.h"
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

namespace halvex {

// An item of the desktop's Secret Service (org.freedesktop.secrets, through
// libsecret), named by a service and an account: attributes "server" and
// "user", and "type" "plaintext". Reads never unlock anything unless asked to
// prompt, so a locked item answers `locked`, never "not found"; writes that
// would need a new or locked keyring answer `needsPrompt` unless asked to prompt.
// Without a session bus, or on a bus where no secret service runs or can be
// started, reads answer noService. `bus` (at `busAddress`; the session bus's
// when empty) is where that is looked up and where the unlock announcements come from.
class SecretServiceStore final : public SecretStore {
public:
    SecretServiceStore(
        QString service, QString account, QDBusConnection bus = QDBusConnection::sessionBus(), QString busAddress = {});
    ~SecretServiceStore() override;

    void read(Prompting prompting, std::function<void(ReadResult)> done) override;
    void write(const QString& secret, Prompting prompting, std::function<void(WriteResult)> done) override;
    void remove(std::function<void(WriteResult)> done) override;
    void watch(std::function<void()> changed) override;

    // Whether a secret service runs on the bus or can be started there. Asks
    // the bus and waits for its answer: for tests.
    bool serviceAvailable() const;

private:
    QString m_service;
    QString m_account;
    QDBusConnection m_bus;
    QString m_busAddress;
    std::unique_ptr<QObject> m_watcher;
};

} // namespace halvex
